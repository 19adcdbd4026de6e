// The trace log of the real form: where appended lines go, what the user can
// still do with the box, and how lines from relay threads reach it.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <string>
#include <thread>
#include <vector>

#include "tests/app/qt/FormFixture.h"

using namespace dbtap;
using namespace dbtap::test;

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// Runs the event loop until the log shows `lines` lines (or a second passed).
bool WaitForLines(const TMainForm& form, int lines) {
  return QTest::qWaitFor([&] { return form.Log->document()->lineCount() >= lines; }, 10000);
}

void AppendAll(TMainForm& form, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) form.Core().LogSink().AppendLogLine(text);
}

bool AllSelected(const QPlainTextEdit& log) {
  const QTextCursor cursor = log.textCursor();
  return cursor.selectionStart() == 0 &&
         cursor.selectionEnd() == log.document()->characterCount() - 1 &&
         !log.document()->isEmpty();
}

}  // namespace

class TLogTests : public QObject {
  Q_OBJECT

 private slots:
  void Placement_data();
  void Placement();
  void AppendCancelsSelectionAndShowsTheEnd();
  void AppendIsNotUndoable();
  void LogKeyDown_data();
  void LogKeyDown();
  void KeysReachTheBox();
  void ThreadsKeepTheirOrderAndNeverMix();
  void LinesHandedOverBeforeTheLoopAreShown();
  void CopyGivesWhatIsShown();
  void ManyLinesScrollLineByLine();
  void EveryParagraphKnowsItsLines_data();
  void EveryParagraphKnowsItsLines();
};

void TLogTests::Placement_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<std::vector<std::string>>("texts");
  QTest::addColumn<QString>("shown");
  using V = std::vector<std::string>;
  const std::string zero_inside("ab\0cd", 5);

  QTest::newRow("empty box") << "" << V{"op_attach", "\tDatabase: x"}
                             << "op_attach\n\tDatabase: x\n";
  QTest::newRow("typed last line")
      << "typed" << V{"op_attach", "op_detach"} << "typed\nop_attach\nop_detach";
  QTest::newRow("typed, then Enter") << "typed\n" << V{"op_attach"} << "typed\nop_attach\n";
  QTest::newRow("CR LF inside") << "" << V{"\tSQL: select\r\nfrom t", "next"}
                                << "\tSQL: select\nfrom t\nnext\n";
  QTest::newRow("lone CR and LF") << "" << V{"a\rb\nc\n\r"}
                                  << QString::fromUtf8("a\u240Db\u240Ac\u240A\u240D\n");
  QTest::newRow("zero byte cuts") << "" << V{zero_inside, "next", "last"} << "ab\nnext\nlast";
  QTest::newRow("zero byte after typing") << "t" << V{zero_inside, "next"} << "t\nab\nnext";
  QTest::newRow("UTF-8") << "" << V{"\tSQL: select 'Ä€'"}
                         << QString::fromUtf8("\tSQL: select 'Ä€'\n");
}

void TLogTests::Placement() {
  QFETCH(QString, typed);
  QFETCH(std::vector<std::string>, texts);
  QFETCH(QString, shown);
  auto form = MakeTestForm();
  form->Log->setPlainText(typed);
  AppendAll(*form, texts);
  QTRY_COMPARE(LogText(*form), shown);
}

void TLogTests::AppendCancelsSelectionAndShowsTheEnd() {
  auto form = MakeTestForm();
  form->show();
  for (int i = 0; i < 300; ++i) form->Core().LogSink().AppendLogLine("line " + std::to_string(i));
  QVERIFY(WaitForLines(*form, 301));
  QPlainTextEdit& log = *form->Log;
  QTextCursor selection(log.document()->findBlockByNumber(10));
  selection.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 5);
  log.setTextCursor(selection);
  log.verticalScrollBar()->setValue(0);
  const QString before = LogText(*form);

  form->Core().LogSink().AppendLogLine("op_commit");
  QTRY_COMPARE(LogText(*form), before + "op_commit\n");
  QVERIFY(!log.textCursor().hasSelection());
  QCOMPARE(log.textCursor().position(), log.document()->characterCount() - 1);
  QVERIFY(log.verticalScrollBar()->value() > 0);
  QVERIFY(log.viewport()->rect().contains(log.cursorRect()));
}

void TLogTests::AppendIsNotUndoable() {
  auto form = MakeTestForm();
  form->show();
  QPlainTextEdit& log = *form->Log;
  QTest::keyClicks(&log, "abc");
  QVERIFY(log.document()->isUndoAvailable());
  form->Core().LogSink().AppendLogLine("op_attach");
  QTRY_COMPARE(LogText(*form), QString("abc\nop_attach"));
  QVERIFY(!log.document()->isUndoAvailable());
  log.undo();
  QCOMPARE(LogText(*form), QString("abc\nop_attach"));
  // The user's typing after the append can be undone again, and only that.
  QTest::keyClicks(&log, "x");
  QCOMPARE(LogText(*form), QString("abc\nop_attachx"));
  log.undo();
  QCOMPARE(LogText(*form), QString("abc\nop_attach"));
}

void TLogTests::LogKeyDown_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("shift");
  QTest::addColumn<bool>("selects_all");
  QTest::newRow("Ctrl+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
  QTest::newRow("Ctrl+A, keypad flag")
      << int(Qt::Key_A) << (Qt::ControlModifier | Qt::KeypadModifier) << true;
  QTest::newRow("Ctrl+Shift+A") << int(Qt::Key_A) << (Qt::ControlModifier | Qt::ShiftModifier)
                                << false;
  QTest::newRow("Ctrl+Alt+A") << int(Qt::Key_A) << (Qt::ControlModifier | Qt::AltModifier) << false;
  QTest::newRow("Ctrl+Meta+A") << int(Qt::Key_A) << (Qt::ControlModifier | Qt::MetaModifier)
                               << true;
  QTest::newRow("A") << int(Qt::Key_A) << Qt::KeyboardModifiers() << false;
  QTest::newRow("Shift+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
  QTest::newRow("Ctrl+B") << int(Qt::Key_B) << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
  QTest::newRow("Ctrl") << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier)
                        << false;
}

void TLogTests::LogKeyDown() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, shift);
  QFETCH(bool, selects_all);
  auto form = MakeTestForm();
  form->Log->setPlainText("op_attach\n\tDatabase: employee\n");
  form->LogKeyDown(form->Log, key, ShiftStateOf(shift));
  QCOMPARE(AllSelected(*form->Log), selects_all);
}

// Through real key events: the handler selects and lets the key go on, so the
// box still types a plain A. The box's own select-all knows Ctrl+A alone; with
// the Meta (Windows) key held as well, only the handler selects, since the
// rule looks at Shift, Alt and Ctrl alone.
void TLogTests::KeysReachTheBox() {
  auto form = MakeTestForm();
  form->show();
  QPlainTextEdit& log = *form->Log;
  log.setPlainText("op_attach\n");
  QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
  QVERIFY(AllSelected(log));
  log.moveCursor(QTextCursor::End);
  // As the window system delivers it: Ctrl makes the text a control character.
  QKeyEvent ctrl_meta_a(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::MetaModifier,
                        QString(QChar(1)));
  QApplication::sendEvent(&log, &ctrl_meta_a);
  QCOMPARE(log.toPlainText(), QString("op_attach\n"));
  QVERIFY(AllSelected(log));
  for (Qt::KeyboardModifiers shift :
       {Qt::ControlModifier | Qt::ShiftModifier, Qt::ControlModifier | Qt::AltModifier}) {
    log.moveCursor(QTextCursor::End);
    QTest::keyClick(&log, Qt::Key_A, shift);
    QVERIFY2(!AllSelected(log), qPrintable(QString::number(shift.toInt(), 16)));
  }
  log.moveCursor(QTextCursor::End);
  const QString before = log.toPlainText();
  QTest::keyClick(&log, Qt::Key_A);
  QVERIFY(!AllSelected(log));
  QCOMPARE(log.toPlainText(), before + "a");
}

void TLogTests::ThreadsKeepTheirOrderAndNeverMix() {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 20000;
  auto form = MakeTestForm();
  form->show();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&form, t] {
      for (int i = 0; i < kLinesEach; ++i) {
        // Two lines in one call as well, to see that a call is never split.
        form->Core().LogSink().AppendLogLine(
            "thread " + std::to_string(t) + " line " + std::to_string(i) +
            (i % 7 == 0 ? "\r\n\tdetail" : " ........................"));
      }
    });
  }
  // The event loop runs meanwhile: at the hand-off's bound the threads wait
  // for the window.
  const int expected_lines = kThreads * kLinesEach + kThreads * ((kLinesEach + 6) / 7);
  QVERIFY(WaitForLines(*form, expected_lines + 1));
  for (std::thread& thread : threads) thread.join();

  const QStringList lines = LogText(*form).split(u'\n');
  QCOMPARE(lines.size(), expected_lines + 1);
  QCOMPARE(lines.back(), QString());
  static const QRegularExpression kTraceLine(R"(^thread (\d) line (\d+)( \.{24})?$)");
  std::vector<int> next(kThreads, 0);
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    const QRegularExpressionMatch match = kTraceLine.match(lines[i]);
    QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
    const int t = match.captured(1).toInt();
    const int n = match.captured(2).toInt();
    QCOMPARE(n, next[t]);
    ++next[t];
    if (n % 7 == 0) {
      QVERIFY(match.captured(3).isEmpty());
      QCOMPARE(lines[++i], QString("\tdetail"));
    } else {
      QVERIFY(!match.captured(3).isEmpty());
    }
  }
  QCOMPARE(next, std::vector<int>(kThreads, kLinesEach));
}

void TLogTests::LinesHandedOverBeforeTheLoopAreShown() {
  auto form = MakeTestForm();
  std::thread relay_thread([&form] {
    for (int i = 0; i < 100; ++i)
      form->Core().LogSink().AppendLogLine("early " + std::to_string(i));
  });
  relay_thread.join();
  QCOMPARE(LogText(*form), QString());  // nothing touched the box off the main thread

  QStringList expected;
  for (int i = 0; i < 100; ++i) expected << "early " + QString::number(i);
  form->show();
  QTRY_COMPARE(LogText(*form), expected.join(u'\n') + u'\n');
}

// Byte 0xA0 shows as a no-break space; Ctrl+C must not make it a plain one.
void TLogTests::CopyGivesWhatIsShown() {
  auto form = MakeTestForm();
  form->show();
  const std::string line = "\tSQL: select 'a\u00A0b' from \u00A0t";
  form->Core().LogSink().AppendLogLine(line);
  form->Core().LogSink().AppendLogLine("\tDPB: user_name=\u00A0;");
  QVERIFY(WaitForLines(*form, 3));
  QPlainTextEdit& log = *form->Log;
  QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&log, Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  const QString shown = QString::fromUtf8(line + "\n\tDPB: user_name=\u00A0;\n");
  QCOMPARE(copied, shown);
  QString held = log.document()->toRawText();
  for (QChar separator : {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator)})
    held.replace(separator, u'\n');
  QCOMPARE(held, shown);
}

// Lines appended together share the document's paragraphs; each must still be
// a line of its own to the eye, to the scroll bar and to the keyboard, also
// where no paragraph has been laid out yet.
void TLogTests::ManyLinesScrollLineByLine() {
  auto form = MakeTestForm();
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back("line " + std::to_string(i));
  AppendAll(*form, texts);
  form->show();
  QVERIFY(WaitForLines(*form, 1001));
  QPlainTextEdit& log = *form->Log;
  QVERIFY(log.document()->blockCount() < 1001);
  QString expected;
  for (const std::string& text : texts) expected += QString::fromStdString(text) + u'\n';
  QCOMPARE(log.toPlainText(), expected);

  QScrollBar& bar = *log.verticalScrollBar();
  QVERIFY(log.viewport()->rect().contains(log.cursorRect()));  // the end is in view
  const int shown_lines = log.viewport()->height() / log.fontMetrics().lineSpacing();
  QVERIFY2(bar.maximum() >= 1001 - shown_lines - 1, qPrintable(QString::number(bar.maximum())));
  for (int top : {0, 17, 500, bar.maximum()}) {
    bar.setValue(top);
    const QTextCursor at = log.cursorForPosition(QPoint(2, 2));
    QTextCursor line = at;
    line.movePosition(QTextCursor::StartOfLine);
    line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    QCOMPARE(line.selectedText(), QStringLiteral("line %1").arg(top));
  }

  log.moveCursor(QTextCursor::Start);
  QTest::keyClick(&log, Qt::Key_Down);
  QTest::keyClick(&log, Qt::Key_End, Qt::ShiftModifier);
  QCOMPARE(log.textCursor().selectedText(), QStringLiteral("line 1"));
}

void TLogTests::EveryParagraphKnowsItsLines_data() {
  QTest::addColumn<QString>("mark");
  QTest::newRow("none") << QString();
  QTest::newRow("line mark") << QString(QChar::LineSeparator);
  QTest::newRow("paragraph mark") << QString(QChar::ParagraphSeparator);
  QTest::newRow("frame mark") << QString(QChar(0xFDD0));
}

// The box learns each paragraph's line count from the appended text, without
// laying it out; marks of the document's own in a line must not leave a count
// wrong, whether the document makes paragraphs of them or not.
void TLogTests::EveryParagraphKnowsItsLines() {
  QFETCH(QString, mark);
  auto form = MakeTestForm();
  QPlainTextEdit& log = *form->Log;
  QTest::keyClicks(&log, "typed");
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text = "line " + std::to_string(i);
    if (i % 50 == 7) text += (mark + "after a mark").toStdString();
    texts.push_back(text);
  }
  AppendAll(*form, texts);
  form->show();
  QTRY_VERIFY(log.toPlainText().endsWith("line 299"));
  int lines = 0;
  for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
    const int expected = 1 + static_cast<int>(block.text().count(QChar::LineSeparator));
    QCOMPARE(block.lineCount(), expected);
    lines += expected;
  }
  QCOMPARE(log.document()->lineCount(), lines);
}

QTEST_MAIN(TLogTests)
#include "LogTest.moc"
