/*
 * Takes one section from the save dialog to the encoder: run() sets the dialog up for the phone
 * mode, gets a file name from the user or the test hook, and hands it to the saver with the number
 * of the chosen filter.
 */
#include "ui/ringtone/RingtoneSaveFlow.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
RingtoneSaveFlow::DialogHook &dialogHook() {
  static RingtoneSaveFlow::DialogHook hook;
  return hook;
}
} // namespace

void RingtoneSaveFlow::setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }

RingtoneSaveFlow::RingtoneSaveFlow(QWidget *editor) : QObject(editor), m_editor(editor), m_saver(this) {}

QFileDialog &RingtoneSaveFlow::saveDialog() {
  if (!SaveDialog1) {
    SaveDialog1 = new QFileDialog(m_editor);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
    // The save itself asks before a file is replaced, and an existing ringtone never is.
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite, true);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
  }
  return *SaveDialog1;
}

bool RingtoneSaveFlow::run(const RingtoneSection &section) {
  // Checked before the dialog opens, so a second save cannot begin while one is encoding.
  if (m_saver.isSaving()) return false;
  QFileDialog &dialog = saveDialog();
  const QStringList filters = RingtoneSaveNameFilters(section.iPhoneMode);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.first());
  // The proposed name, in the source's folder.
  dialog.setDirectory(QFileInfo(section.sourceFile).absolutePath());
  dialog.selectFile(RingtoneProposedName(section.sourceFile, section.iPhoneMode));

  QString chosen;
  if (dialogHook())
    chosen = dialogHook()(dialog);
  else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    chosen = dialog.selectedFiles().first();
  if (chosen.isEmpty()) return false;
  // The filter's place counted from 1: the first filter gives 0 + 1 = 1. A filter that is not in
  // the list gives -1 + 1 = 0, which the next line raises to 1.
  const int entry = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return m_saver.save(section, chosen, std::max(entry, 1));
}
