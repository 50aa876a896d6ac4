#pragma once
// `MoveWithoutReplacing`: gives a finished file its name without ever replacing a file that holds it.
#include <QString>

struct RenameResult {
  QString file; // the name the file has now
  bool ok = true;
  QString error;
};

// Moves `file` to `target`; when that name is taken (or is taken between the look and the move),
// to `target`'s name without its extension + "_" + a random number 0..9999 + its extension, drawn
// again while taken. The move itself never replaces an existing file. On failure `file` is kept.
RenameResult MoveWithoutReplacing(const QString &file, const QString &target);
