#include "platform/BoundedRead.h"

#include <algorithm>

QByteArray readAtMost(QIODevice &device, qint64 limit) {
  constexpr qint64 Chunk = 64 * 1024;
  QByteArray bytes;
  const qint64 expected = device.size() - device.pos();
  if (expected > 0) bytes.reserve(qsizetype(std::min(expected, limit) + 1));
  while (bytes.size() <= limit) {
    const QByteArray chunk = device.read(std::min(Chunk, limit + 1 - qint64(bytes.size())));
    if (chunk.isEmpty()) break;
    bytes += chunk;
  }
  return bytes;
}
