// The picture pane (fitted, centred, nearest-pixel, black around) and its rubber band: the parts
// the mouse grabs, moving, resizing, bounds and smallest size, what tells the owner, and the stipple.
#include "controls/PicturePane.h"

#include "WidgetInput.h"

#include <QPainter>
#include <gtest/gtest.h>

using testsupport::mouse;

namespace {
QImage render(PicturePane &pane) {
  QImage shot(pane.size(), QImage::Format_RGB32);
  shot.fill(qRgb(9, 9, 9));
  pane.render(&shot);
  return shot;
}
} // namespace

TEST(PicturePane, FitsThePictureKeepingItsShapeCentred) {
  struct Case {
    QSize picture, pane;
    QRect want;
  } cases[] = {
      {{640, 360}, {440, 330}, {0, 41, 440, 248}}, // 247.5 rounds to the even 248
      {{360, 640}, {440, 330}, {127, 0, 186, 330}},
      {{1920, 1080}, {440, 330}, {0, 41, 440, 248}},
      {{440, 330}, {440, 330}, {0, 0, 440, 330}},
      {{100, 100}, {440, 330}, {55, 0, 330, 330}},
      {{4000, 2}, {440, 330}, {0, 164, 440, 1}}, // never thinner than a pixel
      {{0, 0}, {440, 330}, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PicturePane::fitRect(c.picture, c.pane), c.want)
        << c.picture.width() << "x" << c.picture.height();
}

TEST(PicturePane, DrawsThePictureNearestPixelOnBlack) {
  PicturePane pane;
  pane.resize(40, 40);
  QImage picture(2, 1, QImage::Format_RGB32);
  picture.setPixel(0, 0, qRgb(255, 0, 0));
  picture.setPixel(1, 0, qRgb(0, 0, 255));
  pane.setBitmap(picture);
  EXPECT_EQ(pane.bitmapRect(), QRect(0, 10, 40, 20));
  const QImage shot = render(pane);
  EXPECT_EQ(shot.pixel(5, 5), qRgb(0, 0, 0));     // the bar above
  EXPECT_EQ(shot.pixel(5, 35), qRgb(0, 0, 0));    // and below
  EXPECT_EQ(shot.pixel(19, 20), qRgb(255, 0, 0)); // no blending at the seam
  EXPECT_EQ(shot.pixel(20, 20), qRgb(0, 0, 255));
  pane.setBitmap(QImage());
  EXPECT_EQ(render(pane).pixel(20, 20), qRgb(0, 0, 0));
}

TEST(PicturePane, RubberBandMovesResizesAndStaysInThePane) {
  PicturePane pane;
  pane.resize(440, 330);
  RubberBand &band = pane.rubberBand();
  int told = 0;
  band.onResizing = [&] { ++told; };
  band.setLocation(QRectF(100, 100, 200, 100));
  EXPECT_EQ(told, 0) << "placing the band in code tells nobody";

  // Hidden or deaf: the mouse goes past it.
  mouse(pane, QEvent::MouseButtonPress, {200, 150});
  mouse(pane, QEvent::MouseMove, {220, 170});
  mouse(pane, QEvent::MouseButtonRelease, {220, 170});
  EXPECT_EQ(band.Location(), QRectF(100, 100, 200, 100));
  band.Visible = true;
  mouse(pane, QEvent::MouseButtonPress, {200, 150});
  mouse(pane, QEvent::MouseMove, {220, 170});
  mouse(pane, QEvent::MouseButtonRelease, {220, 170});
  EXPECT_EQ(band.Location(), QRectF(100, 100, 200, 100));
  EXPECT_EQ(told, 0);
  band.MouseEnabled = true;

  using P = RubberBand::Part;
  struct Hit {
    QPoint at;
    P part;
    Qt::CursorShape cursor;
  } hits[] = {
      {{200, 150}, P::Inside, Qt::SizeAllCursor},        {{100, 150}, P::Left, Qt::SizeHorCursor},
      {{300, 151}, P::Right, Qt::SizeHorCursor},         {{200, 100}, P::Top, Qt::SizeVerCursor},
      {{199, 200}, P::Bottom, Qt::SizeVerCursor},        {{101, 101}, P::TopLeft, Qt::SizeFDiagCursor},
      {{299, 99}, P::TopRight, Qt::SizeBDiagCursor},     {{100, 200}, P::BottomLeft, Qt::SizeBDiagCursor},
      {{302, 202}, P::BottomRight, Qt::SizeFDiagCursor}, {{50, 50}, P::None, Qt::ArrowCursor},
  };
  for (const Hit &h : hits) {
    EXPECT_EQ(band.hitTest(h.at), h.part) << h.at.x() << "," << h.at.y();
    testsupport::hover(pane, h.at);
    EXPECT_EQ(pane.cursor().shape(), h.cursor) << h.at.x() << "," << h.at.y();
  }

  // Dragging the inside moves it; the pane's edge stops it without changing its size.
  mouse(pane, QEvent::MouseButtonPress, {200, 150});
  mouse(pane, QEvent::MouseMove, {230, 160});
  EXPECT_EQ(band.Location(), QRectF(130, 110, 200, 100));
  mouse(pane, QEvent::MouseMove, {600, -100});
  EXPECT_EQ(band.Location(), QRectF(240, 0, 200, 100));
  mouse(pane, QEvent::MouseButtonRelease, {600, -100});
  EXPECT_EQ(told, 2);

  // The bottom-right handle resizes, up to the pane's edge and down to the smallest size.
  mouse(pane, QEvent::MouseButtonPress, {440, 100});
  mouse(pane, QEvent::MouseMove, {400, 150});
  EXPECT_EQ(band.Location(), QRectF(240, 0, 160, 150));
  mouse(pane, QEvent::MouseMove, {100, 500});
  EXPECT_EQ(band.Location(), QRectF(240, 0, RubberBand::MinSize, 330));
  mouse(pane, QEvent::MouseButtonRelease, {100, 500});
  // The left handle moves the left edge only.
  mouse(pane, QEvent::MouseButtonPress, {240, 165});
  mouse(pane, QEvent::MouseMove, {-50, 165});
  EXPECT_EQ(band.Location(), QRectF(0, 0, 240 + RubberBand::MinSize, 330));
  mouse(pane, QEvent::MouseButtonRelease, {-50, 165});
  EXPECT_FALSE(band.dragging());
  // A location larger than the pane is cut to it.
  band.setLocation(QRectF(-20, -20, 900, 900));
  EXPECT_EQ(band.Location(), QRectF(0, 0, 440, 330));
}

TEST(PicturePane, RubberBandFrameIsStippledRedAndYellowWithHandles) {
  PicturePane pane;
  pane.resize(100, 60);
  QImage black(100, 60, QImage::Format_RGB32);
  black.fill(Qt::black);
  pane.setBitmap(black);
  RubberBand &band = pane.rubberBand();
  band.setLocation(QRectF(10, 10, 60, 30));
  EXPECT_EQ(render(pane).pixel(30, 10), qRgb(0, 0, 0)) << "hidden";
  band.Visible = true;
  const QImage shot = render(pane);
  const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0);
  // Along the top edge, away from the handles, the colours run four red then three yellow from the corner.
  for (int x = 14; x <= 35; ++x)
    EXPECT_EQ(shot.pixel(x, 10), (x - 10) % 7 < 4 ? red : yellow) << x;
  // Down the right edge the count goes on from the top edge's 60 pixels.
  for (int y = 14; y <= 20; ++y)
    EXPECT_EQ(shot.pixel(69, y), (59 + y - 10) % 7 < 4 ? red : yellow) << y;
  // Handles: white squares with a black edge at the corners and edge middles.
  for (QPoint c : {QPoint(10, 10), QPoint(40, 10), QPoint(70, 25), QPoint(40, 40), QPoint(70, 40)})
    EXPECT_EQ(shot.pixel(c), qRgb(255, 255, 255)) << c.x() << "," << c.y();
  EXPECT_EQ(shot.pixel(40, 25), qRgb(0, 0, 0)) << "the inside is not filled";
  EXPECT_EQ(RubberBand::stipple()[0], 0xFFFF0000u);
  EXPECT_EQ(RubberBand::stipple()[6], 0xFFFFFF00u);
}
