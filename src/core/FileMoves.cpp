/*
 * Renames a file through a call that refuses taken names, adding a random suffix to the target
 * name after each clash, for at most 200 attempts.
 */
#include "core/FileMoves.h"

#include "media/OutputFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

RenameResult MoveWithoutReplacing(const QString &file, const QString &target) {
  RenameResult res;
  res.file = file;
  const QFileInfo info(target);
  const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  // For "out/clip.mp4" the base is "out/clip", so a retry can try "out/clip_4711.mp4".
  const QString base = target.left(target.size() - ext.size());
  QString candidate = target;
  // Only a taken name is worth another draw; any other failure repeats itself.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (media::RenameNoReplace(file, candidate)) {
      res.file = candidate;
      return res;
    }
    // Reads the errno of the rename just above, so no other call may come between.
    if (errno != EEXIST) break;
    candidate = base + u'_' + QString::number(QRandomGenerator::global()->bounded(10000)) + ext;
  }
  res.ok = false;
  res.error = QStringLiteral("Cannot rename %1").arg(QFileInfo(file).fileName());
  return res;
}
