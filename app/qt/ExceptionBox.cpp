#include "app/qt/ExceptionBox.h"

#include <QMessageBox>

#include "app/core/ExceptionBoxText.h"
#include "app/qt/RunningProgramTitle.h"

namespace dbtap {

void ShowExceptionBox(QWidget* owner, std::string_view what) {
  // The box breaks lines at LF; the socket error texts carry CR LF.
  QString text = QString::fromStdString(ExceptionBoxText(what));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, RunningProgramTitle(), text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace dbtap
