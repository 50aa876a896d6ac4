#pragma once
// `ModalEditorWindow`: a borderless task editor opened modally. It takes its task's values in once
// per opening, when it is first shown or activated, and Esc and the window system's close go the
// way of its cancel button.
#include "controls/FramelessWindow.h"

class ModalEditorWindow : public FramelessWindow {
  Q_OBJECT
public:
  using FramelessWindow::FramelessWindow;

  // Copies the task's values in; runs once per opening.
  virtual void FormActivate() = 0;
  // Cancel: asks whether to save after a change, then closes.
  virtual void cancel_buttonClick() = 0;

protected:
  // The values were copied in since the window was opened.
  virtual bool activatedSinceOpened() const = 0;

  void keyPressEvent(QKeyEvent *e) override;
  void closeEvent(QCloseEvent *e) override;
  bool event(QEvent *e) override;
  void showEvent(QShowEvent *e) override;
};
