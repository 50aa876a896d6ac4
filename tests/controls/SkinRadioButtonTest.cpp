/*
 * Checks the frame a radio button draws for its state, the mark that remains when it is chosen but
 * disabled, and the exclusive choice between two buttons of one parent. Flat frame colours let
 * single pixels decide.
 */
#include "controls/SkinRadioButton.h"

#include "PictureStrips.h"
#include "WidgetInput.h"

#include <gtest/gtest.h>

namespace {
using testsupport::click;
using testsupport::kFrame;

QImage flatStrip() { return testsupport::flatStrip(10, 10); }

QImage shot(QWidget &w) {
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  w.render(&img);
  return img;
}
} // namespace

TEST(SkinRadioButton, DrawsTheFrameOfItsStateAndKeepsADotWhenChosenAndDisabled) {
  QWidget parent;
  SkinRadioButton r(QStringLiteral("mode"), &parent);
  r.setPicture(flatStrip());
  r.resize(120, 20);
  struct Case {
    bool enabled, checked;
    int frame;
  };
  for (const Case &c :
       {Case{true, false, 0}, Case{true, true, 2}, Case{false, false, 3}, Case{false, true, 3}}) {
    SCOPED_TRACE(testing::Message() << c.enabled << c.checked);
    r.setEnabled(c.enabled);
    r.setChecked(c.checked);
    EXPECT_EQ(r.shownFrame(), c.frame);
    const QImage img = shot(r);
    EXPECT_EQ(img.pixel(1, 10), kFrame[c.frame]); // the frame's edge
    // A chosen disabled button still shows that it is chosen.
    EXPECT_EQ(img.pixel(5, 10) != kFrame[c.frame], !c.enabled && c.checked);
  }
}

TEST(SkinRadioButton, ClickOnTheCaptionChoosesItAndFreesItsSibling) {
  QWidget parent;
  SkinRadioButton a(QStringLiteral("one"), &parent), b(QStringLiteral("two"), &parent);
  for (SkinRadioButton *r : {&a, &b}) {
    r->setPicture(flatStrip());
    r->resize(200, 20);
  }
  // Chosen first, so that the click on b has something to free.
  a.setChecked(true);
  click(b, QPoint(150, 10));
  EXPECT_TRUE(b.isChecked());
  EXPECT_FALSE(a.isChecked());
  EXPECT_GE(b.sizeHint().width(), 10 + b.fontMetrics().horizontalAdvance(QStringLiteral("two")));
}
