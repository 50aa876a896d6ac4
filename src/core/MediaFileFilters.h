#pragma once
// `MediaFileFilters`: the file patterns both programs' open dialogs offer (every supported format,
// the video formats, the audio formats) and their conversion into the dialog's name filters.
#include <QString>
#include <QStringList>
#include <vector>

namespace MediaFileFilters {

// One filter: description as shown and its patterns, "*.a;*.b;".
struct FileFilter {
  QString description;
  QString patterns;
};

const QString &videoPatterns();
const QString &audioPatterns();
// The video and audio patterns behind four more formats.
const QString &allPatterns();

// The entries both dialogs offer in the middle of their lists, in order: Apple video, Apple music,
// Apple ringtones, QuickTime, Windows Media.
const std::vector<FileFilter> &deviceFilters();
// `head`, then the device entries, then `tail`.
std::vector<FileFilter> withDeviceFilters(std::vector<FileFilter> head, const std::vector<FileFilter> &tail);

// Qt name filters ("description (*.a *.b)"); "*.*" means every file, with or without a dot.
QStringList nameFilters(const std::vector<FileFilter> &filters);

} // namespace MediaFileFilters
