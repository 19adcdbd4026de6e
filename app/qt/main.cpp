#include <memory>

#include <QApplication>

#include "app/qt/CloseOnSignal.h"
#include "app/qt/Unit1.h"
#include "relay/RelayServer.h"

// Starts the relay's window and runs it until the user closes it. Closing
// switches the relay off (TMainForm::closeEvent) before the window and its log
// are destroyed here. SIGTERM, SIGINT and SIGHUP close the window the same
// way, so a session logout or a service manager stops dbtap cleanly.
int main(int argc, char* argv[]) {
  dbtap::RaiseDescriptorLimit();
  QApplication application(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("dbtap"));
  auto form = std::make_unique<dbtap::TMainForm>();
  dbtap::CloseOnSignal(*form);
  form->show();
  const int exit_code = QApplication::exec();
  form.reset();
  return exit_code;
}
