#pragma once
// Output files put in place safely: a hidden partial file made exclusively under a name that fits the
// file system, the finished file moved without ever replacing a file, and the partial files a killed
// run left behind cleared away.
#include <QString>

namespace media {

// The longest file name (in bytes) the file systems we write to take.
inline constexpr int kMaxNameBytes = 255;

// The hidden partial file of `target` in `target`'s folder: ".vtpart-", 8 random hex digits, "-" and
// the target's name; the copy of the name loses characters at its front (the extension stays) so the
// whole stays within kMaxNameBytes. The target's own name is never changed.
QString partFilePath(const QString &target);
// Whether `fileName` (a name, no folder) has the form partFilePath gives.
bool isPartFileName(const QString &fileName);

// A partial file of our own: created exclusively (an existing file of that name is never taken over)
// and locked for as long as this object lives, so that no other run of the program clears it away.
class PartFile {
public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile &) = delete;
  PartFile &operator=(const PartFile &) = delete;

  // Creates the partial file of `target`; false with errno set when it cannot.
  bool create(const QString &target);
  const QString &path() const { return m_path; }
  // Removes the partial file (when it is still there) and lets the lock go.
  void discard();
  // The file has been moved away: only the lock goes.
  void release();

private:
  QString m_path;
  int m_fd = -1;
};

// Renames `from` to `to` only when `to` does not exist, in one step; false (errno set) otherwise.
bool RenameNoReplace(const QString &from, const QString &to);

// Moves `file` to `target`, or when that name is taken by any file (an empty one too) to the first
// of target's name + "_1", "_2", ... + its extension that is free. The move never replaces a file.
// The name the file has now, or empty (errno set, `file` kept) when it could not be moved.
QString moveToFreeName(const QString &file, const QString &target);

// Removes the partial files in `folder` that no running conversion holds (the program's own hidden
// files only, nothing else); how many were removed.
int removeLeftoverParts(const QString &folder);

} // namespace media
