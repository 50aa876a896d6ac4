#pragma once
// `FormatCatalog`: the reader of the profile catalogue format.dat.
#include "model/Task.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace FormatCatalog {

struct Result {
  bool ok = false;
  QString error;                // what was wrong and on which line (1-based), when !ok
  std::vector<TFormat> formats; // sorted by category and renumbered, when ok
};

// Parses catalogue lines (as read from the file), sorts and renumbers.
// A malformed catalogue gives ok == false and no profiles at all.
Result parse(const QStringList &lines);
// The shipped catalogue is under 200 KB; a file many times larger is no catalogue, and is refused
// unread rather than stalling the start.
inline constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

// Reads the file (BOM gives the encoding, else UTF-8) and parses it; refused beyond MaxFileSize.
Result readFile(const QString &path);

} // namespace FormatCatalog
