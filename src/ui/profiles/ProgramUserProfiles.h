#pragma once
// The program's user profile store: the store over the main window's catalogue, tasks and files.
#include "core/UserProfileStore.h"

// The program's store over Formats, LastBuiltinFormat, CurrentFormat, the main window's tasks and
// User.ini and Se001.ini in DataFolder.
UserProfileStore &ProgramUserProfiles();
// Installs the program's loader into the main window's creation.
void InstallUserProfileLoader();
// SAVE_BUTTON: saves `task` (the selected one) with the dialog's values; false when refused.
bool SaveUserProfile(const TDVDItem &task, const UserProfileSaveValues &values, QString *why = nullptr);
// The Custom page's "Clear" tile: erases every user profile.
void EraseUserProfiles();
