// Pictures of the end-of-batch notice: its square background and its three buttons.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

// A done emblem: accent disc with a tick, filling `box`.
void doneEmblem(QPainter &p, const QRectF &box) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(pal::accent.red(), pal::accent.green(), pal::accent.blue(), 40));
  p.drawEllipse(box);
  const QRectF inner =
      box.adjusted(box.width() * 0.12, box.height() * 0.12, -box.width() * 0.12, -box.height() * 0.12);
  p.setBrush(pal::accent);
  p.drawEllipse(inner);
  QPainterPath tick;
  tick.moveTo(inner.left() + inner.width() * 0.27, inner.top() + inner.height() * 0.52);
  tick.lineTo(inner.left() + inner.width() * 0.44, inner.top() + inner.height() * 0.68);
  tick.lineTo(inner.left() + inner.width() * 0.74, inner.top() + inner.height() * 0.34);
  p.setPen(QPen(pal::text, inner.width() * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  p.restore();
}

// An open folder holding a film frame, in `box`.
void folderPicture(QPainter &p, const QRectF &box) {
  p.save();
  const qreal w = box.width(), h = box.height();
  QPainterPath back;
  back.moveTo(box.left(), box.top() + h * 0.12);
  back.lineTo(box.left() + w * 0.34, box.top() + h * 0.12);
  back.lineTo(box.left() + w * 0.40, box.top() + h * 0.22);
  back.lineTo(box.right(), box.top() + h * 0.22);
  back.lineTo(box.right(), box.bottom());
  back.lineTo(box.left(), box.bottom());
  back.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(pal::accentLo);
  p.drawPath(back);
  // The film frame sticking out of the folder.
  const QRectF film(box.left() + w * 0.16, box.top(), w * 0.68, h * 0.62);
  p.setBrush(pal::panelHi);
  p.setPen(QPen(pal::line, 1));
  p.drawRoundedRect(film, 4, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  const qreal hole = film.width() / 14;
  for (int i = 0; i < 6; ++i) {
    const qreal x = film.left() + hole * (1 + 2.2 * i);
    p.drawRect(QRectF(x, film.top() + hole * 0.6, hole, hole * 0.8));
  }
  p.setBrush(pal::accentHi);
  QPainterPath play;
  const QPointF c(film.center().x(), box.top() + h * 0.23);
  play.moveTo(c + QPointF(-hole * 1.2, -hole * 1.4));
  play.lineTo(c + QPointF(hole * 1.5, 0));
  play.lineTo(c + QPointF(-hole * 1.2, hole * 1.4));
  play.closeSubpath();
  p.drawPath(play);
  // The folder's front flap.
  QLinearGradient front(0, box.top() + h * 0.38, 0, box.bottom());
  front.setColorAt(0, pal::accentHi);
  front.setColorAt(1, pal::accent);
  QPainterPath flap;
  flap.moveTo(box.left() + w * 0.06, box.top() + h * 0.40);
  flap.lineTo(box.right() + w * 0.04, box.top() + h * 0.40);
  flap.lineTo(box.right() - w * 0.03, box.bottom());
  flap.lineTo(box.left(), box.bottom());
  flap.closeSubpath();
  p.setBrush(front);
  p.drawPath(flap);
  p.restore();
}

// 782 x 510, square: panel gradient, a plain hairline rectangle, the done emblem left of the
// message (which starts at 154, 41), a picture of the output folder, a divider over the buttons.
RegisterPicture endTipBack("end_tip_back", [] {
  constexpr int w = 782, h = 510;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0, pal::panel);
  body.setColorAt(1, pal::ink);
  p.fillRect(img.rect(), body);
  doneEmblem(p, QRectF(40, 26, 92, 92));
  well(p, QRectF(40, 138, 702, 290), 6);
  folderPicture(p, QRectF(311, 205, 160, 136));
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(40, 445.5), QPointF(742, 445.5));
  productMark(p, QRectF(12, 476, 20, 20));
  QFont f(faceName());
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(pal::textDim);
  p.drawText(QRectF(38, 476, 120, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantiro"));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  p.setPen(pal::line);
  p.drawRect(QRect(0, 0, w - 1, h - 1));
  return img;
});

// The open button, 125 x 32.
RegisterPicture endTipOpen("end_tip_open", [] {
  return labelStrip({125, 32}, ButtonStyle::Primary, QStringLiteral("保存先を開く"), 14);
});

// The close button, 18 x 18.
RegisterPicture endTipClose("end_tip_close", [] { return smallCloseStrip(); });

// The do-not-show-again link, 125 x 19: underlined text, brighter under the mouse.
RegisterPicture endTipNever("end_tip_never", [] {
  return drawStrip({125, 19}, [](QPainter &p, const QRectF &frame, StripState state) {
    QColor ink = pal::textDim;
    if (state == StripState::Hover) ink = pal::accentHi;
    if (state == StripState::Pressed) ink = pal::accentLo;
    if (state == StripState::Disabled) ink = pal::disabled;
    QFont f(faceName());
    f.setPixelSize(12);
    f.setUnderline(state != StripState::Disabled);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(frame.translated(0, state == StripState::Pressed ? 1 : 0), Qt::AlignCenter,
               QStringLiteral("今後表示しない"));
  });
});

} // namespace
