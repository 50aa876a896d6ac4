/*
 * Drives a picture button with synthetic mouse, click and accessibility input and reads the
 * outcome back from the image it paints. The fixture builds a 100 x 40 button with fading switched
 * off; tests send events through the helpers, then compare one sampled pixel, the Down and checked
 * states and the clicks received. Frame 0 is the normal look, 1 hover, 2 down and 3 disabled.
 * Tests about fading switch it on themselves and advance it by hand, so the blends they expect do
 * not depend on timing.
 */
#include "controls/ToggleButton.h"

#include "PictureStrips.h"
#include "WidgetInput.h"

#include <QAccessible>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {
struct ToggleButtonFixture : ::testing::Test {
  QWidget form;
  // Owned by the form through Qt parenting, so nothing deletes it here. The form is declared first
  // because this initializer needs it alive.
  TKroButton_trun *btn = new TKroButton_trun(&form);
  void SetUp() override {
    btn->setPicture(flatStrip(100, 40));
    // With fading off a state change shows its plain frame at once; a test that wants blends turns
    // it on again.
    btn->setAni(false);
    btn->shownImage(); // the form's first paint
  }
  // Samples the bottom left corner, clear of the caption, so frame checks also hold with a text
  // set. Forcing the alpha byte makes the value comparable with the opaque frame colours.
  QRgb shown() { return btn->shownImage().pixel(1, 38) | 0xff000000; }
  // Whether any pixel shows the colour exactly (the caption's fully covered pixels).
  bool showsColour(QRgb c) {
    const QImage img = btn->shownImage();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xffffff) == (c & 0xffffff)) return true;
    return false;
  }
};
} // namespace

// The toggle belongs to the press, not the release, while the clicked signal comes with the
// release. A handler reading Down() therefore already gets the new state, which the recorded
// values prove.
TEST_F(ToggleButtonFixture, PressTogglesDownAndTheClickSeesTheNewState) {
  std::vector<bool> seenInClick;
  QObject::connect(btn, &QAbstractButton::clicked, [&] { seenInClick.push_back(btn->Down()); });
  struct Step {
    bool downAfter;
    QRgb afterPress, afterRelease;
  };
  // Down, then up again, then down: frame 2 while down, frame 1 (hover) after the press that releases it.
  for (const Step &s : {Step{true, kFrame[2], kFrame[2]}, Step{false, kFrame[1], kFrame[1]},
                        Step{true, kFrame[2], kFrame[2]}}) {
    press(*btn);
    EXPECT_EQ(btn->Down(), s.downAfter);
    EXPECT_EQ(btn->isChecked(), s.downAfter);
    EXPECT_EQ(shown(), s.afterPress);
    EXPECT_EQ(btn->fadeCount(), 255);
    release(*btn);
    EXPECT_EQ(btn->Down(), s.downAfter);
    EXPECT_EQ(shown(), s.afterRelease);
    if (btn->Down()) {
      EXPECT_EQ(btn->index(), 2);
    }
  }
  EXPECT_EQ(seenInClick, (std::vector<bool>{true, false, true}));
}

// A press toggles at once, so giving up the click by releasing outside has to put the old state
// back and emit nothing.
TEST_F(ToggleButtonFixture, ReleaseOutsideLeavesDownAsItWas) {
  int clicks = 0;
  QObject::connect(btn, &QAbstractButton::clicked, [&] { ++clicks; });
  struct Case {
    bool downBefore;
    QRgb afterRelease;
  };
  for (const Case &c : {Case{false, kFrame[1]}, Case{true, kFrame[2]}}) {
    btn->setDown(c.downBefore);
    press(*btn);
    EXPECT_EQ(btn->Down(), !c.downBefore); // shown toggled while held
    releaseOutside(*btn);
    EXPECT_EQ(btn->Down(), c.downBefore);
    EXPECT_EQ(btn->isChecked(), c.downBefore);
    // No leave event has arrived yet, so a button that is up still shows hover here; only the
    // leave below brings frame 0.
    EXPECT_EQ(btn->index(), c.downBefore ? 2 : 1);
    EXPECT_EQ(shown(), c.afterRelease);
    leave(*btn);
    EXPECT_EQ(shown(), c.downBefore ? kFrame[2] : kFrame[0]);
  }
  EXPECT_EQ(clicks, 0);
  // A release back over the button after wandering out is a click and keeps the toggle.
  btn->setDown(false);
  press(*btn);
  const QPoint out(300, 300);
  // A drag is a move with no changed button but the left one held. Without the held button in the
  // last argument but one, Qt's button would not treat it as part of the press.
  QMouseEvent away(QEvent::MouseMove, QPointF(out), btn->mapToGlobal(QPointF(out)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(btn, &away);
  QMouseEvent back(QEvent::MouseMove, QPointF(5, 5), btn->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(btn, &back);
  release(*btn, {5, 5});
  EXPECT_TRUE(btn->Down());
  EXPECT_EQ(clicks, 1);
}

// With the down type set, input still emits clicks but Down moves only through setDown. Hover,
// press and fading leave the picture alone as well, hence the one rest colour for the whole round.
TEST_F(ToggleButtonFixture, DownTypeNeverChangesByItselfButStillClicks) {
  int clicks = 0;
  QObject::connect(btn, &QAbstractButton::clicked, [&] { ++clicks; });
  btn->setIsDownType(true);
  btn->setAni(true);
  for (bool down : {false, true}) {
    btn->setDown(down);
    const QRgb rest = down ? kFrame[2] : kFrame[0];
    enter(*btn);
    EXPECT_FALSE(btn->fadeTimerActive());
    EXPECT_EQ(shown(), rest);
    press(*btn);
    EXPECT_EQ(shown(), rest);
    release(*btn);
    EXPECT_EQ(btn->Down(), down);
    EXPECT_EQ(shown(), rest);
    btn->click(); // keyboard or accessibility
    EXPECT_EQ(btn->Down(), down);
    leave(*btn);
    EXPECT_EQ(shown(), rest);
  }
  // Two rounds, each with one mouse click and one click() call.
  EXPECT_EQ(clicks, 4);
}

// Down and the checked state are one value reachable by two setters, and a write through either
// one repaints.
TEST_F(ToggleButtonFixture, DownWriteDrivesTheFrame) {
  enter(*btn);
  EXPECT_EQ(shown(), kFrame[1]);
  btn->setDown(true);
  EXPECT_EQ(shown(), kFrame[2]);
  EXPECT_TRUE(btn->isChecked());
  // Cleared while the mouse is over it: the normal frame until the mouse goes out and comes back.
  btn->setDown(false);
  EXPECT_EQ(shown(), kFrame[0]);
  EXPECT_FALSE(btn->isChecked());
  leave(*btn);
  EXPECT_EQ(shown(), kFrame[0]);
  enter(*btn);
  EXPECT_EQ(shown(), kFrame[1]);
  // Setting the checked state through the button interface is a Down write.
  btn->setChecked(true);
  EXPECT_TRUE(btn->Down());
  EXPECT_EQ(shown(), kFrame[2]);
}

TEST_F(ToggleButtonFixture, DownButtonShowsFrame2AndDoesNotFade) {
  btn->setAni(true);
  btn->setDown(true);
  enter(*btn);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_EQ(shown(), kFrame[2]);
  leave(*btn);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_EQ(shown(), kFrame[2]);
  enter(*btn);
  // Each press flips Down even without a release between: true, false, true. The final release
  // adds no flip.
  press(*btn); // releases it
  press(*btn); // (a second press without release: down again)
  release(*btn);
  EXPECT_TRUE(btn->Down());
  EXPECT_EQ(shown(), kFrame[2]);
}

// Being disabled outranks Down in the choice of frame, but Down is kept and shows again once the
// button is enabled.
TEST_F(ToggleButtonFixture, DisabledShowsFrame3WhateverDown) {
  int entered = 0;
  QObject::connect(btn, &KroFadeButton::OnMouseEnter, [&] { ++entered; });
  btn->setAni(true);
  for (bool down : {false, true}) {
    btn->setDown(down);
    btn->setEnabled(false);
    EXPECT_EQ(shown(), kFrame[3]);
    enter(*btn);
    EXPECT_FALSE(btn->fadeTimerActive());
    EXPECT_EQ(shown(), kFrame[3]);
    leave(*btn);
    EXPECT_EQ(shown(), kFrame[3]);
    btn->setEnabled(true);
    EXPECT_EQ(shown(), down ? kFrame[2] : kFrame[0]);
  }
  // The enter signal is still emitted while disabled, once in each round; only the picture ignores
  // the mouse.
  EXPECT_EQ(entered, 2);
}

TEST_F(ToggleButtonFixture, FadesBetweenNormalAndHoverWhileUp) {
  btn->setAni(true);
  enter(*btn);
  EXPECT_TRUE(btn->fadingIn());
  std::vector<QRgb> seen;
  while (btn->fadeTimerActive()) {
    btn->fadeStep();
    seen.push_back(shown());
  }
  // The first 25 steps blend at 0, 10, up to 240, and step 26 shows the full hover frame and stops
  // the timer, which ends the loop. An assertion, because the loop below indexes the vector.
  ASSERT_EQ(seen.size(), 26u);
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(seen[i], expectBlendRgb(kFrame[0], kFrame[1], 10 * i)) << i;
  EXPECT_EQ(seen.back(), kFrame[1]);
  leave(*btn);
  EXPECT_TRUE(btn->fadingOut());
  // The way out starts at 255, so its first step still looks like full hover.
  btn->fadeStep();
  EXPECT_EQ(shown(), expectBlendRgb(kFrame[0], kFrame[1], 255));
  // A press ends the fade.
  press(*btn);
  EXPECT_FALSE(btn->fadeTimerActive());
  EXPECT_EQ(shown(), kFrame[2]);
}

TEST_F(ToggleButtonFixture, CaptionWhiteWhenHotGreyAtRest) {
  const QRgb white = qRgb(255, 255, 255), grey = qRgb(0xc8, 0xc8, 0xc8);
  btn->setMYText(QStringLiteral("MP4"));
  EXPECT_TRUE(showsColour(grey));
  EXPECT_FALSE(showsColour(white));
  enter(*btn);
  EXPECT_TRUE(showsColour(white));
  leave(*btn);
  EXPECT_TRUE(showsColour(grey));
  EXPECT_FALSE(showsColour(white));
  press(*btn);
  EXPECT_TRUE(showsColour(white));
  release(*btn);
  EXPECT_TRUE(showsColour(white));
  // A direct Paint() returns the caption to its rest colour although the button is down and no
  // leave came.
  btn->Paint();
  EXPECT_FALSE(showsColour(white));
  // Fade frames carry the caption in the fade's colour.
  btn->setDown(false);
  btn->setAni(true);
  enter(*btn);
  // One step is enough: the caption takes its target colour at the start of a fade instead of
  // blending along.
  btn->fadeStep();
  EXPECT_TRUE(showsColour(white));
  leave(*btn);
  btn->fadeStep();
  EXPECT_TRUE(showsColour(grey));
  EXPECT_FALSE(showsColour(white));

  // Placed 20 pixels left of centre, its top at y = 9.
  btn->setEnabled(false);
  // Disabled, the background is the single colour of frame 3, so the box of differing pixels is
  // the caption itself.
  const QRect box = differingBox(btn->shownImage(), kFrame[3]);
  EXPECT_NEAR(box.center().x(), 100 / 2 - 20, 3);
  // The ink starts somewhat below the top of the text line, hence a range from 9 to 17.
  EXPECT_GE(box.top(), 9);
  EXPECT_LE(box.top(), 9 + 8);
  const QFont f = TKroButton_trun::captionFont();
  EXPECT_EQ(f.family(), QStringLiteral("MS Sans Serif"));
  EXPECT_TRUE(f.bold());
  EXPECT_EQ(f.pixelSize(), 18);
}

TEST_F(ToggleButtonFixture, AccessibleCheckBoxOrButtonWithDownAsChecked) {
  btn->setMYText(QStringLiteral("高画質"));
  // The same interface object is kept throughout, so role and state must be worked out at each
  // query, not stored when it is created.
  QAccessibleInterface *acc = QAccessible::queryAccessibleInterface(btn);
  ASSERT_NE(acc, nullptr);
  EXPECT_EQ(acc->role(), QAccessible::CheckBox);
  EXPECT_EQ(acc->text(QAccessible::Name), QStringLiteral("高画質"));
  EXPECT_TRUE(acc->state().checkable);
  EXPECT_FALSE(acc->state().checked);
  ASSERT_NE(acc->actionInterface(), nullptr);
  acc->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(btn->Down());
  EXPECT_TRUE(acc->state().checked);
  EXPECT_EQ(shown(), kFrame[2]);
  acc->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(btn->Down());

  btn->setIsDownType(true);
  EXPECT_EQ(acc->role(), QAccessible::Button);
  btn->setDown(true);
  EXPECT_TRUE(acc->state().checked);
  // A press action on the down type is still only a click, so Down stays true.
  acc->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(btn->Down());
  // Disabled buttons do nothing from outside.
  btn->setIsDownType(false);
  btn->setEnabled(false);
  acc->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_TRUE(btn->Down());
}
