/*
 * Paints the larger surfaces that the dialogs and the splash picture are built on. windowBody lays
 * down the gradient, the optional title strip with productMark and the product name, and the
 * outline last; titledWindowBody adds a right-aligned title to its result. The functions that
 * return an image fill it completely, while productMark and well draw on a painter the caller
 * owns.
 */
#include "Surfaces.h"

#include "Art.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainterPath>

namespace artgen {

// The width sets the scale in both directions, so `box` should be square; in a taller one the
// triangle would sit too high. The painter's state is restored at the end.
void productMark(QPainter &p, const QRectF &box) {
  const qreal s = box.width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::accent);
  p.drawRoundedRect(box, s * 0.22, s * 0.22);
  p.setBrush(pal::text);
  QPainterPath tri;
  tri.moveTo(box.left() + s * 0.34, box.top() + s * 0.25);
  tri.lineTo(box.left() + s * 0.76, box.top() + s * 0.5);
  tri.lineTo(box.left() + s * 0.34, box.top() + s * 0.75);
  tri.closeSubpath();
  p.drawPath(tri);
  p.restore();
}

QImage windowBody(int w, int h, int titleBand, const QString &product) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0, pal::panel);
  body.setColorAt(1, pal::ink);
  p.fillRect(img.rect(), body);
  // With a band height of 0 or less the strip, the mark and the product name are all left out.
  if (titleBand > 0) {
    QLinearGradient strip(0, 0, 0, titleBand);
    strip.setColorAt(0, pal::panelHi);
    strip.setColorAt(1, pal::panel);
    p.fillRect(QRect(0, 0, w, titleBand), strip);
    p.setPen(pal::line);
    p.drawLine(QPointF(0, titleBand - 0.5), QPointF(w, titleBand - 0.5));
    // The mark takes 56 percent of the band and is centred in it. Since mark plus twice the
    // padding equals the band height, the name starts at the band height plus 6. The settings
    // background repeats this sum to place its own title.
    const qreal mark = titleBand * 0.56;
    const qreal pad = (titleBand - mark) / 2;
    productMark(p, QRectF(pad + 2, pad, mark, mark));
    QFont f(faceName());
    // A third of the band but at least 12: a band of 26 gives 12, one of 45 gives 15.
    f.setPixelSize(qMax(12, titleBand / 3));
    f.setBold(true);
    p.setFont(f);
    p.setPen(titleBand >= 40 ? pal::text : pal::textDim);
    p.drawText(QRectF(mark + 2 * pad + 6, 0, 240, titleBand), Qt::AlignVCenter | Qt::AlignLeft, product);
  }
  // Outline inside the rounded window shape.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(pal::line, 1));
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
  return img;
}

QImage titledWindowBody(int w, int h, int titleBand, const QString &title, const QRectF &titleBox,
                        const QString &product) {
  QImage img = windowBody(w, h, titleBand, product);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f(faceName());
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(pal::textDim);
  p.drawText(titleBox, Qt::AlignVCenter | Qt::AlignRight, title);
  return img;
}

// The rectangle grows by half a pixel so that the outline runs just outside `r` and leaves its
// area to the content. The pen, brush and render hint set here stay on the caller's painter.
void well(QPainter &p, const QRectF &r, int radius) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::line, 1));
  p.setBrush(pal::ink);
  p.drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
}

QImage verticalGradient(int w, int h, const QColor &top, const QColor &bottom) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(img.rect(), g);
  return img;
}

} // namespace artgen
