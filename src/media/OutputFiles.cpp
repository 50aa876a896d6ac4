#include "media/OutputFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

const QLatin1String kPartPrefix(".vtpart-");

QString randomPartName(const QString &name) {
  const QString prefix =
      kPartPrefix + QStringLiteral("%1-").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
  QString rest = name;
  // Whole characters go from the front, so the extension the muxers look at stays.
  while (!rest.isEmpty() && QFile::encodeName(prefix + rest).size() > kMaxNameBytes)
    rest.remove(0, rest.size() > 1 && rest[0].isHighSurrogate() ? 2 : 1);
  return prefix + rest;
}

bool sameFile(int fd, const QByteArray &path) {
  struct stat open {
  }, named{};
  return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

} // namespace

QString partFilePath(const QString &target) {
  const QFileInfo info(target);
  return info.absolutePath() + u'/' + randomPartName(info.fileName());
}

bool isPartFileName(const QString &fileName) {
  static const QRegularExpression pattern(QStringLiteral("^\\.vtpart-[0-9a-f]{8}-."));
  return pattern.match(fileName).hasMatch();
}

PartFile::~PartFile() { discard(); }

bool PartFile::create(const QString &target) {
  discard();
  for (int attempt = 0; attempt < 20; ++attempt) {
    const QString path = partFilePath(target);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Another start clearing leftovers may have taken the new file for one between the create and
    // the lock; the name must still be this file once it is locked.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFile(fd, name)) {
      m_fd = fd;
      m_path = path;
      return true;
    }
    ::close(fd);
  }
  errno = EEXIST;
  return false;
}

void PartFile::discard() {
  if (!m_path.isEmpty()) ::unlink(QFile::encodeName(m_path).constData());
  release();
}

void PartFile::release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_path.clear();
}

bool RenameNoReplace(const QString &from, const QString &to) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link fails on an existing name just the same.
  if (::link(source.constData(), target.constData()) != 0) return false;
  ::unlink(source.constData());
  return true;
}

QString moveToFreeName(const QString &file, const QString &target) {
  const QFileInfo info(target);
  QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  // A ringtone's or audio book's inner extension belongs to the extension: "name_1.m4r.m4a".
  const QString inner = QFileInfo(target.left(target.size() - ext.size())).suffix().toLower();
  if (!ext.isEmpty() && (inner == u"m4r" || inner == u"m4b")) ext.prepend(u'.' + inner);
  const QString base = target.left(target.size() - ext.size());
  QString candidate = target;
  for (int k = 1; k <= 100000; ++k) {
    if (RenameNoReplace(file, candidate)) return candidate;
    if (errno != EEXIST) return QString();
    candidate = base + u'_' + QString::number(k) + ext;
  }
  errno = EEXIST;
  return QString();
}

int removeLeftoverParts(const QString &folder) {
  if (folder.isEmpty()) return 0;
  const QDir dir(folder);
  int removed = 0;
  for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!isPartFileName(name)) continue;
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A file a running conversion holds stays; the lock of a killed one went with it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        sameFile(fd, path) && ::unlink(path.constData()) == 0)
      ++removed;
    ::close(fd);
  }
  return removed;
}

} // namespace media
