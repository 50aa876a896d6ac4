/*
 * Checks the window's flags, background, mask, centring, modal loop and dragging through real
 * widgets, without any user input. Modal cases queue a zero timer before calling showModal,
 * because that call blocks until a result, a close or the window's deletion ends it; the queued
 * lambda then acts from inside the loop. Drag cases send synthetic mouse events through the drag
 * helper and compare window positions. The main window pointer is static state shared by all
 * windows, so a test that sets it must also see it cleared.
 */
#include "controls/FramelessWindow.h"

#include "WidgetInput.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QImage picture(int w, int h, QColor c = QColor(0x26, 0x2f, 0x42)) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

using testsupport::mouse;

// Press at `from`, move by `delta`, release; returns how far the window moved.
QPoint drag(FramelessWindow &w, Qt::MouseButton button, QPoint from, QPoint delta) {
  const QPoint before = w.pos();
  mouse(w, QEvent::MouseButtonPress, from, button);
  mouse(w, QEvent::MouseMove, from + delta, button);
  // Mouse points are relative to the window, which may have moved under the pointer, so the
  // distance moved is taken off again. With from (10, 10) and delta (30, 20), a window that
  // followed gets the release at (10, 10), and one that stayed gets it at (40, 30).
  mouse(w, QEvent::MouseButtonRelease, from + delta - (w.pos() - before), button);
  return w.pos() - before;
}

// A window that treats every close as a refusal, the way dialogs built on this do.
class RefusingWindow : public FramelessWindow {
public:
  using FramelessWindow::FramelessWindow;

protected:
  void closeEvent(QCloseEvent *e) override {
    // Fills in a result only when none is set, so a result of 2 chosen earlier is not overwritten
    // by a close that follows it.
    if (modalResult() == 0) setModalResult(1);
    e->accept();
  }
};
} // namespace

TEST(FramelessWindow, FlagsAndAccessibleNameFollowTheTitle) {
  FramelessWindow onTop;
  EXPECT_TRUE(onTop.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(onTop.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(onTop.isWindow());
  FramelessWindow plain(nullptr, false);
  EXPECT_TRUE(plain.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(plain.windowFlags() & Qt::WindowStaysOnTopHint);

  QWidget owner;
  FramelessWindow child(&owner);
  EXPECT_TRUE(child.isWindow()); // a parent does not make it a child widget

  onTop.setWindowTitle(QStringLiteral("Quorvane Belvik"));
  EXPECT_EQ(onTop.accessibleName(), QStringLiteral("Quorvane Belvik"));
}

TEST(FramelessWindow, BackgroundGivesTheClientSizeAndIsPaintedAtTheOrigin) {
  FramelessWindow w;
  QImage img = picture(400, 210);
  // Marking two opposite corners shows that the picture is neither shifted nor scaled.
  img.setPixelColor(0, 0, Qt::red);
  img.setPixelColor(399, 209, Qt::green);
  w.setBackground(img);
  EXPECT_EQ(w.size(), QSize(400, 210));
  const QImage shot = w.grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(399, 209), QColor(Qt::green));

  // With false as the second argument the picture is replaced but the window keeps its size.
  w.setBackground(picture(100, 50), false);
  EXPECT_EQ(w.size(), QSize(400, 210));
  EXPECT_EQ(w.background().size(), QSize(100, 50));
}

TEST(FramelessWindow, RoundedOutlineCoversOneMorePixelWithElevenPixelCorners) {
  FramelessWindow w;
  w.setBackground(picture(400, 210));
  EXPECT_TRUE(w.mask().isEmpty());
  w.setRoundedOutline(true);
  const QRegion m = w.mask();
  ASSERT_FALSE(m.isEmpty());
  EXPECT_EQ(m.boundingRect(), QRect(0, 0, 401, 211));
  struct Case {
    QPoint p;
    bool inside;
  };
  // Points at x = 400 or y = 210 lie just past the 400 x 210 window, so those marked inside prove
  // the extra column and row. (1, 1) is cut off by the corner curve while (5, 5) is already within
  // it.
  const Case cases[] = {
      {{0, 0}, false},    {{400, 0}, false}, {{0, 210}, false},  {{400, 210}, false},
      {{1, 1}, false},    {{200, 0}, true},  {{0, 105}, true},   {{400, 105}, true},
      {{200, 210}, true}, {{5, 5}, true},    {{395, 205}, true}, {{200, 105}, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(m.contains(c.p), c.inside) << c.p.x() << "," << c.p.y();

  w.resize(500, 411); // the outline follows the size (resize events reach a hidden window at show)
  w.show();
  EXPECT_EQ(w.mask().boundingRect(), QRect(0, 0, 501, 412));
  w.setRoundedOutline(false);
  EXPECT_TRUE(w.mask().isEmpty());
  w.hide();
}

TEST(FramelessWindow, CentreOverUsesIntegerHalves) {
  struct Case {
    QRect main;
    QSize own;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 50, 800, 600}, {400, 210}, {300, 245}},
      {{0, 0, 801, 601}, {401, 211}, {200, 195}},
      {{-300, 20, 200, 100}, {400, 210}, {-400, -35}},
  };
  // Each position is main origin + main size / 2 - own size / 2. The first row gives 100 + 400 -
  // 200 = 300 and 50 + 300 - 105 = 245. The odd sizes drop their halves: 400 - 200 = 200 and 300 -
  // 105 = 195. A negative result is kept, not clamped to the screen.
  for (const Case &c : cases) {
    FramelessWindow main;
    main.setGeometry(c.main);
    FramelessWindow dlg;
    dlg.resize(c.own);
    dlg.centreOver(&main);
    EXPECT_EQ(dlg.pos(), c.expected);
  }
  FramelessWindow dlg;
  dlg.move(7, 9);
  dlg.centreOver(nullptr);
  EXPECT_EQ(dlg.pos(), QPoint(7, 9));
}

TEST(FramelessWindow, MainWindowPointerClearsWhenTheWindowGoes) {
  {
    auto main = std::make_unique<QWidget>();
    FramelessWindow::setMainWindow(main.get());
    EXPECT_EQ(FramelessWindow::mainWindow(), main.get());
  }
  EXPECT_EQ(FramelessWindow::mainWindow(), nullptr);
}

TEST(FramelessWindow, ModalResultEndsShowModal) {
  FramelessWindow w;
  w.setBackground(picture(40, 30));
  // Queued before showModal because nothing after that call runs until the loop has ended.
  QTimer::singleShot(0, &w, [&] {
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.inModalLoop());
    EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
    w.setModalResult(2);
  });
  EXPECT_EQ(w.showModal(), 2);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.inModalLoop());
  EXPECT_EQ(w.windowModality(), Qt::NonModal);

  // The next showing starts without a result; closing leaves it at 0.
  QTimer::singleShot(0, &w, [&] {
    EXPECT_EQ(w.modalResult(), 0);
    w.close();
  });
  EXPECT_EQ(w.showModal(), 0);
  EXPECT_FALSE(w.isVisible());
}

TEST(FramelessWindow, CloseHandlersOfSubclassesDecideTheResult) {
  RefusingWindow w;
  QTimer::singleShot(0, &w, [&] { w.close(); });
  EXPECT_EQ(w.showModal(), 1);
  QTimer::singleShot(0, &w, [&] { w.setModalResult(2); });
  EXPECT_EQ(w.showModal(), 2);
}

TEST(FramelessWindow, ModalLoopEndsWhenTheWindowIsDestroyed) {
  auto *w = new FramelessWindow;
  // No context object is given here, and the window is deleted while its own loop is running.
  // After showModal returns, w dangles and must not be used.
  QTimer::singleShot(0, [w] { delete w; });
  EXPECT_EQ(w->showModal(), 0);
}

TEST(FramelessWindow, DraggedByEveryButtonButTheRightOne) {
  FramelessWindow w;
  w.setBackground(picture(200, 100));
  w.move(50, 60);
  w.show();
  EXPECT_EQ(drag(w, Qt::RightButton, {10, 10}, {30, 20}), QPoint(0, 0));
  EXPECT_FALSE(w.isDragging());
  EXPECT_EQ(drag(w, Qt::LeftButton, {10, 10}, {30, 20}), QPoint(30, 20));
  EXPECT_FALSE(w.isDragging()); // released
  EXPECT_EQ(drag(w, Qt::MiddleButton, {10, 10}, {-5, 7}), QPoint(-5, 7));

  w.setDragBand(20);
  // A band of 20 covers rows 0 to 19, so a press at y = 30 moves nothing while one at y = 19, the
  // last row, still drags.
  EXPECT_EQ(drag(w, Qt::LeftButton, {10, 30}, {30, 20}), QPoint(0, 0));
  EXPECT_EQ(drag(w, Qt::LeftButton, {10, 19}, {30, 20}), QPoint(30, 20));
  w.hide();
}
