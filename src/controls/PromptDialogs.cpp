/*
 * Answers the program's prompt requests by opening the dialog that fits each kind and turning its
 * outcome into a code and, where there is one, a text. The forms are obtained on demand, filled
 * from the request, run modally and read afterwards. The meaning of the code depends on the kind:
 * for SaveName 1 is OK and 2 is not, while for System and Folder 2 is the positive answer and 1 is
 * not.
 */
#include "controls/PromptDialogs.h"

#include "controls/FolderPicker.h"
#include "controls/MessageBox.h"
#include "controls/OnDemandForm.h"
#include "controls/ProfileNamePrompt.h"
#include "controls/SkinCheckBox.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QtGlobal>

namespace {
// A static inside a function is built on first use, so the hook can be set whatever the order of
// static initialisation.
DialogResponder::SystemBoxHook &systemBoxHook() {
  static DialogResponder::SystemBoxHook hook;
  return hook;
}

Prompt::Answer refused(const Prompt::Request &r, const char *form) {
  qWarning("Prompt: %s does not exist; refusing \"%s\"", form, qUtf8Printable(r.text));
  Prompt::Answer a;
  // The code each kind gives for a negative outcome: a missing name prompt must not read as 1,
  // which there means save.
  a.code = r.kind == Prompt::Kind::SaveName ? 2 : 1;
  return a;
}

// The window a dialog belongs to: the active one, else the main window.
QWidget *ownerWindow() {
  if (QWidget *w = QApplication::activeWindow()) return w;
  return FramelessWindow::mainWindow();
}
} // namespace

void DialogResponder::setSystemBoxHook(SystemBoxHook hook) { systemBoxHook() = std::move(hook); }

Prompt::Answer DialogResponder::answer(const Prompt::Request &r) {
  Prompt::Answer a;
  switch (r.kind) {
  case Prompt::Kind::Tips:
    if (!onDemand(Form_Tips)) return refused(r, "Form_Tips");
    Form_Tips->Tag = r.tag;
    Form_Tips->setCaption(r.text);
    a.code = Form_Tips->ShowModal();
    a.checked = Form_Tips->CheckBox1->isChecked();
    return a;
  case Prompt::Kind::Rename:
    if (!onDemand(Form_Tips)) return refused(r, "Form_Tips");
    Form_Tips->setCaption(r.title);
    a.code = Form_Tips->ShowRename(r.text);
    a.text = Form_Tips->Rename->text();
    return a;
  case Prompt::Kind::SaveName: {
    if (!onDemand(Form_saveof)) return refused(r, "Form_saveof");
    Form_saveof->Edit1->setText(r.text);
    Form_saveof->centreOver(ownerWindow());
    a.code = Form_saveof->ShowModal();
    // The text is filled in after a cancel too, so the code has to be checked before the name is
    // used.
    a.text = Form_saveof->Edit1->text();
    return a;
  }
  case Prompt::Kind::System: {
    const bool question = r.tag == 2;
    QMessageBox box(question     ? QMessageBox::Question
                    : r.tag == 1 ? QMessageBox::Warning
                                 : QMessageBox::Information,
                    r.title, r.text, question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    FramelessWindow::mainWindow());
    // Markup in the message is shown as typed instead of being interpreted.
    box.setTextFormat(Qt::PlainText);
    // Enter pressed without a choice answers No.
    if (question) box.setDefaultButton(QMessageBox::No);
    if (systemBoxHook()) systemBoxHook()(box);
    const int pressed = box.exec();
    a.code = question && pressed == QMessageBox::Yes ? 2 : 1;
    return a;
  }
  case Prompt::Kind::Folder:
    a.text = SelectFolder(r.title, r.text, ownerWindow());
    // An empty path means that no folder was chosen.
    a.code = a.text.isEmpty() ? 1 : 2;
    return a;
  }
  return a;
}

void PromptDialogs::install() { Prompt::install(std::make_shared<DialogResponder>()); }
