/*
 * Asks for a profile name in a small frameless dialog and reports how it was left. OK sets the
 * modal result to 1; the cancel button, the close picture and Escape all set it to 2. The name
 * stays in Edit1, where the caller puts a suggestion before ShowModal and reads the text
 * afterwards.
 */
#include "controls/ProfileNamePrompt.h"

#include "controls/PictureButton.h"
#include "platform/Art.h"

#include "platform/Palette.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>

TForm_saveof *Form_saveof = nullptr;

TForm_saveof::TForm_saveof(QWidget *parent) : FramelessWindow(parent, true) {
  setObjectName(QStringLiteral("Form_saveof"));
  setWindowTitle(QStringLiteral("Vantiro"));
  setBackground(Art::image(QStringLiteral("saveof_back")));
  setFixedSize(400, 180);
  setRoundedOutline(true);

  // Edit1 and the buttons are children of the form, which deletes them with itself.
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setFrame(false);
  Edit1->setGeometry(24, 84, 353, 21);
  QPalette pal = Edit1->palette();
  pal.setColor(QPalette::Base, palette::ink);
  pal.setColor(QPalette::Text, palette::text);
  pal.setColor(QPalette::Highlight, palette::accent);
  pal.setColor(QPalette::HighlightedText, palette::text);
  Edit1->setPalette(pal);

  ok_button = TKroButton::create(this, "ok_button", "btn_ok", QStringLiteral("OK"), {208, 150});
  cancel_button =
      TKroButton::create(this, "cancel_button", "btn_cancel", QStringLiteral("キャンセル"), {304, 150});
  kwosys_max = TKroButton::create(this, "kwosys_max", "btn_close", QStringLiteral("閉じる"), {370, 1});
  connect(ok_button, &QAbstractButton::clicked, this, &TForm_saveof::ok_buttonClick);
  connect(cancel_button, &QAbstractButton::clicked, this, &TForm_saveof::cancel_buttonClick);
  connect(kwosys_max, &QAbstractButton::clicked, this, &TForm_saveof::kwosys_maxClick);
}

// Anything but 1 is reported as 2, so callers have two cases to handle.
int TForm_saveof::ShowModal() { return showModal() == 1 ? 1 : 2; }

void TForm_saveof::showEvent(QShowEvent *e) {
  // A spontaneous show comes from the window system, as after minimising; the user's cursor and
  // selection are then left alone. Otherwise the whole name is selected, so typing replaces it.
  if (!e->spontaneous()) {
    Edit1->setFocus();
    Edit1->selectAll();
  }
  FramelessWindow::showEvent(e);
}

// A result of 1 already set by OK is kept.
void TForm_saveof::closeEvent(QCloseEvent *e) {
  // Leaving by the window manager or the keyboard never saves.
  if (modalResult() != 1) setModalResult(2);
  FramelessWindow::closeEvent(e);
}

void TForm_saveof::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    cancel_buttonClick();
    return;
  }
  FramelessWindow::keyPressEvent(e);
}

void TForm_saveof::ok_buttonClick() { setModalResult(1); }
void TForm_saveof::cancel_buttonClick() { setModalResult(2); }
void TForm_saveof::kwosys_maxClick() { cancel_buttonClick(); }
