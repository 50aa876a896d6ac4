/*
 * Runs Qt's directory dialog modally and turns the choice into a clean absolute path, with an
 * empty string for cancel or a choice that is no folder. A stored hook gets the dialog after its
 * set-up and before exec blocks.
 */
#include "controls/FolderPicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
// The static is built on first use, so a hook can be stored before or after any other static
// object exists.
BrowseForFolder::DialogHook &dialogHook() {
  static BrowseForFolder::DialogHook hook;
  return hook;
}
} // namespace

void BrowseForFolder::setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }

QString SelectFolder(const QString &title, const QString &initial, QWidget *owner) {
  QFileDialog dialog(owner, title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Qt's own dialog: it has a new-folder button and only ever returns local folders.
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  dialog.setSizeGripEnabled(true);
  const QFileInfo start(initial);
  dialog.setDirectory(!initial.isEmpty() && start.isDir() ? start.absoluteFilePath() : QDir::homePath());
  if (dialogHook()) dialogHook()(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return {};
  const QFileInfo picked(chosen.first());
  return picked.isDir() ? QDir::cleanPath(picked.absoluteFilePath()) : QString();
}
