#pragma once
// `RubberBand`: the rectangle the user drags and resizes over a picture pane: eight handles (corners
// and edge middles), the inside moves it, its frame drawn in a stipple of four red and three yellow
// pixels. No widget: the pane hands it mouse points and a painter.
#include <QColor>
#include <QPointF>
#include <QRectF>

#include <array>
#include <functional>

class QPainter;

class RubberBand {
public:
  // What a point over the band grabs.
  enum class Part { None, Inside, Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

  // Frame stipple, one colour per frame pixel in turn: four opaque red, three opaque yellow.
  static const std::array<QRgb, 7> &stipple();
  // Half the side of a handle square, pixels.
  static constexpr int HandleRadius = 3;
  // The smallest width and height the mouse can give the band, pixels.
  static constexpr double MinSize = 8;

  // The band in pane pixels (a floating-point rectangle).
  QRectF Location() const { return m_location; }
  // Sets the band without telling `onResizing` (code placing it, not the user); kept within the bounds.
  void setLocation(const QRectF &r);
  // The band is kept inside this rectangle (the pane's client area); empty: anywhere.
  void setBounds(const QRectF &bounds);

  bool Visible = false;      // drawn at all
  bool MouseEnabled = false; // takes the mouse (deaf while no picture is loaded)
  // Told after every mouse move that moved or resized the band.
  std::function<void()> onResizing;

  // The part under `at`; None when the band is hidden or deaf.
  Part hitTest(QPointF at) const;
  // The cursor a part shows (size-all inside, the matching sizing cursors on the handles).
  static Qt::CursorShape cursorFor(Part part);
  // The eight handle squares, in pane pixels, in Part order from Left to BottomRight.
  std::array<QRectF, 8> handles() const;

  // Mouse: a press on a part starts a drag (true when it grabbed something); moves resize or move
  // the band; the release ends the drag.
  bool mousePress(QPointF at);
  bool mouseMove(QPointF at);
  void mouseRelease();
  bool dragging() const { return m_grab != Part::None; }

  // Draws the stippled frame and the handles.
  void paint(QPainter &p) const;

private:
  QRectF clamped(QRectF r) const;
  QRectF m_location;
  QRectF m_bounds;
  Part m_grab = Part::None;
  QPointF m_pressAt;
  QRectF m_pressLocation;
};
