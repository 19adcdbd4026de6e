/*
 * Converts between Qt's UTF-16 strings and the UTF-8 that ProgramTitle takes and returns.
 */
#include "app/qt/RunningProgramTitle.h"

#include <QCoreApplication>

#include "app/core/ProgramTitle.h"

namespace dbtap {
namespace {

std::string LowerCase(std::string_view utf8) {
  // The view need not end in a zero byte, so its size is passed.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))
      .toLower()
      .toStdString();
}

}  // namespace

QString RunningProgramTitle() {
  return QString::fromStdString(
      ProgramTitle(QCoreApplication::applicationFilePath().toStdString(), LowerCase));
}

}  // namespace dbtap
