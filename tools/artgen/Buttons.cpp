// Picture strips of the shared buttons: close, OK, cancel and the check box.
#include "Art.h"
#include "Strip.h"

#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {
// An x mark filling `box`.
void crossGlyph(QPainter &p, const QRectF &box, const QColor &ink) {
  p.save();
  // Round caps reach 0.9 px past the corners of `box`, so callers leave that much room around it.
  p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(box.topLeft(), box.bottomRight());
  p.drawLine(box.topRight(), box.bottomLeft());
  p.restore();
}

// A tick mark filling `box`.
void tickGlyph(QPainter &p, const QRectF &box, const QColor &ink) {
  QPainterPath tick;
  tick.moveTo(box.left(), box.center().y());
  tick.lineTo(box.left() + box.width() * 0.38, box.bottom());
  tick.lineTo(box.right(), box.top());
  p.save();
  p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // drawPath would fill this open path as if it were closed, so the caller's brush has to be off;
  // restore() then gives it back.
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  p.restore();
}

RegisterPicture closeButton("btn_close", [] {
  return iconStrip({24, 24}, ButtonStyle::Danger, crossGlyph, 5);
});

RegisterPicture okButton("btn_ok", [] {
  return labelStrip({80, 23}, ButtonStyle::Primary, QStringLiteral("OK"));
});

RegisterPicture cancelButton("btn_cancel", [] {
  return labelStrip({80, 23}, ButtonStyle::Secondary, QStringLiteral("キャンセル"));
});

// Check box, 20 x 20 frames: unchecked, unchecked under the mouse, checked, disabled.
RegisterPicture checkBox("check_box", [] {
  return drawStrip({20, 20}, [](QPainter &p, const QRectF &r, StripState state) {
    // The half-pixel offset puts the 1 px outline on whole pixels: 3 to 16 of the 20, leaving a
    // margin of 3 on each side.
    const QRectF box(r.left() + 3.5, r.top() + 3.5, 13, 13);
    // The pressed frame stands for "checked", so a disabled box has one look and carries no tick.
    const bool checked = state == StripState::Pressed;
    QColor edge = pal::line, fill = pal::ink;
    if (state == StripState::Hover) edge = pal::accentHi;
    if (checked) edge = fill = pal::accent;
    if (state == StripState::Disabled) {
      edge = pal::disabled;
      fill = pal::panel;
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 3, 3);
    // In a frame at 0,0 the tick runs (6.5,10), (9.16,13), (13.5,7), inside the outline.
    if (checked) tickGlyph(p, box.adjusted(3, 3.5, -3, -3.5), pal::text);
  });
});
} // namespace
