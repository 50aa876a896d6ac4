/*
 * Renders the box into a prefilled image to show that its callback and its signal each fire once
 * per paint and that undrawn pixels survive.
 */
#include "controls/MYPaintBox.h"

#include <QPainter>
#include <gtest/gtest.h>

TEST(MYPaintBox, NeverErasesAndForwardsPainting) {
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
    // The painter reports the box as its device even though render sends the pixels to the image.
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
