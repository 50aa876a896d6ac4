#pragma once
// Running the modal dialogs in tests without ever waiting for a user.
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace dialogtest {

// Calls `show` (which runs the window modally) and acts on the shown window from the event
// loop; a window still shown after five seconds is hidden and the test fails.
inline int runModal(QWidget &window, const std::function<int()> &show, const std::function<void()> &act) {
  QTimer::singleShot(0, &window, act);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &window, [&window] {
    ADD_FAILURE() << "the window was not dismissed";
    window.hide();
  });
  guard.start(5000);
  return show();
}

// A key typed while the window is shown: delivered to its focus widget and passed upwards.
inline void typeKey(QWidget &window, int key) {
  QWidget *target = window.focusWidget() ? window.focusWidget() : &window;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

} // namespace dialogtest
