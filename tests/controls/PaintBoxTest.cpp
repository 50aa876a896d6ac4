/*
 * Checks how the box passes paint and mouse events on to its handlers. Painting goes to both a
 * callback and a signal, and mouse events go to optional callbacks that get box coordinates. An
 * event with no callback set falls through to the parent, which a recording parent widget makes
 * observable.
 */
#include "controls/PaintBox.h"

#include "WidgetInput.h"
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

TEST(PaintBox, NeverErasesAndForwardsPainting) {
  QWidget form;
  TMYPaintBox box(&form);
  box.resize(40, 20);
  EXPECT_TRUE(box.testAttribute(Qt::WA_OpaquePaintEvent));
  EXPECT_TRUE(box.testAttribute(Qt::WA_NoSystemBackground));
  EXPECT_FALSE(box.autoFillBackground());

  int callbacks = 0, emitted = 0;
  box.onPaint = [&](QPainter &p) {
    ++callbacks;
    p.fillRect(0, 0, 20, 20, Qt::red); // left half only
  };
  QObject::connect(&box, &TMYPaintBox::OnPaint, [&](QPainter *p) {
    ++emitted;
    ASSERT_NE(p, nullptr);
    // Both receivers draw on the box itself, even though render redirects the output to the image.
    EXPECT_EQ(p->device(), &box);
  });
  // Whatever was there before stays where the handler does not draw.
  QImage shot(40, 20, QImage::Format_RGB32);
  shot.fill(qRgb(1, 2, 3));
  box.render(&shot);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(emitted, 1);
  EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 0));
  EXPECT_EQ(shot.pixel(35, 5), qRgb(1, 2, 3));
}

namespace {
// A parent that records the mouse events that reach it.
class RecordingParent : public QWidget {
public:
  // Names of the events that reached this parent, in order of arrival; an empty list means the box
  // kept them all.
  QStringList seen;

protected:
  void mousePressEvent(QMouseEvent *) override { seen << "press"; }
  void mouseReleaseEvent(QMouseEvent *) override { seen << "release"; }
  void mouseDoubleClickEvent(QMouseEvent *) override { seen << "double"; }
};

using testsupport::mouse;
} // namespace

TEST(PaintBox, MouseHandlersGetButtonShiftAndPoint) {
  RecordingParent form;
  TMYPaintBox box(&form);
  // Placed away from the form's origin so that parent coordinates would show up as wrong numbers:
  // a press at (7, 8) in the box would read (17, 28) in the form.
  box.setGeometry(10, 20, 100, 80);
  EXPECT_TRUE(box.hasMouseTracking());
  QStringList calls;
  auto name = [](Qt::MouseButton b) { return b == Qt::LeftButton ? "L" : b == Qt::RightButton ? "R" : "?"; };
  box.onMouseDown = [&](Qt::MouseButton b, Qt::KeyboardModifiers m, int x, int y) {
    calls << QString("down %1 %2,%3%4").arg(name(b)).arg(x).arg(y).arg(m & Qt::ShiftModifier ? " shift" : "");
  };
  box.onMouseUp = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    calls << QString("up %1 %2,%3").arg(name(b)).arg(x).arg(y);
  };
  box.onMouseMove = [&](Qt::KeyboardModifiers, int x, int y) {
    calls << QString("move %1,%2").arg(x).arg(y);
  };
  box.onDblClick = [&] { calls << "dbl"; };

  // A move with no button held, which Qt delivers to a widget only when mouse tracking is on.
  mouse(box, QEvent::MouseMove, {5, 6}, Qt::NoButton);
  mouse(box, QEvent::MouseButtonPress, {7, 8}, Qt::LeftButton, Qt::ShiftModifier);
  mouse(box, QEvent::MouseButtonRelease, {9, 10}, Qt::LeftButton);
  // A double click as the system delivers it: its second press comes as the double-click event.
  mouse(box, QEvent::MouseButtonDblClick, {7, 8}, Qt::LeftButton);
  mouse(box, QEvent::MouseButtonRelease, {7, 8}, Qt::LeftButton);
  // (99, 79) is the last pixel of the 100 x 80 box.
  mouse(box, QEvent::MouseButtonPress, {99, 79}, Qt::RightButton);
  mouse(box, QEvent::MouseButtonRelease, {99, 79}, Qt::RightButton);
  // A double click calls onDblClick first and then onMouseDown at the same point, so code that
  // counts presses still sees two of them.
  EXPECT_EQ(calls, (QStringList{"move 5,6", "down L 7,8 shift", "up L 9,10", "dbl", "down L 7,8", "up L 7,8",
                                "down R 99,79", "up R 99,79"}));
  // Handled events stay with the box.
  EXPECT_TRUE(form.seen.isEmpty());
}

TEST(PaintBox, EventsWithoutHandlersGoToTheParent) {
  RecordingParent form;
  TMYPaintBox box(&form);
  box.resize(50, 50);
  // No callbacks are set, so the box must leave these events unaccepted; Qt then offers them to
  // the parent.
  mouse(box, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton);
  mouse(box, QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton);
  mouse(box, QEvent::MouseButtonDblClick, {1, 1}, Qt::LeftButton);
  EXPECT_EQ(form.seen, (QStringList{"press", "release", "double"}));
}
