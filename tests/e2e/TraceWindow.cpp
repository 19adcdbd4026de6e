#include "tests/e2e/TraceWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include "app/core/LogHandOff.h"
#include "app/qt/Unit1.h"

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
  // Every connection has ended, so it has traced all it sent, and the window
  // has shown every line handed over.
  const TLogHandOff& hand_off = *form_->Core().LogPump().HandOff();
  PumpUntil([&] { return form_->MappedPort.ConnectionCount() == 0 && hand_off.HeldBytes() == 0; },
            milliseconds(5000));
  return form_->Log->toPlainText().toStdString();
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
