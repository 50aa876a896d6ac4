#include "platform/BoundedRead.h"

#include <algorithm>

QByteArray readAtMost(QIODevice &device, qint64 limit) {
  // Read straight into the result: a file of known size takes one read and one allocation.
  qint64 chunk = device.isSequential()
                     ? 16 * 1024
                     : std::min(std::max<qint64>(device.size() - device.pos(), 0), limit) + 1;
  QByteArray bytes;
  while (bytes.size() <= limit) {
    const qsizetype had = bytes.size();
    const qint64 room = std::min(chunk, limit + 1 - qint64(had));
    bytes.resize(had + qsizetype(room));
    const qint64 got = device.read(bytes.data() + had, room);
    bytes.resize(had + qsizetype(std::max<qint64>(got, 0)));
    if (got <= 0 || device.atEnd()) break;
    chunk = std::min<qint64>(chunk * 2, 1 << 20);
  }
  return bytes;
}
