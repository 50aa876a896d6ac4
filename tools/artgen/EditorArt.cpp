// Pictures of the crop and effects editors: the backgrounds, the player, flip and turn buttons,
// the reset button and the seek thumb (the played part is the progress fill, stretched).
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace artgen;

namespace {

constexpr int Width = 900, Height = 600, TitleBand = 28;

// 900 x 600: the title strip, a frame round each 440 x 330 picture pane, the captions over them,
// the timeline's trough with its top at `trackTop`, and a divider above OK and cancel.
QImage editorBack(const QString &title, int trackTop) {
  QImage img = windowBody(Width, Height, TitleBand);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f(faceName());
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(pal::textDim);
  p.drawText(QRectF(300, 0, 560, TitleBand), Qt::AlignVCenter | Qt::AlignRight, title);
  for (int left : {4, 456})
    well(p, QRectF(left - 2, 32, 444, 334), 3);
  QFont small(faceName());
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(pal::textDim);
  p.drawText(QRectF(8, 366, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("オリジナル"));
  p.drawText(QRectF(460, 366, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("プレビュー"));
  well(p, QRectF(19, trackTop, 866, 8), 4);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(19, 555.5), QPointF(Width - 19, 555.5));
  return img;
}

RegisterPicture cropBack("crop_back", [] { return editorBack(QStringLiteral("クロップ・反転・回転"), 470); });

// The 29 x 25 tool buttons share one quiet face.
QImage toolStrip(const GlyphPainter &glyph) { return iconStrip({29, 25}, ButtonStyle::Ghost, glyph, 4); }

RegisterPicture playButton("editor_play", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) {
    QPainterPath tri;
    tri.moveTo(b.left() + b.width() * 0.3, b.top() + b.height() * 0.2);
    tri.lineTo(b.left() + b.width() * 0.78, b.center().y());
    tri.lineTo(b.left() + b.width() * 0.3, b.bottom() - b.height() * 0.2);
    tri.closeSubpath();
    fillPath(p, tri, ink);
  });
});

RegisterPicture pauseButton("editor_pause", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) {
    QPainterPath bars;
    const qreal w = b.width() * 0.16, h = b.height() * 0.6, top = b.center().y() - h / 2;
    bars.addRect(QRectF(b.center().x() - w * 1.6, top, w, h));
    bars.addRect(QRectF(b.center().x() + w * 0.6, top, w, h));
    fillPath(p, bars, ink);
  });
});

RegisterPicture stopButton("editor_stop", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) {
    QPainterPath square;
    const qreal s = b.height() * 0.5;
    square.addRect(QRectF(b.center().x() - s / 2, b.center().y() - s / 2, s, s));
    fillPath(p, square, ink);
  });
});

// Two mirrored triangles either side of a dashed axis; `vertical` mirrors top and bottom.
void flipGlyph(QPainter &p, const QRectF &b, const QColor &ink, bool vertical) {
  p.save();
  if (vertical) {
    p.translate(b.center());
    p.rotate(90);
    p.translate(-b.center());
  }
  const qreal cx = b.center().x(), cy = b.center().y(), s = std::min(b.width(), b.height()) * 0.42;
  QPainterPath left, right;
  left.moveTo(cx - 2, cy - s);
  left.lineTo(cx - 2, cy + s);
  left.lineTo(cx - 2 - s, cy + s);
  left.closeSubpath();
  right.moveTo(cx + 2, cy - s);
  right.lineTo(cx + 2, cy + s);
  right.lineTo(cx + 2 + s, cy + s);
  right.closeSubpath();
  fillPath(p, left, ink);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(right);
  p.restore();
}

RegisterPicture hflipButton("crop_hflip", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { flipGlyph(p, b, ink, false); });
});
RegisterPicture vflipButton("crop_vflip", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { flipGlyph(p, b, ink, true); });
});

// A three-quarter arc with an arrow head; `clockwise` turns right.
void turnGlyph(QPainter &p, const QRectF &b, const QColor &ink, bool clockwise) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal r = std::min(b.width(), b.height()) * 0.4;
  const QRectF circle(b.center().x() - r, b.center().y() - r, 2 * r, 2 * r);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(circle, clockwise ? 90 * 16 : 90 * 16, clockwise ? -270 * 16 : 270 * 16);
  // The head at the arc's end: on the left for a right turn, on the right for a left turn.
  const QPointF tip(clockwise ? circle.left() : circle.right(), b.center().y());
  QPainterPath head;
  const qreal s = r * 0.55;
  head.moveTo(tip.x() - s, tip.y() - s * 0.2);
  head.lineTo(tip.x() + s, tip.y() - s * 0.2);
  head.lineTo(tip.x(), tip.y() + (clockwise ? -s : s));
  head.closeSubpath();
  p.restore();
  fillPath(p, head, ink);
}

RegisterPicture left90Button("crop_left90", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { turnGlyph(p, b, ink, false); });
});
RegisterPicture right90Button("crop_right90", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { turnGlyph(p, b, ink, true); });
});

RegisterPicture resetButton("editor_reset", [] {
  return labelStrip({73, 23}, ButtonStyle::Secondary, QStringLiteral("リセット"), 12);
});

// The seek thumb, 19 x 19: an accent disc with a light rim.
RegisterPicture seekThumb("editor_thumb", [] {
  QImage img(19, 19, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::text, 1.5));
  p.setBrush(pal::accent);
  p.drawEllipse(QRectF(2, 2, 15, 15));
  return img;
});

} // namespace
