// The main window's user profiles: saves and erases through its store, keeping the current
// profile, the tasks and Se001.ini on the same profiles.
#include "ui/mainwindow/MainWindow.h"

namespace {
ProfileReferences references(ProgramState &state, ::TaskList *tasks) {
  ProfileReferences refs;
  refs.currentFormat = &state.CurrentFormat;
  refs.tasks = tasks;
  refs.settingsFile = state.settingsFile();
  return refs;
}
} // namespace

bool THaldorin::saveUserProfile(const TDVDItem &task, const UserProfileSaveValues &values, QString *why) {
  // The catalogue may have been replaced since the store loaded it.
  m_userProfiles.attach(m_state.Formats, m_state.LastBuiltinFormat);
  return m_userProfiles.save(m_state.Formats, m_state.userProfilesFile(), task, values,
                             references(m_state, TaskList.get()), why);
}

void THaldorin::eraseUserProfiles() {
  m_userProfiles.attach(m_state.Formats, m_state.LastBuiltinFormat);
  m_userProfiles.erase(m_state.Formats, m_state.userProfilesFile(), references(m_state, TaskList.get()));
}
