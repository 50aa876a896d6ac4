#pragma once
// `TForm1`: Belvik's phone choice, shown modally before the editor: iPhone or Android sets the
// program's mode once; Exit ends the program. Closed, not freed, so it lives until the program ends.
#include "controls/FramelessWindow.h"

class RingtoneProgram;
class TKroButton;

class TForm1 : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm1(RingtoneProgram &program, QWidget *parent = nullptr);

  TKroButton *IOS_button = nullptr;     // choose iPhone
  TKroButton *android_button = nullptr; // choose Android
  TKroButton *EXIT_BUTTON = nullptr;    // quit

  void FormShow();
  void IOS_buttonClick();
  void android_buttonClick();
  void EXIT_BUTTONClick();

protected:
  void showEvent(QShowEvent *e) override;

private:
  RingtoneProgram &m_program;
};
