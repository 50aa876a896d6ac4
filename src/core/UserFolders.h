#pragma once
// `UserFolders`: the per-user data folder: Documents + "/Quorvane Soft/Vantiro/" with its five sub-folders.
#include <QString>
#include <QStringList>

namespace UserFolders {
// "Download_Video", "MergeVideo", "Subtitle", "OutputVideo", "OutputPicture".
const QStringList &subFolderNames();
// The user's documents folder without a trailing "/" (the home folder when none is known).
QString documentsFolder();
// Makes the data folder under `documents` and returns it with a trailing "/". Sub-folders that
// are missing are created again at every call. When the folder cannot be created, `documents`
// + "/" serves instead and the sub-folders are made there.
QString prepare(const QString &documents);
// The default output folder: `dataFolder` + "OutputVideo/" when it exists, else the program folder.
QString defaultOutputFolder(const QString &dataFolder);
} // namespace UserFolders
