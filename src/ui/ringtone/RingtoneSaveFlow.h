#pragma once
// `RingtoneSaveFlow`: the editor's save, from the save dialog `SaveDialog1` (filters by mode, the
// proposed name) to the encode of `RingtoneSaver`. The editor's save button pauses the playback
// and then runs it; the saver's signals drive the editor's controls and its percent label.
#include "core/RingtoneSaving.h"

#include <QObject>
#include <functional>

class QFileDialog;
class QWidget;

class RingtoneSaveFlow : public QObject {
  Q_OBJECT
public:
  // `editor`: the window that owns the dialog and this flow.
  explicit RingtoneSaveFlow(QWidget *editor);

  // SaveDialog1, made on first use and owned by the editor window.
  QFileDialog &saveDialog();
  // Shows the dialog for `section` and saves to the chosen file. True when the encode started;
  // false when the dialog was cancelled or the save was refused (the user has been told why).
  bool run(const RingtoneSection &section);

  RingtoneSaver &saver() { return m_saver; }
  bool isSaving() const { return m_saver.isSaving(); }

  // Tests answer the dialog in place of the user: the hook gets the dialog, set up and with the
  // proposed name, and returns the chosen file (empty for Cancel) after picking a filter in it.
  using DialogHook = std::function<QString(QFileDialog &)>;
  static void setDialogHook(DialogHook hook);

private:
  QWidget *m_editor;
  QFileDialog *SaveDialog1 = nullptr;
  RingtoneSaver m_saver;
};
