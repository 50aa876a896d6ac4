// Glyphs more than one window's pictures draw.
#include "Glyphs.h"

#include "Art.h"

#include <QPainter>
#include <QPainterPath>

namespace artgen {

// A speaker glyph; `muted` crosses it out, otherwise two sound waves.
void soundGlyph(QPainter &p, const QRectF &box, const QColor &ink, bool muted) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The box's width is never consulted: the cross reaches about 1.01 heights from the box's left
  // edge, so a narrower box is overdrawn.
  const qreal s = box.height(), x = box.left() - s * 0.04, y = box.top();
  QPainterPath body;
  body.moveTo(x, y + s * 0.35);
  body.lineTo(x + s * 0.25, y + s * 0.35);
  body.lineTo(x + s * 0.55, y + s * 0.08);
  body.lineTo(x + s * 0.55, y + s * 0.92);
  body.lineTo(x + s * 0.25, y + s * 0.65);
  body.lineTo(x, y + s * 0.65);
  body.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(body);
  p.setBrush(Qt::NoBrush);
  if (muted) {
    p.setPen(QPen(pal::danger, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x + s * 0.7, y + s * 0.32), QPointF(x + s * 1.05, y + s * 0.68));
    p.drawLine(QPointF(x + s * 1.05, y + s * 0.32), QPointF(x + s * 0.7, y + s * 0.68));
  } else {
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(x + s * 0.5, y + s * 0.5);
    // Angles are in sixteenths of a degree: from -45 over 90 degrees gives the quarter facing
    // right, away from the speaker. The outer wave is centred on the same point, twice as wide.
    p.drawArc(QRectF(c.x() - s * 0.25, c.y() - s * 0.25, s * 0.5, s * 0.5), -45 * 16, 90 * 16);
    p.drawArc(QRectF(c.x() - s * 0.5, c.y() - s * 0.45, s, s * 0.9), -45 * 16, 90 * 16);
  }
  p.restore();
}

QImage transparentPicture(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so without this fill whatever the caller leaves
  // undrawn would show as noise.
  img.fill(Qt::transparent);
  return img;
}

} // namespace artgen
