#pragma once
// Points the program folder somewhere else for the scope; the previous one comes back afterwards.
#include "platform/ProgramFolder.h"

#include <QString>

namespace testsupport {

class ScopedProgramFolder {
public:
  explicit ScopedProgramFolder(const QString &folder) { ProgramFolder::setOverride(folder); }
  ~ScopedProgramFolder() { ProgramFolder::setOverride(m_saved); }
  ScopedProgramFolder(const ScopedProgramFolder &) = delete;
  ScopedProgramFolder &operator=(const ScopedProgramFolder &) = delete;

private:
  QString m_saved = ProgramFolder::path();
};

} // namespace testsupport
