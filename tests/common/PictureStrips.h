#pragma once
// Flat-coloured picture strips for the skinned controls' tests, and what their pixels should show.
#include <QImage>
#include <QPainter>
#include <QRect>

namespace testsupport {

// Frame colours, far apart in every channel and with no caption-like white.
inline const QRgb kFrame[4] = {qRgb(20, 40, 200), qRgb(230, 120, 10), qRgb(0, 160, 90), qRgb(100, 100, 100)};
inline const QRgb kSpare = qRgb(255, 0, 255);

// A strip of four flat frames `fw` x `h` in the kFrame colours, plus `spare` columns of kSpare on the right.
inline QImage flatStrip(int fw, int h, int spare = 0) {
  QImage img(fw * 4 + spare, h, QImage::Format_RGB32);
  img.fill(kSpare);
  QPainter p(&img);
  for (int i = 0; i < 4; ++i)
    p.fillRect(i * fw, 0, fw, h, QColor(kFrame[i]));
  return img;
}

// s + floor(a * (r - s) / 256), worked out independently of the button's table.
inline int expectBlend(int s, int r, int a) {
  const int p = a * (r - s);
  const int f = p >= 0 ? p / 256 : -((-p + 255) / 256);
  return s + f;
}
inline QRgb expectBlendRgb(QRgb s, QRgb r, int a) {
  return qRgb(expectBlend(qRed(s), qRed(r), a), expectBlend(qGreen(s), qGreen(r), a),
              expectBlend(qBlue(s), qBlue(r), a));
}

// Number of pixels inside `r` that differ from `background`.
inline int pixelsDiffering(const QImage &img, const QRect &r, QRgb background) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((img.pixel(x, y) & 0xffffff) != (background & 0xffffff)) ++n;
  return n;
}
// Bounding box of the pixels that differ from `background`.
inline QRect differingBox(const QImage &img, QRgb background) {
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xffffff) != (background & 0xffffff)) box |= QRect(x, y, 1, 1);
  return box;
}

} // namespace testsupport
