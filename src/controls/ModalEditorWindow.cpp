#include "controls/ModalEditorWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>

void ModalEditorWindow::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    cancel_buttonClick();
    return;
  }
  FramelessWindow::keyPressEvent(e);
}

void ModalEditorWindow::closeEvent(QCloseEvent *e) {
  // Closed by the window system: the same way out as the close button.
  e->ignore();
  if (isVisible()) cancel_buttonClick();
}

bool ModalEditorWindow::event(QEvent *e) {
  const bool handled = FramelessWindow::event(e);
  if (e->type() == QEvent::WindowActivate && isVisible() && !activatedSinceOpened()) FormActivate();
  return handled;
}

void ModalEditorWindow::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  // Activated once shown even where the window manager does not make the window active.
  if (!e->spontaneous())
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (isVisible() && !activatedSinceOpened()) FormActivate();
        },
        Qt::QueuedConnection);
}
