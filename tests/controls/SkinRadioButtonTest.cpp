#include "controls/SkinRadioButton.h"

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

QImage shot(QWidget &w) {
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(Qt::white);
  w.render(&img);
  return img;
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
    EXPECT_EQ(img.pixel(1, 10), frameColours[c.frame]); // the frame's edge
    // A chosen disabled button still shows that it is chosen.
    EXPECT_EQ(img.pixel(5, 10) != frameColours[c.frame], !c.enabled && c.checked);
  }
}

TEST(SkinRadioButton, ClickOnTheCaptionChoosesItAndFreesItsSibling) {
  QWidget parent;
  SkinRadioButton a(QStringLiteral("one"), &parent), b(QStringLiteral("two"), &parent);
  for (SkinRadioButton *r : {&a, &b}) {
    r->setPicture(flatStrip());
    r->resize(200, 20);
  }
  a.setChecked(true);
  clickAt(b, QPoint(150, 10));
  EXPECT_TRUE(b.isChecked());
  EXPECT_FALSE(a.isChecked());
  EXPECT_GE(b.sizeHint().width(), 10 + b.fontMetrics().horizontalAdvance(QStringLiteral("two")));
}
