#pragma once
// `ProgramFolder`: the folder the programs and their shipped files live in ("/"-terminated).
#include <QString>

namespace ProgramFolder {
QString path();
// Tests point the program at the build's program folder.
void setOverride(const QString &folder);
} // namespace ProgramFolder
