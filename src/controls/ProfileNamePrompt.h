#pragma once
// `TForm_saveof`: the prompt for the name a user output profile is saved under.
#include "controls/FramelessWindow.h"

class QLineEdit;
class TKroButton;

class TForm_saveof : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm_saveof(QWidget *parent = nullptr);

  // Shows the prompt modally: 1 when OK was pressed, 2 for every other way out.
  int ShowModal();

  void ok_buttonClick();
  void cancel_buttonClick();
  void kwosys_maxClick();

  QLineEdit *Edit1 = nullptr; // the name
  TKroButton *ok_button = nullptr;
  TKroButton *cancel_button = nullptr;
  TKroButton *kwosys_max = nullptr; // the close button picture at the top right

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
};

extern TForm_saveof *Form_saveof;
