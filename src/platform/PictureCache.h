#pragma once
// `PictureCache`: pictures decoded once and shared (QImage is implicitly shared, so a caller that
// changes its copy detaches from the cached one). A file that changed since it was decoded (size or
// modification time) is decoded again; a missing or unreadable file gives a null image and leaves
// nothing cached. Safe to use from any thread.
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>

class PictureCache {
public:
  // The picture in `path`; `format` forces the decoder ("PNG") whatever the file's extension says.
  QImage load(const QString &path, const char *format = nullptr);
  // How many times a picture was decoded (a changed file counts again); misses count too.
  int decodeCount() const;
  void clear();

  // The program's own cache, for the pictures it ships.
  static PictureCache &shared();

private:
  struct Entry {
    QImage image;
    qint64 size = -1;
    QDateTime modified;
  };
  mutable QMutex m_mutex;
  QHash<QString, Entry> m_entries;
  int m_decodes = 0;
};
