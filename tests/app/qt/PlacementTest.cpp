// Where the real window first opens: on a desktop of several screens, and
// with a window manager that reports the window's frame late, as a busy
// machine's does.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

#include "tests/app/qt/FormFixture.h"

using namespace dbtap;
using namespace dbtap::test;

namespace {

// A window manager that reports the window's frame only once the test says
// so.
class TLateFrameForm : public TMainForm {
 public:
  TLateFrameForm() : TMainForm(TestRelaySettings()) {}
  bool FrameReported = false;

 protected:
  std::optional<QMargins> ReportedFrame() const override {
    if (!FrameReported) return std::nullopt;
    return windowHandle()->frameMargins();
  }
};

struct TScreensCase {
  const char* Name;
  QRect Primary;
  QRect Desktop;  // all screens together
  double Dpi;
  QRect Expected;
};

}  // namespace

class TPlacementTests : public QObject {
  Q_OBJECT

 private slots:
  void CentredOnTheWholeDesktopFromThePrimaryScreensCorner();
  void AFrameReportedLateIsStillTakenOutAndThePlaceIsThenTheUsers();
  void AWindowManagerThatKeepsTheWindowElsewhereIsNotFoughtForever();
};

void TPlacementTests::CentredOnTheWholeDesktopFromThePrimaryScreensCorner() {
  const TScreensCase cases[] = {
      {"one screen", {0, 0, 1280, 800}, {0, 0, 1280, 800}, 96, {445, 266, 389, 268}},
      {"one screen at 144 dpi", {0, 0, 2560, 1440}, {0, 0, 2560, 1440}, 144, {988, 519, 584, 402}},
      {"a second screen left of the primary",
       {0, 0, 1280, 800},
       {-1920, 0, 3200, 1080},
       96,
       {1405, 406, 389, 268}},
      {"the primary right of a screen at the origin",
       {1920, 0, 1280, 1024},
       {0, 0, 3200, 1080},
       96,
       {3325, 406, 389, 268}},
      {"the primary below another screen",
       {0, 1080, 1920, 1080},
       {0, 0, 1920, 2160},
       96,
       {765, 2026, 389, 268}},
      {"a desktop smaller than the window",
       {100, 50, 300, 200},
       {100, 50, 300, 200},
       96,
       {100, 50, 389, 268}},
  };
  for (const TScreensCase& c : cases)
    QVERIFY2(DesignRectOn(c.Primary, c.Desktop, c.Dpi) == c.Expected, c.Name);
}

// The frame comes later than any fixed limit on the placing would wait for
// (the machine is that busy): the window is placed again with the frame taken
// out of the design size. Then the place is the user's: moving and sizing the
// window is not undone.
void TPlacementTests::AFrameReportedLateIsStillTakenOutAndThePlaceIsThenTheUsers() {
  TLateFrameForm form;
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  const QScreen& screen = *QGuiApplication::primaryScreen();
  const QRect wanted =
      DesignRectOn(screen.geometry(), screen.virtualGeometry(), screen.logicalDotsPerInchY());
  QVERIFY(!form.windowHandle()->frameMargins().isNull());
  QCOMPARE(form.windowHandle()->geometry().size(), wanted.size());  // no frame taken out

  QTest::qWait(6000);  // no frame reported for six seconds
  QVERIFY(form.Placing());
  form.FrameReported = true;
  QTRY_VERIFY(!form.Placing());
  QCOMPARE(form.frameGeometry(), wanted);

  const QRect moved(wanted.topLeft() + QPoint(60, 40), QSize(500, 320));
  form.windowHandle()->setGeometry(moved);
  QTRY_COMPARE(form.windowHandle()->geometry(), moved);
  QTest::qWait(500);  // many times the placing's tick
  QCOMPARE(form.windowHandle()->geometry(), moved);
}

// A tiling window manager puts the window into its tile again whenever it is
// moved. Once the frame is known the window is placed for a few seconds at
// most; then the window manager's place stands, and nothing moves it again.
void TPlacementTests::AWindowManagerThatKeepsTheWindowElsewhereIsNotFoughtForever() {
  TLateFrameForm form;
  form.FrameReported = true;
  const QRect tile(0, 0, 640, 400);
  QRect kept;  // where the window manager last put the window
  QTimer tiling;
  QObject::connect(&tiling, &QTimer::timeout, [&] {
    if (form.windowHandle()->geometry() == kept) return;
    form.windowHandle()->setGeometry(tile);
    kept = form.windowHandle()->geometry();
  });
  tiling.start(5);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QVERIFY(form.Placing());
  QTRY_VERIFY_WITH_TIMEOUT(!form.Placing(), 15000);  // 5 s of placing, a wide margin

  tiling.stop();
  QTest::qWait(500);  // many times the placing's tick
  QCOMPARE(form.windowHandle()->geometry(), kept);
  QCOMPARE(kept.size(), tile.size());
}

QTEST_MAIN(TPlacementTests)
#include "PlacementTest.moc"
