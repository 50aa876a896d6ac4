/*
 * Checks the blend arithmetic first and then the button that fades between the frames of its
 * picture strip. The strip holds four frames side by side: 0 at rest, 1 hovered, 2 pressed, 3
 * disabled. Entering or leaving starts a timer, each tick draws one blend of frames 0 and 1 and
 * moves the fade count by 10, and a press or disabling cuts the fade short. Most tests call
 * fadeStep directly instead of waiting for the timer, then read a pixel of the drawn image and
 * compare it with the frame colour or the expected blend.
 */
#include "controls/PictureButton.h"

#include "PictureStrips.h"
#include "WidgetInput.h"

#include <QAccessible>
#include <QTimer>
#include <gtest/gtest.h>

#include <random>

using namespace testsupport;

namespace {
// A button on an (unshown) form, with a 100 x 50 flat strip.
struct PictureButtonFixture : ::testing::Test {
  QWidget form;
  // The form is the parent and deletes the button, so the fixture never does.
  TKroButton *btn = new TKroButton(&form);
  void SetUp() override {
    btn->setPicture(flatStrip(100, 50));
    btn->shownImage(); // the form's first paint
  }
  // Forces the alpha byte to 255 so that pixels compare equal to the opaque frame colours. The
  // default point (1, 1) lies outside the caption, so it shows the background alone.
  QRgb shown(int x = 1, int y = 1) { return btn->shownImage().pixel(x, y) | 0xff000000; }
  // Steps the fade until its timer stops; the corner colour after every tick.
  std::vector<QRgb> runFade(int limit = 100) {
    std::vector<QRgb> seen;
    // A full fade takes 26 ticks; the limit keeps a fade that never stops from hanging the test.
    while (btn->fadeTimerActive() && int(seen.size()) < limit) {
      btn->fadeStep();
      seen.push_back(shown());
    }
    return seen;
  }
};
} // namespace

TEST(FadeTable, EveryEntryIsTheFlooredProductsLowByte) {
  for (int a = 0; a <= 255; ++a)
    for (int d = -255; d <= 255; ++d) {
      const int p = a * d;
      // Integer division in C++ rounds toward zero, so negative products need their own branch to
      // round down. For a = 1 and d = -190, p is -190, (190 + 255) / 256 is 1, and the result is
      // -1, whose low byte is 255. Plain p / 256 would give 0.
      const int floored = p >= 0 ? p / 256 : -((-p + 255) / 256);
      ASSERT_EQ(FadeTable::entry(a, d), uint8_t(floored & 0xff)) << a << " " << d;
    }
}

TEST(FadeTable, BlendMovesEachByteTowardTheTarget) {
  struct Case {
    int s, r, a;
  };
  QImage work(6, 1, QImage::Format_ARGB32), target(6, 1, QImage::Format_ARGB32);
  const Case cases[] = {{200, 10, 1},  {0, 255, 255},  {255, 0, 255},
                        {17, 17, 128}, {10, 250, 130}, {250, 3, 77}};
  for (int i = 0; i < 6; ++i) {
    const Case &c = cases[i];
    work.setPixel(i, 0, qRgba(c.s, c.s, c.s, 255));
    target.setPixel(i, 0, qRgba(c.r, c.r, c.r, 255));
  }
  // One level per call; check each pixel at its own level.
  for (int i = 0; i < 6; ++i) {
    // The blend writes into its first argument, so each level starts from a fresh copy of the
    // start pixels.
    QImage w = work.copy();
    FadeTable::blend(w, target, cases[i].a);
    const QRgb px = w.pixel(i, 0);
    const int want = expectBlend(cases[i].s, cases[i].r, cases[i].a);
    EXPECT_EQ(qRed(px), want) << i;
    EXPECT_EQ(qGreen(px), want) << i;
    EXPECT_EQ(qBlue(px), want) << i;
  }
  // Random pictures, every level: every channel lands on the formula.
  std::mt19937 rng(7);
  QImage a(9, 7, QImage::Format_ARGB32), b(9, 7, QImage::Format_ARGB32);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      // The fixed seed repeats the same sequence on every run. The order in which the arguments
      // are evaluated is up to the compiler, so channel values may be swapped between builds, but
      // the formula must hold either way.
      a.setPixel(x, y, qRgba(rng() & 255, rng() & 255, rng() & 255, 255));
      b.setPixel(x, y, qRgba(rng() & 255, rng() & 255, rng() & 255, 255));
    }
  // Steps of 15 reach both ends, 0 and 17 x 15 = 255.
  for (int level = 0; level <= 255; level += 15) {
    QImage w = a.copy();
    FadeTable::blend(w, b, level);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(w.pixel(x, y), expectBlendRgb(a.pixel(x, y), b.pixel(x, y), level) | 0xff000000)
            << level << " " << x << "," << y;
  }
}

TEST(PictureButton, CreatedAs105SquareWithDefaults) {
  QWidget form;
  TKroButton btn(&form);
  EXPECT_EQ(btn.size(), QSize(105, 105));
  EXPECT_FALSE(btn.Ani());
  EXPECT_EQ(btn.MYTextSize(), 18);
  EXPECT_EQ(btn.MYTextColor(), QColor(0, 0, 0));
  EXPECT_EQ(btn.fadeCount(), 0);
  EXPECT_FALSE(btn.fadingIn());
  EXPECT_FALSE(btn.fadingOut());
  EXPECT_FALSE(btn.fadeTimerActive());
  const QTimer *timer = btn.findChild<QTimer *>();
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->interval(), 10);
}

TEST_F(PictureButtonFixture, TimerTicksStepTheFadeAndTheScreenShowsIt) {
  form.resize(200, 100);
  form.show();
  // Lets the paints caused by showing the form finish before the counter is installed.
  QApplication::processEvents();
  // Painting draws no further paints.
  struct PaintCounter : QObject {
    int n = 0;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::Paint) ++n;
      // Returning false passes the event on, so the button still paints while being counted.
      return false;
    }
  } paints;
  btn->installEventFilter(&paints);
  btn->update();
  // One update may cause one paint. If painting asked for another paint, these rounds would keep
  // raising the count.
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents();
  EXPECT_LE(paints.n, 1);
  btn->removeEventFilter(&paints);
  EXPECT_EQ(btn->grab().toImage().pixel(1, 1) | 0xff000000, kFrame[0]);
  enter(*btn);
  QTimer *timer = btn->findChild<QTimer *>();
  ASSERT_NE(timer, nullptr);
  // Emits the timer's signal by hand, which tests the connection without waiting. The four ticks
  // draw levels 0, 10, 20 and 30, so the count stands at 40 while the screen still shows 30.
  for (int i = 0; i < 4; ++i)
    QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_EQ(btn->fadeCount(), 40);
  EXPECT_EQ(btn->grab().toImage().pixel(1, 1) | 0xff000000, expectBlendRgb(kFrame[0], kFrame[1], 30));
  btn->setAni(false);
  btn->setEnabled(false);
  EXPECT_EQ(btn->grab().toImage().pixel(1, 1) | 0xff000000, kFrame[3]);
  form.hide();
}

TEST(PictureButton, PictureSizesTheControlToOneFrame) {
  struct Case {
    int fw, h, spare;
    QSize size;
  };
  for (const Case &c :
       {Case{100, 50, 0, {100, 50}}, Case{100, 50, 2, {100, 50}}, Case{24, 24, 3, {24, 24}}}) {
    QWidget form;
    TKroButton btn(&form);
    btn.setPicture(flatStrip(c.fw, c.h, c.spare));
    // Spare columns do not widen a frame: four frames of 24 with 3 columns left over still size
    // the button to 24.
    EXPECT_EQ(btn.size(), c.size);
    EXPECT_TRUE(btn.Ani());
    // The spare columns of a strip whose width is not a multiple of four are never shown.
    btn.setEnabled(false);
    const QImage img = btn.shownImage();
    // The last column of frame 3 is where a wrong frame offset or width would let a spare column
    // show.
    EXPECT_EQ(img.pixel(c.size.width() - 1, 0) | 0xff000000, kFrame[3]);
  }
  // An empty picture changes neither size nor Ani.
  QWidget form;
  TKroButton btn(&form);
  // Setting a real picture turns Ani on, so it is turned off first to show that an empty one
  // leaves it alone.
  btn.setAni(false);
  btn.setPicture(QImage());
  EXPECT_EQ(btn.size(), QSize(105, 105));
  EXPECT_FALSE(btn.Ani());
}

TEST_F(PictureButtonFixture, RestingFrameFollowsEnabled) {
  EXPECT_EQ(shown(), kFrame[0]);
  btn->setEnabled(false);
  EXPECT_EQ(shown(), kFrame[3]);
  btn->setEnabled(true);
  EXPECT_EQ(shown(), kFrame[0]);
}

TEST_F(PictureButtonFixture, FadeInShowsLevels0To250AndEndsOnHover) {
  shown();
  enter(*btn);
  EXPECT_TRUE(btn->fadingIn());
  EXPECT_FALSE(btn->fadingOut());
  EXPECT_TRUE(btn->fadeTimerActive());
  EXPECT_EQ(shown(), kFrame[0]); // nothing drawn until the first tick
  const std::vector<QRgb> seen = runFade();
  // Ticks 0 to 24 draw levels 0 to 240 and leave the count at 250; the 26th draws the plain hover
  // frame and sets the count to 255.
  ASSERT_EQ(seen.size(), 26u);
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(seen[i], expectBlendRgb(kFrame[0], kFrame[1], 10 * i)) << i;
  EXPECT_EQ(seen[25], kFrame[1]);
  EXPECT_EQ(btn->fadeCount(), 255);
  EXPECT_FALSE(btn->fadingIn());
  EXPECT_FALSE(btn->fadingOut());
}

TEST_F(PictureButtonFixture, FadeOutFrom255ShowsLevelsDownTo5AndEndsOnNormal) {
  enter(*btn);
  runFade();
  leave(*btn);
  EXPECT_TRUE(btn->fadingOut());
  std::vector<QRgb> levels;
  std::vector<int> counts;
  while (btn->fadeTimerActive()) {
    btn->fadeStep();
    levels.push_back(shown());
    counts.push_back(btn->fadeCount());
  }
  ASSERT_EQ(levels.size(), 26u);
  // Each tick draws the current count and then lowers it by 10: tick 0 draws 255 and leaves 245,
  // tick 24 draws 15 and leaves 5. The 26th draws the resting frame and sets 0.
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(levels[i], expectBlendRgb(kFrame[0], kFrame[1], 255 - 10 * i)) << i;
    EXPECT_EQ(counts[i], 245 - 10 * i) << i;
  }
  EXPECT_EQ(levels[25], kFrame[0]);
  EXPECT_EQ(btn->fadeCount(), 0);
}

TEST_F(PictureButtonFixture, ReversalContinuesFromTheCurrentLevel) {
  enter(*btn);
  for (int i = 0; i < 5; ++i)
    btn->fadeStep();
  ASSERT_EQ(btn->fadeCount(), 50);
  leave(*btn);
  // Leaving turns the direction round but keeps the count. The last level drawn on the way in was
  // 40, and the next tick draws 50 and then lowers the count to 40.
  EXPECT_EQ(btn->fadeCount(), 50);
  btn->fadeStep();
  EXPECT_EQ(shown(), expectBlendRgb(kFrame[0], kFrame[1], 50));
  EXPECT_EQ(btn->fadeCount(), 40);
  const std::vector<QRgb> rest = runFade();
  ASSERT_EQ(rest.size(), 5u); // 40, 30, 20, 10, 0 and the end
  EXPECT_EQ(rest.back(), kFrame[0]);
  // And back in again from part-way out.
  enter(*btn);
  for (int i = 0; i < 3; ++i)
    btn->fadeStep();
  leave(*btn);
  btn->fadeStep();
  btn->fadeStep();
  enter(*btn);
  // Three ticks in from 0 give 30 and two ticks out give 10, so the fade in resumes at 10 instead
  // of starting over.
  EXPECT_EQ(btn->fadeCount(), 10);
  btn->fadeStep();
  EXPECT_EQ(shown(), expectBlendRgb(kFrame[0], kFrame[1], 10));
}

TEST(PictureButton, FadeOverATransparentFrameCrossFadesWhatIsSeen) {
  // Four frames of 10 columns. Only frame 1, columns 10 to 19, is given a colour; the others stay
  // transparent.
  QImage strip(40, 10, QImage::Format_ARGB32);
  strip.fill(Qt::transparent);
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x)
      strip.setPixel(x, y, qRgb(255, 0, 0));
  QWidget form;
  TKroButton btn(&form);
  btn.setPicture(strip);
  btn.shownImage();
  enter(btn);
  // The first tick draws level 0, so the 13th draws 12 x 10 = 120.
  for (int i = 0; i < 13; ++i)
    btn.fadeStep(); // last blend shown: level 120
  // ARGB32 stores colour apart from alpha, so red can be judged on its own however transparent the
  // pixel is.
  const QRgb px = btn.shownImage().convertToFormat(QImage::Format_ARGB32).pixel(5, 5);
  EXPECT_EQ(qAlpha(px), expectBlend(0, 255, 120));
  // A few levels are allowed for rounding when the colour is separated from its alpha.
  EXPECT_GE(qRed(px), 250); // red, half covered; not darkened toward black
  EXPECT_EQ(qGreen(px), 0);
}

TEST_F(PictureButtonFixture, DisabledShowsFrame3WithoutFadingButRaisesEvents) {
  Count entered(btn, &KroFadeButton::OnMouseEnter);
  Count left(btn, &KroFadeButton::OnMouseLeave);
  btn->setEnabled(false);
  enter(*btn);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_FALSE(btn->fadingIn());
  EXPECT_EQ(shown(), kFrame[3]);
  leave(*btn);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_EQ(shown(), kFrame[3]);
  // The enter and leave signals are raised even while the button is disabled; only the drawing
  // ignores them.
  EXPECT_EQ(entered.count(), 1);
  EXPECT_EQ(left.count(), 1);
}

TEST_F(PictureButtonFixture, DisablingMidFadeStopsIt) {
  enter(*btn);
  btn->fadeStep();
  btn->setEnabled(false);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_EQ(shown(), kFrame[3]);
}

TEST_F(PictureButtonFixture, WithoutAniFramesChangeAtOnce) {
  btn->setAni(false);
  Count entered(btn, &KroFadeButton::OnMouseEnter);
  enter(*btn);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_EQ(shown(), kFrame[1]);
  // With Ani off, leaving also switches straight back, with no ticks in between.
  leave(*btn);
  EXPECT_EQ(shown(), kFrame[0]);
  EXPECT_EQ(entered.count(), 1);
}

TEST_F(PictureButtonFixture, PressDuringFadeShowsPressedThenHoverThenFadesOutFrom255) {
  Count clicked(btn, &QAbstractButton::clicked);
  Count down(btn, &KroFadeButton::OnMouseDown);
  Count up(btn, &KroFadeButton::OnMouseUp);
  enter(*btn);
  for (int i = 0; i < 3; ++i)
    btn->fadeStep();
  press(*btn);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_FALSE(btn->fadingIn());
  // Only three ticks had run, yet the press jumps the count to 255. That lets the release show the
  // full hover frame and the later fade out start from the top.
  EXPECT_EQ(btn->fadeCount(), 255);
  EXPECT_EQ(shown(), kFrame[2]);
  release(*btn);
  EXPECT_EQ(shown(), kFrame[1]);
  EXPECT_EQ(btn->fadeCount(), 255);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(down.count(), 1);
  EXPECT_EQ(up.count(), 1);
  leave(*btn);
  btn->fadeStep();
  // The first tick of the fade out draws 255, not the level at which the press interrupted the
  // fade in.
  EXPECT_EQ(shown(), expectBlendRgb(kFrame[0], kFrame[1], 255));
  EXPECT_EQ(btn->fadeCount(), 245);
}

TEST_F(PictureButtonFixture, ClickOnlyWhenReleasedOverTheButton) {
  Count clicked(btn, &QAbstractButton::clicked);
  pressAndReleaseOutside(*btn);
  EXPECT_EQ(clicked.count(), 0);
  press(*btn);
  // (99, 49) is the last pixel of the 100 x 50 button, so a release anywhere inside still counts
  // as a click.
  release(*btn, {99, 49});
  EXPECT_EQ(clicked.count(), 1);
  // Other buttons raise the mouse events but draw nothing and click nothing.
  std::vector<Qt::MouseButton> downs;
  QObject::connect(btn, &KroFadeButton::OnMouseDown,
                   [&](Qt::MouseButton b, Qt::KeyboardModifiers, int, int) { downs.push_back(b); });
  // Brings the button back to the resting frame first, so that a pressed or hover frame drawn for
  // the right button would be noticed.
  leave(*btn);
  runFade();
  press(*btn, {2, 2}, Qt::RightButton);
  release(*btn, {2, 2}, Qt::RightButton);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0], Qt::RightButton);
  EXPECT_EQ(shown(), kFrame[0]);
  EXPECT_EQ(clicked.count(), 1);
}

TEST_F(PictureButtonFixture, CaptionStaysThroughTheFadeAndFollowsItsOffsets) {
  btn->setMYTextColor(QColor(255, 255, 255));
  btn->setMYText(QStringLiteral("OK"));
  // The caption falls in the middle area and must stay out of the corner, which shows the
  // background alone.
  const QRect middle(30, 10, 40, 30);
  const QRect corner(0, 0, 8, 8);
  EXPECT_GT(pixelsDiffering(btn->shownImage(), middle, kFrame[0]), 20);
  enter(*btn);
  int ticks = 0;
  while (btn->fadeTimerActive()) {
    btn->fadeStep();
    const QImage img = btn->shownImage();
    // The background changes with every tick, so each image is compared with its own corner pixel
    // and not with a fixed frame colour.
    const QRgb bg = img.pixel(1, 1);
    EXPECT_EQ(pixelsDiffering(img, corner, bg), 0) << ticks;
    EXPECT_GT(pixelsDiffering(img, middle, bg), 20) << ticks;
    ++ticks;
  }
  EXPECT_EQ(ticks, 26);
  EXPECT_GT(pixelsDiffering(btn->shownImage(), middle, kFrame[1]), 20);

  // Centred, then moved by the offsets.
  btn->setEnabled(false);
  const QRect centred = differingBox(btn->shownImage(), kFrame[3]);
  // The tolerance allows for glyph shapes, whose drawn box is rarely centred to the pixel.
  EXPECT_NEAR(centred.center().x(), 50, 3);
  EXPECT_NEAR(centred.center().y(), 25, 4);
  btn->setMYTextLeft_Space(10);
  btn->setMYTextTop_Space(-5);
  const QRect moved = differingBox(btn->shownImage(), kFrame[3]);
  // Shifting the moved box back by (-10, +5) must give exactly the first one, so the offsets move
  // the caption without resizing it.
  EXPECT_EQ(moved.translated(-10, 5), centred);
  // A larger size draws a larger caption.
  btn->setMYTextSize(30);
  EXPECT_GT(differingBox(btn->shownImage(), kFrame[3]).height(), centred.height());
}

TEST_F(PictureButtonFixture, CaptionColourAndFontAreTheCaptionProperties) {
  btn->setMYTextColor(QColor(255, 255, 0));
  btn->setMYText(QStringLiteral("W"));
  const QImage img = btn->shownImage();
  bool yellow = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      yellow |= (img.pixel(x, y) & 0xffffff) == 0xffff00;
  EXPECT_TRUE(yellow);
  const QFont f = btn->captionFont();
  EXPECT_EQ(f.family(), QStringLiteral("Arial"));
  EXPECT_TRUE(f.bold());
  EXPECT_EQ(f.pixelSize(), 18);
}

TEST_F(PictureButtonFixture, HiddenButtonDrawsNothingUntilShown) {
  btn->hide();
  btn->setEnabled(false);
  btn->Paint();
  // Even a direct Paint call leaves the old image while the button itself is hidden. Showing it
  // then draws the state set in the meantime, frame 3.
  EXPECT_EQ(shown(), kFrame[0]);
  btn->show();
  EXPECT_EQ(shown(), kFrame[3]);
}

TEST_F(PictureButtonFixture, CanvasIsTheStrip) {
  // With frames 100 wide, column 150 is column 50 of frame 1. Writing through Canvas must change
  // what Picture returns, so both refer to the same strip.
  btn->Canvas().setPixel(150, 10, qRgb(1, 2, 3)); // inside frame 1
  EXPECT_EQ(btn->Picture().pixel(150, 10), qRgb(1, 2, 3));
  QWidget form2;
  TKroButton empty(&form2);
  empty.resize(30, 20);
  // Asking for the canvas of a button without a picture creates a white one of the button's
  // current size. Unlike setPicture, this turns on no animation.
  QImage &canvas = empty.Canvas();
  EXPECT_EQ(canvas.size(), QSize(30, 20));
  EXPECT_EQ(canvas.pixel(5, 5), qRgb(255, 255, 255));
  EXPECT_EQ(empty.size(), QSize(30, 20));
  EXPECT_FALSE(empty.Ani());
}

TEST_F(PictureButtonFixture, AccessibleAsAButtonNamedByCaptionOrHint) {
  QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(btn);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->role(), QAccessible::Button);
  btn->setToolTip(QStringLiteral("閉じる"));
  // The name is taken from the first that is set: an explicit accessible name, then the caption,
  // then the tool tip. A later caption change must not replace an explicit name.
  EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("閉じる"));
  btn->setMYText(QStringLiteral("キャンセル"));
  EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("キャンセル"));
  btn->setAccessibleName(QStringLiteral("own name"));
  btn->setMYText(QStringLiteral("OK"));
  EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("own name"));
  ASSERT_NE(acc->actionInterface(), nullptr);
  EXPECT_TRUE(acc->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}
