#pragma once
// Reading a whole file that must stay below a size limit.
#include <QByteArray>
#include <QIODevice>

// Reads `device` to its end, but never more than `limit` + 1 bytes: a result longer than `limit`
// tells the caller the file is too large. Memory grows with what is read, not with the limit.
QByteArray readAtMost(QIODevice &device, qint64 limit);
