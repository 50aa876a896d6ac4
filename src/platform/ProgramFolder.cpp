/*
 * Gives the override folder when a non-empty one is set, otherwise the running executable's
 * directory, adding the final slash only where it is missing.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

namespace {
QString &overridePath() {
  static QString p;
  return p;
}
QString withSlash(QString s) {
  if (!s.endsWith('/')) s += '/';
  return s;
}
} // namespace

namespace ProgramFolder {
QString path() {
  if (!overridePath().isEmpty()) return withSlash(overridePath());
  return withSlash(QCoreApplication::applicationDirPath());
}
void setOverride(const QString &folder) { overridePath() = folder; }
} // namespace ProgramFolder
