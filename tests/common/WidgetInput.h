#pragma once
// Mouse input sent straight to a widget, as the window system would deliver it, and a signal counter.
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

namespace testsupport {

inline void enter(QWidget &w) {
  QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w.mapToGlobal(QPointF(1, 1)));
  QApplication::sendEvent(&w, &e);
}
inline void leave(QWidget &w) {
  QEvent e(QEvent::Leave);
  QApplication::sendEvent(&w, &e);
}
// A mouse event at `pos`, at `global` on the screen: a press, double click or move holds `button`, a
// release holds nothing, and a move names no button of its own (a move with Qt::NoButton is a hover).
inline QMouseEvent mouseEvent(QEvent::Type type, QPoint pos, QPointF global,
                              Qt::MouseButton button = Qt::LeftButton,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  const Qt::MouseButton own = type == QEvent::MouseMove ? Qt::NoButton : button;
  return QMouseEvent(type, QPointF(pos), global, own, held, modifiers);
}
// The same at `pos` of `w`, where the window system would put it on the screen.
inline QMouseEvent mouseEvent(const QWidget &w, QEvent::Type type, QPoint pos,
                              Qt::MouseButton button = Qt::LeftButton,
                              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  return mouseEvent(type, pos, w.mapToGlobal(QPointF(pos)), button, modifiers);
}
// Sends mouseEvent to `w`.
inline void mouse(QWidget &w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent e = mouseEvent(w, type, pos, button, modifiers);
  QApplication::sendEvent(&w, &e);
}
// A left-button event in the middle of `w` with the cursor at `global` on the screen, for controls that
// follow the cursor's travel on the screen.
inline void mouseOnScreen(QWidget &w, QEvent::Type type, QPoint global) {
  QMouseEvent e = mouseEvent(type, QPoint(w.width() / 2, w.height() / 2), QPointF(global));
  QApplication::sendEvent(&w, &e);
}
// A move at `pos` with no button held.
inline void hover(QWidget &w, QPoint pos) { mouse(w, QEvent::MouseMove, pos, Qt::NoButton); }
inline void press(QWidget &w, QPoint pos = {2, 2}, Qt::MouseButton b = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonPress, pos, b);
}
inline void release(QWidget &w, QPoint pos = {2, 2}, Qt::MouseButton b = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonRelease, pos, b);
}
// A left click at `pos`.
inline void click(QWidget &w, QPoint pos) {
  press(w, pos);
  release(w, pos);
}
// A left click in the middle of the widget.
inline void click(QWidget &w) { click(w, QPoint(w.width() / 2, w.height() / 2)); }
// With the button held: drag out of the widget and release there.
inline void releaseOutside(QWidget &w) {
  const QPoint out(w.width() + 30, w.height() + 30);
  mouse(w, QEvent::MouseMove, out);
  release(w, out);
}
inline void pressAndReleaseOutside(QWidget &w) {
  press(w);
  releaseOutside(w);
}

// Replaces the text of `edit` by typing: everything selected, erased, then `text` key by key.
inline void typeText(QLineEdit &edit, const QString &text) {
  edit.selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(&edit, &erase);
  for (const QChar c : text) {
    QKeyEvent key(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &key);
  }
}

// Counts the emissions of one signal while it lives: a sender that outlives it counts no more.
struct Count {
  int n = 0;
  QMetaObject::Connection connection;
  template <typename Obj, typename Signal>
  Count(Obj *o, Signal s) : connection(QObject::connect(o, s, [this] { ++n; })) {}
  ~Count() { QObject::disconnect(connection); }
  Count(const Count &) = delete;
  Count &operator=(const Count &) = delete;
  int count() const { return n; }
};

} // namespace testsupport
