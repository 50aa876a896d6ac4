/*
 * Ties one shared user profile store to the program's global catalogue, task list and files.
 * Saving and erasing both attach the store to the present catalogue before they act on it.
 */
#include "ui/profiles/ProgramUserProfiles.h"

#include "ui/mainwindow/MainWindow.h"

UserProfileStore &ProgramUserProfiles() {
  static UserProfileStore store;
  return store;
}

namespace {
ProfileReferences programReferences() {
  ProfileReferences refs;
  refs.currentFormat = &CurrentFormat;
  // Without a main window there are no tasks to keep in step, and the store gets a null pointer.
  refs.tasks = Haldorin ? Haldorin->TaskList.get() : nullptr;
  refs.settingsFile = SettingsFile();
  return refs;
}
QString programUserIni() { return DataFolder + QStringLiteral("User.ini"); }
} // namespace

void InstallUserProfileLoader() {
  THaldorin::setUserProfileLoader([](std::vector<TFormat> &formats, const QString &userIni) {
    // Everything in the catalogue at this moment counts as built-in, so the loader has to run
    // before any user profile is added.
    ProgramUserProfiles().load(formats, int(formats.size()) - 1, userIni);
  });
}

bool SaveUserProfile(const TDVDItem &task, const UserProfileSaveValues &values, QString *why) {
  UserProfileStore &store = ProgramUserProfiles();
  store.attach(Formats, LastBuiltinFormat);
  return store.save(Formats, programUserIni(), task, values, programReferences(), why);
}

void EraseUserProfiles() {
  UserProfileStore &store = ProgramUserProfiles();
  store.attach(Formats, LastBuiltinFormat);
  store.erase(Formats, programUserIni(), programReferences());
}
