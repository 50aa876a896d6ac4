// Picture strips of the skinned scroll bar: the two arrows, the track and the thumb source.
#include "Art.h"
#include "Strip.h"

#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {
constexpr int kWidth = 17;       // bar width and arrow height
constexpr int kTrack = 436;      // track height of the task list's bar
constexpr int kThumbSource = 25; // caps 0-9, middle 10-14, grip in the last 10 rows

// An arrow button: a panel square with a chevron pointing up or down.
QImage arrowStrip(bool up) {
  return drawStrip(
      {kWidth, kWidth},
      [up](QPainter &p, const QRectF &f, StripState s) {
        p.fillRect(f, s == StripState::Pressed ? pal::ink : pal::panelHi);
        const QPointF c = f.center();
        const qreal d = up ? -1 : 1;
        QPainterPath chevron;
        chevron.moveTo(c.x() - 4, c.y() - 2 * d);
        chevron.lineTo(c.x(), c.y() + 2 * d);
        chevron.lineTo(c.x() + 4, c.y() - 2 * d);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(stateInk(s), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(chevron);
      },
      pal::panel);
}
} // namespace

RegisterPicture scrollUp("scroll_up", [] { return arrowStrip(true); });
RegisterPicture scrollDown("scroll_down", [] { return arrowStrip(false); });

RegisterPicture scrollSpace("scroll_space", [] {
  return drawStrip({kWidth, kTrack}, [](QPainter &p, const QRectF &f, StripState s) {
    p.fillRect(f, pal::ink);
    const qreal x = f.center().x();
    p.setPen(QPen(s == StripState::Hover ? pal::line.lighter(130) : pal::line, 1));
    p.drawLine(QPointF(x, f.top() + 2), QPointF(x, f.bottom() - 2));
  });
});

// The thumb source: rounded top cap, rounded bottom cap, a plain middle and a three-line grip.
RegisterPicture scrollBar("scroll_bar", [] {
  return drawStrip({kWidth, kThumbSource}, [](QPainter &p, const QRectF &f, StripState s) {
    const QColor fill = accentFill(s);
    const QRectF body(f.left() + 3, 0, f.width() - 6, 0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // One rounded 10-row rectangle: its upper half is the top cap, its lower half the bottom cap.
    p.drawRoundedRect(QRectF(body.left(), f.top(), body.width(), 10), 4, 4);
    p.fillRect(QRectF(body.left(), f.top() + 10, body.width(), 5), fill);  // middle 10-14
    p.fillRect(QRectF(body.left(), f.top() + 15, body.width(), 10), fill); // grip 15-24
    p.setPen(QPen(pal::text, 1));
    for (int i = 0; i < 3; ++i) {
      const qreal y = f.top() + 16.5 + 3 * i;
      p.drawLine(QPointF(body.left() + 3, y), QPointF(body.right() - 3, y));
    }
  });
});
