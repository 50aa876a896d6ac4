#include "controls/SkinCheckBox.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {
const QRgb frameColours[4] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200), qRgb(90, 90, 90)};

// Four flat 10 x 10 frames.
QImage flatStrip() {
  QImage img(40, 10, QImage::Format_RGB32);
  QPainter p(&img);
  for (int i = 0; i < 4; ++i)
    p.fillRect(i * 10, 0, 10, 10, QColor(frameColours[i]));
  return img;
}

QRgb boxPixel(SkinCheckBox &box) {
  QImage shot(box.size(), QImage::Format_RGB32);
  shot.fill(Qt::white);
  box.render(&shot);
  return shot.pixel(5, box.height() / 2);
}

void clickAt(QWidget &w, QPoint pos) {
  QMouseEvent press(QEvent::MouseButtonPress, pos, w.mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, w.mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  QApplication::sendEvent(&w, &release);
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
  for (const Case &c :
       {Case{true, false, 0}, Case{true, true, 2}, Case{false, false, 3}, Case{false, true, 3}}) {
    box.setEnabled(c.enabled);
    box.setChecked(c.checked);
    EXPECT_EQ(box.shownFrame(), c.frame) << c.enabled << c.checked;
    EXPECT_EQ(boxPixel(box), frameColours[c.frame]) << c.enabled << c.checked;
  }
}

TEST(SkinCheckBox, ClickAnywhereOnItTogglesAndAccessibleTextIsTheCaption) {
  SkinCheckBox box(QStringLiteral("delete it"));
  box.setPicture(flatStrip());
  box.resize(200, 20);
  box.setChecked(true);
  clickAt(box, QPoint(150, 10)); // on the caption, far from the box
  EXPECT_FALSE(box.isChecked());
  clickAt(box, QPoint(3, 3));
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(box.text(), QStringLiteral("delete it"));
  EXPECT_GE(box.sizeHint().width(), 10 + box.fontMetrics().horizontalAdvance(box.text()));
}

TEST(SkinCheckBox, DefaultStripHasFourFrames) {
  SkinCheckBox box;
  ASSERT_FALSE(box.picture().isNull());
  EXPECT_EQ(box.picture().width() % 4, 0);
  EXPECT_EQ(box.sizeHint().width(), box.picture().width() / 4);
}
