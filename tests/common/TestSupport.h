#pragma once
// Small helpers shared by the test areas.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {
// Path of a file inside the source tree.
QString sourcePath(const QString &relative);
// Writes `bytes` to `path`; false when it cannot.
bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
} // namespace testsupport
