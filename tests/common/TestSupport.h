#pragma once
// Small helpers shared by the test areas.
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace testsupport {
// Path of a file inside the source tree.
QString sourcePath(const QString &relative);
// Writes `bytes` to `path`; false when it cannot.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Runs the event loop until `done` holds or `ms` milliseconds have passed; returns `done()`.
bool waitFor(const std::function<bool()> &done, int ms = 30000);
// True while a process with this id exists and has not ended (a zombie has ended).
bool processRunning(qint64 pid);
} // namespace testsupport
