#include "TraceWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "Unit1.h"

namespace dbtap::e2e {

namespace {

void CloseErrorBox() {
  if (QWidget* box = QApplication::activeModalWidget()) box->close();
}

}  // namespace

TTraceWindow::TTraceWindow() {
  // Runs inside the error box's own event loop, if there is one.
  QTimer::singleShot(0, &CloseErrorBox);
  form_ = new TMainForm();
  form_->show();
}

bool TTraceWindow::Listening() const {
  return form_->MappedPort.Active();
}

TTraceWindow::~TTraceWindow() {
  if (form_) Close();
}

std::string TTraceWindow::Text() {
  // Settled: unchanged over 300 ms of running the event loop.
  QString last = form_->Log->toPlainText();
  auto since = std::chrono::steady_clock::now();
  PumpUntil(
      [&] {
        const QString now = form_->Log->toPlainText();
        if (now != last) {
          last = now;
          since = std::chrono::steady_clock::now();
        }
        return std::chrono::steady_clock::now() - since >= milliseconds(300);
      },
      milliseconds(5000));
  return last.toStdString();
}

bool TTraceWindow::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                           milliseconds limit) {
  return PumpUntil([&] { return done(SplitLines(form_->Log->toPlainText().toStdString())); },
                   limit);
}

milliseconds TTraceWindow::Close() {
  const auto start = std::chrono::steady_clock::now();
  form_->close();
  delete form_.data();
  return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace dbtap::e2e
