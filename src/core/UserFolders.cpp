/*
 * Locates and creates a user's data folders, with a fallback when the preferred folder is unknown,
 * missing or cannot be made; the path `prepare` returns ends with "/", as `defaultOutputFolder`
 * needs.
 */
#include "core/UserFolders.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace UserFolders {

const QStringList &subFolderNames() {
  static const QStringList names = {QStringLiteral("Download_Video"), QStringLiteral("MergeVideo"),
                                    QStringLiteral("Subtitle"), QStringLiteral("OutputVideo"),
                                    QStringLiteral("OutputPicture")};
  return names;
}

QString documentsFolder() {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) docs = QDir::homePath();
  // Stops at one character so that the root "/" does not become an empty path.
  while (docs.size() > 1 && docs.endsWith('/'))
    docs.chop(1);
  return docs;
}

namespace {
void makeSubFolders(const QString &folder) {
  // Names are appended directly, so `folder` must end with "/"; mkpath also succeeds on existing
  // folders.
  for (const QString &name : subFolderNames())
    QDir().mkpath(folder + name);
}
} // namespace

QString prepare(const QString &documents) {
  QString base = documents;
  while (base.size() > 1 && base.endsWith('/'))
    base.chop(1);
  QString folder = base + QStringLiteral("/Quorvane Soft/Vantiro/");
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) folder = base + '/';
  makeSubFolders(folder);
  return folder;
}

QString defaultOutputFolder(const QString &dataFolder) {
  const QString output = dataFolder + QStringLiteral("OutputVideo/");
  // An empty `dataFolder` would otherwise test "OutputVideo/" relative to the working directory.
  if (!dataFolder.isEmpty() && QFileInfo(output).isDir()) return output;
  return ProgramFolder::path();
}

} // namespace UserFolders
