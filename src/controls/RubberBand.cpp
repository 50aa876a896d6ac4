/*
 * Keeps a rectangle that the mouse can move and resize, and draws it with its handles. A press
 * records the part hit, the point and the rectangle at that moment; each move works out a new
 * rectangle from those, limits it to the bounds and calls onResizing if it changed; the release
 * clears the grabbed part. Hit testing and painting both take the handle squares from handles(),
 * so what is seen and what can be grabbed stay together.
 */
#include "controls/RubberBand.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

const std::array<QRgb, 7> &RubberBand::stipple() {
  static const std::array<QRgb, 7> colours = {0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000,
                                              0xFFFFFF00, 0xFFFFFF00, 0xFFFFFF00};
  return colours;
}

void RubberBand::setBounds(const QRectF &bounds) {
  m_bounds = bounds;
  // Smaller bounds can leave the old band outside, so it is fitted again, without calling
  // onResizing.
  m_location = clamped(m_location);
}

// normalized() turns a rectangle with negative width or height the right way round before it is
// limited.
void RubberBand::setLocation(const QRectF &r) { m_location = clamped(r.normalized()); }

QRectF RubberBand::clamped(QRectF r) const {
  if (m_bounds.isEmpty()) return r;
  // Too large: as large as the bounds; then pushed back inside without changing its size.
  r.setWidth(std::min(r.width(), m_bounds.width()));
  // Both sizes are cut before the clamps below, because std::clamp needs its lower limit not to
  // exceed its upper one. With bounds 0 to 100, a band 20 wide at 90 is moved to 80.
  r.setHeight(std::min(r.height(), m_bounds.height()));
  r.moveLeft(std::clamp(r.left(), m_bounds.left(), m_bounds.right() - r.width()));
  r.moveTop(std::clamp(r.top(), m_bounds.top(), m_bounds.bottom() - r.height()));
  return r;
}

std::array<QRectF, 8> RubberBand::handles() const {
  const QRectF &r = m_location;
  const double s = 2 * HandleRadius + 1;
  auto at = [s](double x, double y) { return QRectF(x - s / 2, y - s / 2, s, s); };
  const double cx = r.center().x(), cy = r.center().y();
  // This order must match Part from Left on, since hitTest turns an index into a Part by adding it
  // to Part::Left: index 7 gives BottomRight.
  return {at(r.left(), cy),      at(cx, r.top()),        at(r.right(), cy),        at(cx, r.bottom()),
          at(r.left(), r.top()), at(r.right(), r.top()), at(r.left(), r.bottom()), at(r.right(), r.bottom())};
}

RubberBand::Part RubberBand::hitTest(QPointF at) const {
  if (!Visible || !MouseEnabled) return Part::None;
  // Each square is tested one pixel larger on every side, and handles win over the inside.
  const auto h = handles();
  // Corners first: on a small band they overlap the edge handles.
  for (int i = 7; i >= 0; --i)
    if (h[size_t(i)].adjusted(-1, -1, 1, 1).contains(at)) return Part(int(Part::Left) + i);
  return m_location.contains(at) ? Part::Inside : Part::None;
}

Qt::CursorShape RubberBand::cursorFor(Part part) {
  switch (part) {
  case Part::Inside:
    return Qt::SizeAllCursor;
  case Part::Left:
  case Part::Right:
    return Qt::SizeHorCursor;
  case Part::Top:
  case Part::Bottom:
    return Qt::SizeVerCursor;
  case Part::TopLeft:
  case Part::BottomRight:
    return Qt::SizeFDiagCursor;
  case Part::TopRight:
  case Part::BottomLeft:
    return Qt::SizeBDiagCursor;
  case Part::None:
    break;
  }
  return Qt::ArrowCursor;
}

bool RubberBand::mousePress(QPointF at) {
  m_grab = hitTest(at);
  m_pressAt = at;
  // Moves start from this copy and not from the last position, so a mouse that overshoots the
  // bounds has to come back to the edge before the band follows again.
  m_pressLocation = m_location;
  return m_grab != Part::None;
}

bool RubberBand::mouseMove(QPointF at) {
  if (m_grab == Part::None) return false;
  const QPointF d = at - m_pressAt;
  QRectF r = m_pressLocation;
  if (m_grab == Part::Inside) {
    r.translate(d);
  } else {
    // The edges the handle holds follow the mouse, up to the bounds and the smallest size.
    const bool left = m_grab == Part::Left || m_grab == Part::TopLeft || m_grab == Part::BottomLeft;
    const bool right = m_grab == Part::Right || m_grab == Part::TopRight || m_grab == Part::BottomRight;
    const bool top = m_grab == Part::Top || m_grab == Part::TopLeft || m_grab == Part::TopRight;
    const bool bottom = m_grab == Part::Bottom || m_grab == Part::BottomLeft || m_grab == Part::BottomRight;
    const bool bounded = !m_bounds.isEmpty();
    if (left) {
      // The opposite edge stays put and stops this one: with a band from 10 to 50, a drag of 38 to
      // the right would give 48, but the left edge halts at 42, leaving a width of 8.
      double x = std::min(r.left() + d.x(), r.right() - MinSize);
      if (bounded) x = std::max(x, m_bounds.left());
      r.setLeft(x);
    }
    if (right) {
      double x = std::max(r.right() + d.x(), r.left() + MinSize);
      if (bounded) x = std::min(x, m_bounds.right());
      r.setRight(x);
    }
    if (top) {
      double y = std::min(r.top() + d.y(), r.bottom() - MinSize);
      if (bounded) y = std::max(y, m_bounds.top());
      r.setTop(y);
    }
    if (bottom) {
      double y = std::max(r.bottom() + d.y(), r.top() + MinSize);
      if (bounded) y = std::min(y, m_bounds.bottom());
      r.setBottom(y);
    }
  }
  r = clamped(r);
  // Still true when nothing changed, because the drag is under way; just the callback is skipped.
  if (r == m_location) return true;
  m_location = r;
  if (onResizing) onResizing();
  return true;
}

void RubberBand::mouseRelease() { m_grab = Part::None; }

void RubberBand::paint(QPainter &p) const {
  if (!Visible) return;
  // The frame's pixels clockwise from the top-left corner, each taking the next stipple colour.
  const int x1 = int(std::lround(m_location.left())), y1 = int(std::lround(m_location.top()));
  // The right and bottom edges are exclusive: a band from 10 to 30 has its last column at 29. The
  // max keeps at least one pixel.
  const int x2 = std::max(x1, int(std::lround(m_location.right())) - 1);
  const int y2 = std::max(y1, int(std::lround(m_location.bottom())) - 1);
  // Points are gathered by stipple slot, so the pen is set at most seven times and not once per
  // pixel.
  std::array<std::vector<QPoint>, 7> byColour;
  size_t i = 0;
  // The counter runs on across the corners, so the pattern does not restart on each side.
  auto put = [&](int x, int y) { byColour[i++ % 7].push_back(QPoint(x, y)); };
  for (int x = x1; x <= x2; ++x)
    put(x, y1);
  for (int y = y1 + 1; y <= y2; ++y)
    put(x2, y);
  // The tests keep a frame one pixel high or wide from being traced back over itself, which would
  // overwrite its colours.
  if (y2 > y1)
    for (int x = x2 - 1; x >= x1; --x)
      put(x, y2);
  if (x2 > x1)
    for (int y = y2 - 1; y > y1; --y)
      put(x1, y);
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  for (size_t c = 0; c < 7; ++c) {
    if (byColour[c].empty()) continue;
    p.setPen(QPen(QColor::fromRgba(stipple()[c]), 1));
    p.drawPoints(byColour[c].data(), int(byColour[c].size()));
  }
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  for (const QRectF &h : handles()) {
    // A one-pixel pen makes drawRect cover one pixel more than the given size, so 6 gives the 7
    // pixels of a handle square.
    const QRect px(int(std::lround(h.left())), int(std::lround(h.top())), 2 * HandleRadius, 2 * HandleRadius);
    p.drawRect(px);
  }
  p.restore();
}
