// Pictures of the trim editor: the background with the video panel and the timeline, the two
// handles, the frame-step and play-section buttons, sound on and muted, the volume thumb, the
// section line and the waiting picture. Play, pause and stop are the other editors' buttons.
#include "Art.h"
#include "Glyphs.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

constexpr int Width = 900, Height = 600, TitleBand = 28;

// 900 x 600: the title strip, the black video panel (1, 33, 898 x 411), the timeline's trough under
// the played bar (17, 481, 866 wide), the handles' rail, the volume trough and a divider above OK.
RegisterPicture trimBack("trim_back", [] {
  QImage img =
      titledWindowBody(Width, Height, TitleBand, QStringLiteral("トリム"), QRectF(300, 0, 560, TitleBand));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRect(1, 33, 898, 411), Qt::black);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(0, 444.5), QPointF(Width, 444.5));
  well(p, QRectF(16, 480, 868, 6), 3);
  // The rail the handles ride on, with ticks every tenth of the timeline.
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(17, 495.5), QPointF(883, 495.5));
  for (int i = 0; i <= 10; ++i) {
    const qreal x = 17 + 866.0 * i / 10 + 0.5;
    p.drawLine(QPointF(x, 497), QPointF(x, i % 5 == 0 ? 505 : 501));
  }
  well(p, QRectF(178, 459, 62, 12), 3);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(19, 555.5), QPointF(Width - 19, 555.5));
  return img;
});

// A handle, 10 x 14: a flag on a stem, the flag towards the section (right for the start).
QImage handleStrip(bool start) {
  return drawStrip({10, 14}, [start](QPainter &p, const QRectF &r, StripState state) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = accentFill(state);
    const qreal stemX = start ? r.left() + 1.5 : r.right() - 1.5;
    QPainterPath flag;
    flag.moveTo(stemX, r.top() + 1);
    flag.lineTo(start ? r.right() - 0.5 : r.left() + 0.5, r.top() + 4.5);
    flag.lineTo(stemX, r.top() + 8);
    flag.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(flag);
    p.setPen(
        QPen(state == StripState::Disabled ? pal::disabled : pal::text, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(stemX, r.top() + 1), QPointF(stemX, r.bottom() - 1));
  });
}
RegisterPicture startHandle("trim_start", [] { return handleStrip(true); });
RegisterPicture endHandle("trim_end", [] { return handleStrip(false); });

// A triangle pointing right (or left) inside `b`, its tip at `tipX`.
QPainterPath triangle(const QRectF &b, qreal baseX, qreal tipX) {
  QPainterPath tri;
  tri.moveTo(baseX, b.top() + b.height() * 0.22);
  tri.lineTo(tipX, b.center().y());
  tri.lineTo(baseX, b.bottom() - b.height() * 0.22);
  tri.closeSubpath();
  return tri;
}

// A step: a triangle against a bar, the bar on the side it steps to.
void stepGlyph(QPainter &p, const QRectF &b, const QColor &ink, bool forward) {
  const qreal w = b.width(), cx = b.center().x();
  QPainterPath path =
      forward ? triangle(b, cx - w * 0.2, cx + w * 0.12) : triangle(b, cx + w * 0.2, cx - w * 0.12);
  const qreal barX = forward ? cx + w * 0.14 : cx - w * 0.14 - w * 0.08;
  path.addRect(QRectF(barX, b.top() + b.height() * 0.22, w * 0.08, b.height() * 0.56));
  fillPath(p, path, ink);
}

QImage toolStrip(const GlyphPainter &glyph) { return iconStrip({29, 25}, ButtonStyle::Ghost, glyph, 4); }

RegisterPicture stepBack("trim_step_back", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { stepGlyph(p, b, ink, false); });
});
RegisterPicture stepForward("trim_step_forward", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { stepGlyph(p, b, ink, true); });
});

// Play section: a play triangle between the two handles' brackets.
RegisterPicture playSection("trim_play_section", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) {
    const qreal w = b.width(), cx = b.center().x();
    fillPath(p, triangle(b, cx - w * 0.12, cx + w * 0.16), ink);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    const qreal top = b.top() + b.height() * 0.18, bottom = b.bottom() - b.height() * 0.18;
    const qreal l = cx - w * 0.32, r = cx + w * 0.32, arm = w * 0.09;
    p.drawPolyline(
        QPolygonF({QPointF(l + arm, top), QPointF(l, top), QPointF(l, bottom), QPointF(l + arm, bottom)}));
    p.drawPolyline(
        QPolygonF({QPointF(r - arm, top), QPointF(r, top), QPointF(r, bottom), QPointF(r - arm, bottom)}));
    p.restore();
  });
});

RegisterPicture soundOn("trim_sound", [] {
  return iconStrip({24, 19}, ButtonStyle::Ghost,
                   [](QPainter &p, const QRectF &box, const QColor &ink) { soundGlyph(p, box, ink, false); });
});
RegisterPicture soundOff("trim_muted", [] {
  return iconStrip({24, 19}, ButtonStyle::Ghost,
                   [](QPainter &p, const QRectF &box, const QColor &ink) { soundGlyph(p, box, ink, true); });
});

// The volume thumb, 7 x 11.
RegisterPicture volumeThumb("trim_volume_thumb", [] {
  QImage img = transparentPicture(7, 11);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::accentLo, 1));
  p.setBrush(pal::text);
  p.drawRoundedRect(QRectF(0.5, 0.5, 6, 10), 2, 2);
  return img;
});

// The section between the handles, stretched over its width.
RegisterPicture sectionLine("trim_section", [] {
  QImage img(8, 1, QImage::Format_RGB32);
  img.fill(pal::ok);
  return img;
});

// The waiting picture while a handle steps: a ring of dots, the first ones brighter.
RegisterPicture waitPicture("trim_wait", [] {
  QImage img = transparentPicture(60, 60);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::line, 1));
  QColor back = pal::ink;
  back.setAlpha(230);
  p.setBrush(back);
  p.drawRoundedRect(QRectF(0.5, 0.5, 59, 59), 10, 10);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 8; ++i) {
    QColor dot = pal::accent;
    dot.setAlpha(255 - i * 28);
    p.setBrush(dot);
    p.save();
    p.translate(30, 30);
    p.rotate(i * -45.0);
    p.drawEllipse(QPointF(0, -16), 3.6, 3.6);
    p.restore();
  }
  return img;
});

} // namespace
