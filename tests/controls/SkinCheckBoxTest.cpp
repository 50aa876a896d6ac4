/*
 * Checks which of the strip's four frames the check box draws for its state, and that the caption
 * takes clicks as the box does. A strip of flat colours replaces the default picture, so one
 * rendered pixel tells which frame was drawn.
 */
#include "controls/SkinCheckBox.h"

#include "PictureStrips.h"
#include "WidgetInput.h"

#include <gtest/gtest.h>

namespace {
using testsupport::click;
using testsupport::kFrame;

QImage flatStrip() { return testsupport::flatStrip(10, 10); }

// Column 5 is the middle of the 10 pixel wide frame at the left edge, clear of the caption.
QRgb boxPixel(SkinCheckBox &box) {
  QImage shot(box.size(), QImage::Format_RGB32);
  shot.fill(Qt::white);
  box.render(&shot);
  return shot.pixel(5, box.height() / 2);
}
} // namespace

TEST(SkinCheckBox, DrawsTheFrameOfItsState) {
  SkinCheckBox box(QStringLiteral("label"));
  box.setPicture(flatStrip());
  box.resize(120, 20);
  struct Case {
    bool enabled, checked;
    int frame;
  };
  // Disabled wins over checked: both disabled cases give frame 3.
  for (const Case &c :
       {Case{true, false, 0}, Case{true, true, 2}, Case{false, false, 3}, Case{false, true, 3}}) {
    box.setEnabled(c.enabled);
    box.setChecked(c.checked);
    EXPECT_EQ(box.shownFrame(), c.frame) << c.enabled << c.checked;
    EXPECT_EQ(boxPixel(box), kFrame[c.frame]) << c.enabled << c.checked;
  }
}

TEST(SkinCheckBox, ClickAnywhereOnItTogglesAndAccessibleTextIsTheCaption) {
  SkinCheckBox box(QStringLiteral("delete it"));
  box.setPicture(flatStrip());
  box.resize(200, 20);
  box.setChecked(true);
  click(box, QPoint(150, 10)); // on the caption, far from the box
  EXPECT_FALSE(box.isChecked());
  click(box, QPoint(3, 3));
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(box.text(), QStringLiteral("delete it"));
  // The 10 is the frame's width; the hint must leave room for it and the caption.
  EXPECT_GE(box.sizeHint().width(), 10 + box.fontMetrics().horizontalAdvance(box.text()));
}

TEST(SkinCheckBox, DefaultStripHasFourFrames) {
  SkinCheckBox box;
  ASSERT_FALSE(box.picture().isNull());
  EXPECT_EQ(box.picture().width() % 4, 0);
  // Without a caption the hint is exactly one frame wide.
  EXPECT_EQ(box.sizeHint().width(), box.picture().width() / 4);
}
