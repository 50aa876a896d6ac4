#pragma once
// `UserProfileStore`: the user profiles of User.ini: up to 18 copies of built-in profiles with the user's own
// output values and name, newest first, kept in Formats behind the built-in profiles.
//
// Every save and erase keeps the profile indexes held elsewhere on the same profile: the current
// profile, [ProFiles] Default and Recent_1..16 of the settings file, and every task's Index (merge
// members too). A save moves the user profiles one place up; a profile that a save pushes out, or
// an erase removes, is replaced by its base profile (the current one by the first built-in profile
// of its extension, as the profile menu shows it).
#include "core/ChoiceTexts.h"
#include "model/Task.h"

#include <QString>
#include <vector>

class IniFile;
class TaskList;

inline constexpr int MaxUserProfiles = 18;

// What a save takes from the settings dialog besides the task.
struct UserProfileSaveValues {
  QString name;              // typed into the name prompt
  FrameSizeChoice videoSize; // Video_size1's choice; anything but a size stores -1 x -1
  bool customSize = false;   // a custom size is in use: the task's own size is stored whatever the text
  int vbr = -1;              // Vbr_value's item index when VBR_CHECK is checked, else -1
  bool best = false;         // best_check
  bool deinterlace = false;  // Deinterlace_check
};

// Where the profile indexes live that must keep naming the same profile; each may be left out.
struct ProfileReferences {
  int *currentFormat = nullptr; // CurrentFormat
  TaskList *tasks = nullptr;    // every task's Index, members of merge groups too
  QString settingsFile;         // Se001.ini: [ProFiles] Default and Recent_1..Recent_16
};

class UserProfileStore {
public:
  // Reads User.ini and appends its profiles behind the built-in profiles formats[0..lastBuiltin]
  // (anything after them is dropped first). A section is skipped when its Index is not a built-in
  // profile or its name is not a valid profile name; a number out of its range reads as the key's
  // default. Returns how many profiles were appended.
  int load(std::vector<TFormat> &formats, int lastBuiltin, const QString &userIni);

  // Saves the task's settings as the newest user profile: User.ini's sections shift one down (the
  // 18th is dropped), Save_1 is written and the profile goes in front of the other user profiles.
  // Refused (false, nothing changed, `why` says why) when the name is not valid, the task's Index
  // is not a built-in profile, a value cannot be stored, or the file cannot be written.
  bool save(std::vector<TFormat> &formats, const QString &userIni, const TDVDItem &task,
            const UserProfileSaveValues &values, const ProfileReferences &refs, QString *why = nullptr);

  // Erases every user profile: Save_1..Save_20 leave User.ini and formats is cut back to the
  // built-in profiles.
  void erase(std::vector<TFormat> &formats, const QString &userIni, const ProfileReferences &refs);

  // Takes over `formats` as it is when the store did not load it: the user profiles after
  // `lastBuiltin` get the first built-in profile of their extension as base.
  void attach(const std::vector<TFormat> &formats, int lastBuiltin);

  int lastBuiltin() const { return lastBuiltin_; }
  int count() const { return int(bases_.size()); }
  // The built-in profile a user profile was made from; a built-in index is its own base; -1 when
  // `index` names no profile of the store.
  int baseOf(int index) const;

  // Brings the profile indexes stored in the settings file ([ProFiles] Default and Recent_1..16,
  // [LastClick] Subitem) to a catalogue of `builtinCount` built-in profiles. User profiles are
  // numbered after the built-in ones, so a catalogue that gained or lost built-in profiles moves
  // them: an index of a user profile under the count the file was written with ([ProFiles]
  // BuiltinCount; 113 when the key is missing) moves by the difference, and the count is recorded
  // with it. A file whose indexes need no move is left as it is (a missing one is not created).
  // Returns false when the file could not be written.
  static bool adaptStoredIndexes(const QString &settingsFile, int builtinCount);
  // Records in the settings file that its profile indexes count `builtinCount` built-in profiles;
  // every write of a profile index goes with it.
  static bool recordBuiltinCount(IniFile &settings, int builtinCount);

  // A name can be stored: not blank, at most 255 characters, no line breaks, control characters
  // or square brackets.
  static bool isValidName(const QString &name);

private:
  int lastBuiltin_ = -1;
  std::vector<int> bases_; // base index of each user profile, in Formats order
};
