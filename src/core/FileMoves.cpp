#include "core/FileMoves.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

RenameResult MoveWithoutReplacing(const QString &file, const QString &target) {
  RenameResult res;
  res.file = file;
  const QFileInfo info(target);
  const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  const QString base = target.left(target.size() - ext.size());
  QString candidate = target;
  // Only a taken name is worth another draw; any other failure repeats itself.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (RenameNoReplace(file, candidate)) {
      res.file = candidate;
      return res;
    }
    if (errno != EEXIST) break;
    candidate = base + u'_' + QString::number(QRandomGenerator::global()->bounded(10000)) + ext;
  }
  res.ok = false;
  res.error = QStringLiteral("Cannot rename %1").arg(QFileInfo(file).fileName());
  return res;
}
