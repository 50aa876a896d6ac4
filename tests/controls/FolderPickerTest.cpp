/*
 * Runs SelectFolder with its real dialog and no user. A hook receives the dialog, notes its
 * settings in a Seen and schedules its acceptance or rejection; the tests then compare the notes
 * and the returned path. The hook is process-wide, so HookGuard limits it to a scope.
 */
#include "controls/FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Installs a hook for one test; records what the dialog looked like and closes it.
struct HookGuard {
  explicit HookGuard(BrowseForFolder::DialogHook h) { BrowseForFolder::setDialogHook(std::move(h)); }
  ~HookGuard() { BrowseForFolder::setDialogHook({}); }
};

// The flags start at the opposite of what the first test expects, so it fails if the hook never
// runs.
struct Seen {
  QString directory;
  QString title;
  bool dirsOnly = false;
  bool directoryMode = false;
  bool readOnly = true;
};

// The hook keeps a reference to `seen`, which must therefore outlive it. The tests declare Seen
// before the HookGuard, so the guard removes the hook first.
BrowseForFolder::DialogHook closing(Seen &seen, bool accept) {
  return [&seen, accept](QFileDialog &d) {
    seen.directory = d.directory().absolutePath();
    seen.title = d.windowTitle();
    seen.dirsOnly = d.testOption(QFileDialog::ShowDirsOnly);
    seen.directoryMode = d.fileMode() == QFileDialog::Directory;
    seen.readOnly = d.testOption(QFileDialog::ReadOnly);
    QDialog &dialog = d; // QFileDialog::accept is protected; the base's is public and virtual
    // The zero timer closes the dialog from the event loop, after the hook has returned. With the
    // dialog as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &d, [&dialog, accept] { accept ? dialog.accept() : dialog.reject(); });
  };
}
} // namespace

TEST(FolderPicker, CancelGivesEmptyAndTheInitialFolderIsPreselected) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Seen seen;
  HookGuard guard(closing(seen, false));
  // A null QString equals an empty one, so this checks only that the result is empty.
  EXPECT_EQ(SelectFolder(QStringLiteral("パスを選択してください:"), dir.path(), nullptr), QString());
  EXPECT_EQ(seen.directory, QDir(dir.path()).absolutePath());
  EXPECT_EQ(seen.title, QStringLiteral("パスを選択してください:"));
  EXPECT_TRUE(seen.dirsOnly);
  EXPECT_TRUE(seen.directoryMode);
  EXPECT_FALSE(seen.readOnly); // the new-folder button is available
}

TEST(FolderPicker, ConfirmReturnsTheFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Seen seen;
  HookGuard guard(closing(seen, true));
  EXPECT_EQ(SelectFolder(QStringLiteral("t"), dir.path(), nullptr), QDir(dir.path()).absolutePath());
}

TEST(FolderPicker, EmptyOrMissingInitialOpensAtHome) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A path inside a newly made temporary folder is certain not to exist.
  const QString gone = dir.path() + QStringLiteral("/no-such-folder");
  // Both starting values must fall back to the home folder, and since the dialog is accepted
  // unchanged, that folder is also the result.
  for (const QString &initial : {QString(), gone}) {
    Seen seen;
    HookGuard guard(closing(seen, true));
    const QString result = SelectFolder(QStringLiteral("t"), initial, nullptr);
    EXPECT_EQ(seen.directory, QDir::homePath()) << initial.toStdString();
    // Confirming still gives a real folder.
    EXPECT_EQ(result, QDir::homePath()) << initial.toStdString();
  }
}
