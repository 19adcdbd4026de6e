#include "ExceptionBox.h"

#include <QMessageBox>

#include "ProgramTitle.h"

namespace dbtap {

QString ExceptionBoxText(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  if (!utf8.empty() && static_cast<unsigned char>(utf8.back()) > '.') text += u'.';
  return text;
}

void ShowExceptionBox(std::string_view what, QWidget* parent) {
  // The box breaks lines at LF; the socket error texts carry CR LF.
  QString text = ExceptionBoxText(what);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(QMessageBox::Critical, ProgramTitle(), text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace dbtap
