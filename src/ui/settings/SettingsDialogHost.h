#pragma once
// `SettingsDialogHost`: what the output settings dialog asks of the window that holds the task list
// (the main window implements it), so the dialog reaches no window through a global.
#include <QString>

class TaskList;
struct TDVDItem;
struct CompressionState;
struct UserProfileSaveValues;

class SettingsDialogHost {
public:
  virtual ~SettingsDialogHost() = default;
  // The task list the dialog writes into; null while there is none.
  virtual TaskList *settingsTasks() = 0;
  virtual bool isConverting() const = 0;
  // The compression switch of the window is down.
  virtual bool compressionDown() const = 0;
  // The start button becomes usable (the dialog changed the tasks' settings).
  virtual void enableRun() = 0;
  virtual void repaintList() = 0;
  // The quality slider follows a task's output size or the dialog's size text.
  virtual void SetQC(TDVDItem &t) = 0;
  virtual void SetQCFromSizeText(const QString &sizeText) = 0;
  virtual void applyCompressionState(const CompressionState &state) = 0;
  // Stores the task's settings as a user profile and shows it in the profile menu; false with
  // `why` when refused.
  virtual bool saveUserProfile(const TDVDItem &task, const UserProfileSaveValues &values, QString *why) = 0;
  virtual void rebuildCustomPage() = 0;
};
