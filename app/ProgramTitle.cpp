/*
 * Turns a program file's path into a title; the overload without arguments feeds it the running
 * executable's own path.
 */
#include "ProgramTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace dbtap {

QString ProgramTitle(const QString& programFile) {
  QString name = QFileInfo(programFile).fileName();
  name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
  // A name such as ".bin" is empty once cut at its first dot.
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

QString ProgramTitle() {
  return ProgramTitle(QCoreApplication::applicationFilePath());
}

}  // namespace dbtap
