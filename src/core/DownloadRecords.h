#pragma once
// `DownloadRecords`: the page address each downloaded file came from, kept in "Download.ini" beside the
// files (section [Download], one key per file name). File names come from page titles: the key is
// the file's name with "%", "=", control characters, a leading "[", ";" or "#" and blanks at either
// end written as "%XX", so every name reads back as written and no name can pose as a section,
// a comment or another key. An ordinary name is its own key.
#include <QString>

namespace DownloadRecords {

inline constexpr const char *FileName = "Download.ini";
inline constexpr const char *Section = "Download";

// The key of a file name (without folder).
QString keyFor(const QString &fileName);
// "Download.ini" in the folder of `filePath`.
QString iniFor(const QString &filePath);

// Records `page` for the file `filePath` in its folder's Download.ini; false when it cannot be written.
bool writePage(const QString &filePath, const QString &page);
// The page recorded for `filePath`; empty when there is none.
QString readPage(const QString &filePath);
// Removes the record of `filePath`; true also when there was none.
bool erasePage(const QString &filePath);

} // namespace DownloadRecords
