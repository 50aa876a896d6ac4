#pragma once
// Small helpers shared by the test areas.
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace testsupport {
// The sanitizer builds run several times slower than normal ones: there, waits and time limits are
// multiplied by this factor; in normal builds it is 1, so they check the plain figures.
inline constexpr int TimeScale = VANTIRO_TEST_TIME_SCALE;
constexpr qint64 scaledMs(qint64 ms) { return ms * TimeScale; }
// Path of a file inside the source tree.
QString sourcePath(const QString &relative);
// Writes `bytes` to `path`; false when it cannot.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Runs the event loop until `done` holds or `ms` milliseconds (times TimeScale) have passed;
// returns `done()`.
bool waitFor(const std::function<bool()> &done, int ms = 30000);
// True while a process with this id exists and has not ended (a zombie has ended).
bool processRunning(qint64 pid);
} // namespace testsupport
