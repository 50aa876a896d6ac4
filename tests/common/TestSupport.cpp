/*
 * Gives tests file access, a wait that keeps Qt events running, and a process check that reads
 * Linux's /proc.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

namespace testsupport {
QString sourcePath(const QString &relative) { return QStringLiteral(VANTIRO_SOURCE_DIR "/") + relative; }
bool writeFile(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}
QByteArray readFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}
bool waitFor(const std::function<bool()> &done, int ms) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before any event runs and once more on return, so `done` must stand
  // repeated calls.
  while (!done() && t.elapsed() < scaledMs(ms))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}
bool processRunning(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return false;
  // The state follows the command name's closing parenthesis.
  const QByteArray text = stat.readAll();
  // The name may itself hold a ')', so the last one counts: in "7 (a) b) S 1" it is at 7 and the
  // state at 9.
  const qsizetype close = text.lastIndexOf(')');
  return close >= 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

} // namespace testsupport
