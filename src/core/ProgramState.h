#pragma once
// `ProgramState`: the values the windows and the core share: the profile catalogue, the data folder,
// the run's switches and flags. The main window owns the one instance and hands it out by reference.
#include "model/Task.h"

#include <QString>
#include <cstdint>
#include <vector>

class TaskList;

struct ProgramState {
  // The profile catalogue: built-in profiles (0..LastBuiltinFormat), then the user profiles.
  std::vector<TFormat> Formats;
  int LastBuiltinFormat = -1;
  int CurrentFormat = 5; // the profile new tasks get and the side panel shows

  QString DataFolder;        // "/"-terminated; Se001.ini, User.ini and the data sub-folders live here
  int CompressPercent = 100; // 100 = no compression
  QString LastOutputFile;    // the last file a run finished
  bool StartingUp = true;
  bool StopRequested = false; // the user confirmed closing the program
  bool MergeMode = false;
  bool SideJobBusy = false;        // a side encode (a download join) holds the encoder
  int SideJobProgress = 0;         // its progress
  int64_t CurrentItemDuration = 0; // FDuration of the task an editor or the preview opens
  QString CurrentItemFile;         // S_file of the task the preview plays

  // The task list and row the preview and the editors open on.
  ::TaskList *PreviewList = nullptr;
  int PreviewIndex = -1;

  bool SettingsUpdating = false; // code is filling the settings dialog: its change handler writes no task
  bool EditToolsLocked = false;  // no per-task trim, crop or effect editing (H.265, VP9, 4K and above)
  bool AudioMuted = false;       // the settings dialog's mute

  // The hardware encoders that passed their start-up probe.
  bool HasH264QSV = false, HasHEVCQSV = false, HasH264NVENC = false, HasHEVCNVENC = false;

  // The settings file in the data folder: DataFolder + "Se001.ini".
  QString settingsFile() const { return DataFolder + QStringLiteral("Se001.ini"); }
  // User.ini in the data folder.
  QString userProfilesFile() const { return DataFolder + QStringLiteral("User.ini"); }
};

// A stored profile index that names no profile falls back to 5 (0 when there are fewer profiles).
int ValidProfileIndex(int stored, int profileCount);
