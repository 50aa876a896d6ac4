/*
 * Keeps decoded pictures in a map by path and reuses one only while the file's size and time still
 * match. The mutex is free during a decode, so two threads that miss on one path may both decode
 * it.
 */
#include "platform/PictureCache.h"

#include <QFileInfo>
#include <QMutexLocker>

QImage PictureCache::load(const QString &path, const char *format) {
  const QFileInfo info(path);
  if (!info.isFile()) {
    QMutexLocker lock(&m_mutex);
    m_entries.remove(path);
    return QImage();
  }
  // Taken before decoding: if the file changes meanwhile, the entry carries the old stamp and the
  // next load decodes again.
  const qint64 size = info.size();
  const QDateTime modified = info.lastModified();
  {
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(path);
    if (it != m_entries.constEnd() && it->size == size && it->modified == modified) return it->image;
    ++m_decodes;
  }
  // Decoded without the lock: another thread's look-up never waits for a decode.
  const QImage image(path, format);
  QMutexLocker lock(&m_mutex);
  if (image.isNull())
    m_entries.remove(path);
  else
    m_entries.insert(path, Entry{image, size, modified});
  return image;
}

int PictureCache::decodeCount() const {
  QMutexLocker lock(&m_mutex);
  return m_decodes;
}

void PictureCache::clear() {
  QMutexLocker lock(&m_mutex);
  m_entries.clear();
}

PictureCache &PictureCache::shared() {
  static PictureCache cache;
  return cache;
}
