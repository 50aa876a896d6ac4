/*
 * Asks for the kind of phone and stores the answer in the program object, which the editor reads
 * later. Either choice closes the window; Exit ends the program.
 */
#include "ui/ringtone/PhoneChoiceWindow.h"

#include "controls/PictureButton.h"
#include "platform/Art.h"
#include "ui/ringtone/RingtoneProgram.h"

#include <QShowEvent>

TForm1::TForm1(RingtoneProgram &program, QWidget *parent)
    : FramelessWindow(parent, false), m_program(program) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(RingtoneProgram::title());
  // The background picture (800 x 500) is the window's own; dragging it moves the window. The
  // outline stays a plain rectangle.
  setBackground(Art::image(QStringLiteral("ring_choice_back")));
  IOS_button = TKroButton::create(this, "IOS_button", "ring_iphone", QStringLiteral("iPhone"), {116, 423});
  android_button =
      TKroButton::create(this, "android_button", "ring_android", QStringLiteral("Android"), {478, 423});
  EXIT_BUTTON = TKroButton::create(this, "EXIT_BUTTON", "ring_exit", QStringLiteral("Exit"), {773, 8});
  connect(IOS_button, &QAbstractButton::clicked, this, &TForm1::IOS_buttonClick);
  connect(android_button, &QAbstractButton::clicked, this, &TForm1::android_buttonClick);
  connect(EXIT_BUTTON, &QAbstractButton::clicked, this, &TForm1::EXIT_BUTTONClick);
}

void TForm1::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  // Spontaneous show events come from the window system, for instance on restoring a minimised
  // window. Skipping them keeps the window where the user moved it.
  if (!e->spontaneous()) FormShow();
}

void TForm1::FormShow() { placeAboveScreenCentre(this); }

// Both flags are written each time, so exactly one mode is set after a choice.
void TForm1::IOS_buttonClick() {
  m_program.IPhoneMode = true;
  m_program.AndroidMode = false;
  close();
}

void TForm1::android_buttonClick() {
  m_program.IPhoneMode = false;
  m_program.AndroidMode = true;
  close();
}

// Leaves both mode flags as they were.
void TForm1::EXIT_BUTTONClick() { m_program.Terminate(); }
