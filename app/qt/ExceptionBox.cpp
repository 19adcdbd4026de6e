#include "app/qt/ExceptionBox.h"

#include <QMessageBox>

#include "app/core/ExceptionBoxText.h"
#include "app/qt/RunningProgramTitle.h"

namespace dbtap {

void ShowExceptionBox(std::string_view what, QWidget* parent) {
  // The box breaks lines at LF; the socket error texts carry CR LF.
  QString text = QString::fromStdString(ExceptionBoxText(what));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, RunningProgramTitle(), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace dbtap
