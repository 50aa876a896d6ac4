/*
 * Drives the scroll bar with flat-coloured pictures and synthetic mouse events, then reads back
 * its position, thumb geometry, reports and drawn image. From top to bottom the bar is an upper
 * arrow, a track with the thumb in it, and a lower arrow; the pictures give their sizes.
 * ShowHeight and MaxHeight set both the thumb's height and the range, which is their difference.
 * Position maps to the thumb's top over the free track, the part of the track the thumb leaves
 * uncovered. Auto-repeat is stepped by hand, so no test waits for a timer.
 */
#include "controls/SkinScrollBar.h"

#include "platform/Art.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

#include <vector>

namespace {
// A strip of four w x h frames, frame n filled with grey 10 * (n + 1) + tone.
QImage flatStrip(int w, int h, int tone) {
  QImage img(w * 4, h, QImage::Format_ARGB32_Premultiplied);
  for (int n = 0; n < 4; ++n) {
    QPainter p(&img);
    // Frame 0 has the tone itself: tone 100 gives 100, 110, 120 and 130.
    p.fillRect(n * w, 0, w, h, QColor(tone + 10 * n, tone + 10 * n, tone + 10 * n));
  }
  return img;
}

// A bar of the given extents: arrows 17 high, track `track` high, width 17.
struct Bar {
  QWidget form;
  // Owned by form as its child, so it is not deleted here.
  TKroScrollBar *bar = new TKroScrollBar(&form);
  std::vector<int> changes;
  explicit Bar(int track = 436) {
    bar->setPicture_Button1(flatStrip(17, 17, 100));
    bar->setPicture_Button2(flatStrip(17, 17, 140));
    bar->setPicture_Space(flatStrip(17, track, 20));
    bar->setPicture_Bar(flatStrip(17, 25, 180));
    // Keeps a copy of the reported value; pos is a reference through which a handler can change
    // the position.
    bar->OnChanged = [this](QObject *, int &pos) { changes.push_back(pos); };
  }
  void send(QEvent::Type type, int y, Qt::MouseButtons held = Qt::LeftButton) {
    // x stays at 8, the middle of the 17 pixel width. Moves carry the left button as held unless
    // told otherwise, even where a test only hovers, so a drag must depend on a press the bar has
    // seen.
    const QPointF at(8, y);
    QMouseEvent e(type, at, bar->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &e);
  }
  void press(int y) { send(QEvent::MouseButtonPress, y); }
  void move(int y) { send(QEvent::MouseMove, y); }
  // The released button is no longer among the held ones.
  void release(int y) { send(QEvent::MouseButtonRelease, y, Qt::NoButton); }
};
} // namespace

TEST(SkinScrollBar, DefaultsAndPictures) {
  QWidget form;
  TKroScrollBar bare(&form);
  EXPECT_EQ(bare.objectName(), "TKroScrollBar");
  EXPECT_EQ(bare.size(), QSize(105, 105));
  EXPECT_EQ(bare.Position(), 0);
  EXPECT_EQ(bare.ShowHeight(), 100);
  EXPECT_EQ(bare.MaxHeight(), 150);
  EXPECT_EQ(bare.MOVE(), 10);
  EXPECT_FALSE(bare.Ani());

  Bar b;
  EXPECT_EQ(b.bar->width(), 17);
  EXPECT_EQ(b.bar->BH1(), 17);
  EXPECT_EQ(b.bar->BSPACH(), 436);
  // 17 + 436 + 17.
  EXPECT_EQ(b.bar->height(), 470);
  EXPECT_EQ(b.bar->thumbPicture().width(), 4 * 17);
}

TEST(SkinScrollBar, ThumbHeightFromExtents) {
  struct Case {
    int show, max, thumb;
  };
  const Case cases[] = {
      {100, 1000, 44},   // Round(436 * 0.1)
      {100, 100000, 20}, // the minimum
      {100, 200, 218},   // half the track
      {300, 600, 218},   // same ratio
      {5, 872, 20},      // 2.5 rounds to the minimum anyway
      {400, 800, 218},
  };
  for (const Case &c : cases) {
    Bar b;
    // The content height goes first: a view height above it is ignored, so 300 would be lost
    // against the default 150.
    b.bar->setMaxHeight(c.max);
    b.bar->setShowHeight(c.show);
    EXPECT_EQ(b.bar->BARH(), c.thumb) << c.show << "/" << c.max;
    EXPECT_EQ(b.bar->thumbPicture().height(), c.thumb);
    EXPECT_EQ(b.bar->SETbar(), c.thumb);
  }
}

TEST(SkinScrollBar, ThumbIsBuiltFromCapsMiddleAndGrip) {
  Bar b;
  QImage src(4 * 17, 25, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 25; ++y) {
    const int tone = y < 5 ? 10 : y < 10 ? 60 : y < 15 ? 120 : 200; // top, bottom, middle, grip
    // The row picks the tone and the frame number is added to red, so a pixel shows both which
    // part and which frame it came from.
    for (int x = 0; x < 4 * 17; ++x)
      src.setPixel(x, y, qRgb(tone + x / 17, tone, tone));
  }
  b.bar->setMaxHeight(1000);
  b.bar->setPicture_Bar(src);
  const QImage &t = b.bar->thumbPicture();
  const int h = t.height();
  ASSERT_EQ(h, 44);
  // At height 44 the top cap fills rows 0 to 4, the bottom cap rows 39 to 43, and the ten grip
  // rows are centred at 17 to 26. The middle fills the gaps, sampled at rows 8 and 28.
  for (int n = 0; n < 4; ++n) {
    const int x = n * 17 + 8;
    EXPECT_EQ(qRed(t.pixel(x, 0)), 10 + n);
    EXPECT_EQ(qRed(t.pixel(x, 4)), 10 + n);
    EXPECT_EQ(qRed(t.pixel(x, 8)), 120 + n);
    EXPECT_EQ(qRed(t.pixel(x, h / 2 - 5)), 200 + n);
    EXPECT_EQ(qRed(t.pixel(x, h / 2 + 4)), 200 + n);
    EXPECT_EQ(qRed(t.pixel(x, h / 2 + 6)), 120 + n);
    EXPECT_EQ(qRed(t.pixel(x, h - 5)), 60 + n);
    EXPECT_EQ(qRed(t.pixel(x, h - 1)), 60 + n);
  }
}

TEST(SkinScrollBar, PositionWritesClampMoveTheThumbAndReport) {
  struct Case {
    int write, position, top;
    bool reported;
  };
  // Show 100 of 1000: range 900, free track 436 - 44 = 392.
  const Case cases[] = {
      {0, 0, 0, false},       {-5, 0, 0, false}, {450, 450, 196, true}, {900, 900, 392, true},
      {5000, 900, 392, true}, {1, 1, 0, true},   {2, 2, 1, true},
  };
  for (const Case &c : cases) {
    // A new bar for each case, since a report depends on the position before the write: -5 is cut
    // to 0, which is no change.
    Bar b;
    b.bar->setMaxHeight(1000);
    b.bar->setPosition(c.write);
    EXPECT_EQ(b.bar->Position(), c.position) << c.write;
    // The top is position * 392 / 900, rounded: 450 gives 196, 1 gives 0.44 and so 0, 2 gives 0.87
    // and so 1.
    EXPECT_EQ(b.bar->thumbTop(), c.top) << c.write;
    EXPECT_EQ(b.changes.size(), c.reported ? 1u : 0u) << c.write;
    EXPECT_EQ(b.bar->value(), c.position);
  }
}

TEST(SkinScrollBar, SameValueAndEqualExtentsRaiseNothing) {
  Bar b;
  b.bar->setMaxHeight(1000);
  b.bar->setPosition(300);
  b.changes.clear();
  b.bar->setPosition(300);
  EXPECT_TRUE(b.changes.empty());

  // Equal extents hide the bar; positions then change nothing.
  b.bar->setShowHeight(1000);
  // isHidden is used because the form is never shown, so isVisible would be false in any case.
  EXPECT_TRUE(b.bar->isHidden());
  EXPECT_EQ(b.bar->Position(), 0);
  b.changes.clear();
  b.bar->setPosition(50);
  EXPECT_EQ(b.bar->Position(), 0);
  EXPECT_TRUE(b.changes.empty());

  // Content grows again: visible, still at the top.
  b.bar->setMaxHeight(2000);
  EXPECT_FALSE(b.bar->isHidden());
  // 436 * 1000 / 2000.
  EXPECT_EQ(b.bar->BARH(), 218);
}

TEST(SkinScrollBar, ExtentWritesKeepTheInvariants) {
  Bar b;
  b.bar->setMaxHeight(1000);
  b.bar->setPosition(900);
  b.bar->setShowHeight(2000); // above the content: ignored
  EXPECT_EQ(b.bar->ShowHeight(), 100);
  b.bar->setMaxHeight(50); // below the view: ignored
  EXPECT_EQ(b.bar->MaxHeight(), 1000);
  b.bar->setShowHeight(500); // range shrinks to 500: position cut
  EXPECT_EQ(b.bar->Position(), 500);
  // The thumb is now 436 * 500 / 1000 = 218 high, and at the end of the range it rests against the
  // bottom of the track.
  EXPECT_EQ(b.bar->thumbTop(), 436 - 218);
  EXPECT_EQ(b.bar->maximum(), 500);
}

TEST(SkinScrollBar, HandlerMayChangeThePosition) {
  Bar b;
  b.bar->setMaxHeight(1000);
  b.bar->OnChanged = [](QObject *, int &pos) { pos = 10; };
  b.bar->setPosition(450);
  EXPECT_EQ(b.bar->Position(), 10);
  // 450 * 392 / 900, from the value before the handler replaced it.
  EXPECT_EQ(b.bar->thumbTop(), 196); // the thumb is not moved to match
}

TEST(SkinScrollBar, ClicksOnArrowsAndTrack) {
  struct Case {
    int start, y, after;
  };
  // Show 100 of 1000, MOVE 10; thumb at FBH + FTOP.
  const Case cases[] = {
      {450, 5, 440},
      {5, 5, 0},
      {10, 17, 0}, // upper arrow
      {450, 460, 460},
      {890, 460, 900},
      {895, 465, 900}, // lower arrow
      {450, 30, 430},
      {30, 25, 10}, // track above the thumb
      {0, 300, 20},
      {895, 200, 875},           // track below / above
      {450, 17 + 196 + 10, 450}, // on the thumb
  };
  for (const Case &c : cases) {
    Bar b;
    b.bar->setMaxHeight(1000);
    // Also places the thumb, which decides the side a track click falls on. Start 30 gives top 13,
    // so the thumb begins at y 30 and a press at 25 is above it. An arrow moves by 10, the track
    // by 20.
    b.bar->setPosition(c.start);
    b.press(c.y);
    EXPECT_EQ(b.bar->Position(), c.after) << c.start << " @" << c.y;
    // Held even when the press lands on the thumb and moves nothing.
    EXPECT_TRUE(b.bar->held());
    b.release(c.y);
    EXPECT_FALSE(b.bar->held());
    EXPECT_FALSE(b.bar->autoRepeatActive());
  }
}

TEST(SkinScrollBar, HeldTrackRepeatsFromTheEleventhTickUntilTheThumbCoversTheMouse) {
  Bar b;
  b.bar->setMaxHeight(1000);
  const int y = 17 + 100; // below the thumb (0..44)
  b.press(y);
  EXPECT_EQ(b.bar->Position(), 20);
  ASSERT_TRUE(b.bar->autoRepeatActive());
  // The first ten ticks are only a delay; the press itself has already made one step.
  for (int i = 0; i < 10; ++i)
    b.bar->autoRepeatStep();
  EXPECT_EQ(b.bar->Position(), 20);
  b.bar->autoRepeatStep();
  EXPECT_EQ(b.bar->Position(), 40);
  // Far more ticks than needed. At position 120 the top is 52 and the thumb ends at y 113, short
  // of 117; at 140 the top is 61 and it spans 78 to 122, so it stops there.
  for (int i = 0; i < 100; ++i)
    b.bar->autoRepeatStep();
  // Stops once the thumb lies under the mouse.
  const int top = b.bar->thumbTop();
  EXPECT_LE(17 + top, y);
  EXPECT_GE(17 + top + b.bar->BARH(), y);
  EXPECT_LT(b.bar->Position(), 900);
  b.release(y);
  EXPECT_EQ(b.bar->autoRepeatTicks(), 0);
  EXPECT_FALSE(b.bar->autoRepeatActive());
}

TEST(SkinScrollBar, DraggingTheThumb) {
  Bar b;
  b.bar->setMaxHeight(1000);
  b.press(17 + 10);
  // The grab point 10 pixels into the thumb is kept, so the thumb moves by 196, and 196 * 900 /
  // 392 gives 450.
  b.move(17 + 10 + 196); // half the free track
  EXPECT_EQ(b.bar->thumbTop(), 196);
  EXPECT_EQ(b.bar->Position(), 450);
  b.move(2000); // past the bottom
  EXPECT_EQ(b.bar->thumbTop(), 392);
  EXPECT_EQ(b.bar->Position(), 900);
  b.move(-500); // past the top
  EXPECT_EQ(b.bar->thumbTop(), 0);
  EXPECT_EQ(b.bar->Position(), 0);
  const size_t reported = b.changes.size();
  b.move(-600); // no change still reports
  // Unlike setPosition, which stays silent when the value is the same.
  EXPECT_EQ(b.changes.size(), reported + 1);
  b.release(-600);
  b.move(300); // not held: no drag
  EXPECT_EQ(b.bar->Position(), 0);
}

TEST(SkinScrollBar, FramesShown) {
  Bar b;
  b.bar->setMaxHeight(1000);
  // Red minus the part's tone is ten times the frame: 0 at rest, 1 hovered, 2 pressed, 3 disabled.
  auto red = [&](int y) { return qRed(b.bar->shownImage().pixel(8, y)); };
  EXPECT_EQ(red(5), 100);       // upper arrow, frame 0
  EXPECT_EQ(red(17 + 20), 180); // thumb
  EXPECT_EQ(red(17 + 200), 20); // track
  EXPECT_EQ(red(465), 140);     // lower arrow
  b.move(5);                    // hover the upper arrow
  EXPECT_EQ(red(5), 110);
  EXPECT_EQ(red(465), 140);
  b.move(17 + 200); // hover the track
  EXPECT_EQ(red(17 + 200), 30);
  // Hovering the track leaves the thumb at rest.
  EXPECT_EQ(red(17 + 20), 180);
  b.press(17 + 20); // thumb pressed
  EXPECT_EQ(red(17 + 20), 200);
  b.release(17 + 20); // released over the bar: hover frames throughout
  EXPECT_EQ(red(5), 110);
  EXPECT_EQ(red(465), 150);
  b.bar->setEnabled(false);
  EXPECT_EQ(red(5), 130);
  EXPECT_EQ(red(17 + 20), 210);
  b.press(465); // disabled: nothing changes
  // An enabled bar would have gone to 10 on this arrow press.
  EXPECT_EQ(b.bar->Position(), 0);
  b.release(465);
}

TEST(SkinScrollBar, SliderInterfaceAndShippedPictures) {
  Bar b;
  b.bar->setMaxHeight(1000);
  b.bar->setValue(300); // keyboard, wheel and accessibility writes
  EXPECT_EQ(b.bar->Position(), 300);
  EXPECT_EQ(b.changes.size(), 1u);
  QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(b.bar);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->role(), QAccessible::ScrollBar);

  for (const char *name : {"scroll_up", "scroll_down", "scroll_space", "scroll_bar"}) {
    const QImage img = Art::image(name);
    ASSERT_FALSE(img.isNull()) << name;
    EXPECT_EQ(img.width(), 4 * 17) << name;
  }
  // The same 25 rows the thumb is built from: three parts of 5 and a grip of 10.
  EXPECT_EQ(Art::image("scroll_bar").height(), 25);
}

TEST(SkinScrollBar, AccessibleValue) {
  Bar b;
  b.bar->setMaxHeight(1000);
  QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(b.bar);
  ASSERT_NE(acc, nullptr);
  QAccessibleValueInterface *v = acc->valueInterface();
  ASSERT_NE(v, nullptr);
  // The range, 1000 - 100, and not the content height.
  EXPECT_EQ(v->maximumValue().toInt(), 900);
  v->setCurrentValue(123);
  EXPECT_EQ(b.bar->Position(), 123);
  EXPECT_EQ(v->currentValue().toInt(), 123);
  b.bar->setToolTip(QStringLiteral("Scroll the list"));
  // The tool tip serves as the accessible name.
  EXPECT_EQ(acc->text(QAccessible::Name), "Scroll the list");
}

TEST(SkinScrollBar, TrackShorterThanTheMinimumThumb) {
  Bar b(12);
  b.bar->setMaxHeight(1000);
  // The minimum holds even though the track is only 12 high, which leaves no free track.
  EXPECT_EQ(b.bar->BARH(), 20);
  b.bar->setPosition(500);
  // A written position is kept in full while the thumb stays at the top.
  EXPECT_EQ(b.bar->Position(), 500);
  EXPECT_EQ(b.bar->thumbTop(), 0);
  b.press(17 + 5);
  b.move(17 + 9);
  EXPECT_EQ(b.bar->thumbTop(), 0);
  // A drag works back from the thumb's top, which cannot leave 0 here, so the 500 is replaced by
  // 0.
  EXPECT_EQ(b.bar->Position(), 0);
  b.release(17 + 9);
}
