/*
 * Builds the four-frame button pictures, with drawStrip as the common base: it lays out the frames
 * and calls a painter once for each state, in enum order. labelStrip and iconStrip supply painters
 * that first draw a face with drawFace and then put a caption or glyph on it. Both face and ink
 * come from faceColors, so a style's look is changed there and nowhere else. stateInk and
 * accentFill are separate colour choices for parts that have no button face.
 */
#include "Strip.h"

#include "Art.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace artgen {

namespace {
QColor withAlpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}
} // namespace

// Values are listed in field order: fill, edge, ink, sheen. The inner switches return for all four
// states, so the breaks after them are reached just for a value outside the enum, which ends at
// the plain fallback in the last line.
FaceColors faceColors(ButtonStyle style, StripState state) {
  // Has alpha 0, which drawFace takes as a sign to leave out the outline or the sheen.
  const QColor none = Qt::transparent;
  switch (style) {
  case ButtonStyle::Primary:
    switch (state) {
    case StripState::Normal:
      return {pal::accent, pal::accentLo, pal::text, withAlpha(Qt::white, 70)};
    case StripState::Hover:
      return {pal::accentHi, pal::accent, Qt::white, withAlpha(Qt::white, 90)};
    case StripState::Pressed:
      return {pal::accentLo, pal::accentLo.darker(130), pal::text, none};
    case StripState::Disabled:
      return {pal::disabled, pal::disabled.darker(120), pal::textDim, none};
    }
    break;
  case ButtonStyle::Secondary:
    switch (state) {
    case StripState::Normal:
      return {pal::panelHi, pal::line, pal::text, withAlpha(Qt::white, 30)};
    case StripState::Hover:
      return {pal::panelHi.lighter(125), pal::accentHi, Qt::white, withAlpha(Qt::white, 40)};
    case StripState::Pressed:
      return {pal::ink, pal::accentLo, pal::text, none};
    case StripState::Disabled:
      return {pal::panel, pal::line, pal::disabled.lighter(130), none};
    }
    break;
  // No state of this style has an edge, so the red fill appears on hover without a frame.
  case ButtonStyle::Danger:
    switch (state) {
    case StripState::Normal:
      return {none, none, pal::textDim, none};
    case StripState::Hover:
      return {pal::danger, none, Qt::white, none};
    case StripState::Pressed:
      return {pal::danger.darker(135), none, pal::text, none};
    case StripState::Disabled:
      return {none, none, pal::disabled, none};
    }
    break;
  case ButtonStyle::Ghost:
    switch (state) {
    case StripState::Normal:
      return {none, none, pal::textDim, none};
    case StripState::Hover:
      return {pal::panelHi, pal::line, pal::text, none};
    case StripState::Pressed:
      return {pal::ink, pal::accentLo, pal::accentHi, none};
    case StripState::Disabled:
      return {none, none, pal::disabled, none};
    }
    break;
  }
  return {none, none, pal::text, none};
}

// Normal is handled by the default branch, which also catches values outside the enum.
QColor stateInk(StripState state) {
  switch (state) {
  case StripState::Hover:
    return pal::accentHi;
  case StripState::Pressed:
    return pal::accent;
  case StripState::Disabled:
    return pal::disabled;
  default:
    return pal::textDim;
  }
}

// Unlike stateInk, a pressed part goes darker than its normal colour here, since this colours
// whole surfaces.
QColor accentFill(StripState state) {
  switch (state) {
  case StripState::Hover:
    return pal::accentHi;
  case StripState::Pressed:
    return pal::accentLo;
  case StripState::Disabled:
    return pal::disabled;
  default:
    return pal::accent;
  }
}

// The result is four times the frame's width: a 19 x 19 frame gives 76 x 19. Painters receive
// their rectangle in strip coordinates and must offset from it, or the later frames would be drawn
// in the first one's place and clipped away.
QImage drawStrip(QSize frame, const FramePainter &paint, const QColor &background) {
  QImage img(frame.width() * 4, frame.height(), QImage::Format_ARGB32_Premultiplied);
  img.fill(background);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (int i = 0; i < 4; ++i) {
    const QRectF r(i * frame.width(), 0, frame.width(), frame.height());
    p.save();
    // Keeps a painter from spilling into the neighbouring frame. The restore after the call drops
    // the clip and also the pen, brush and font that the painter set.
    p.setClipRect(r);
    // The loop index becomes the state, so the enum's values 0 to 3 are the frame order in the
    // picture.
    paint(p, r, static_cast<StripState>(i));
    p.restore();
  }
  p.end();
  return img;
}

void drawFace(QPainter &p, const QRectF &frame, ButtonStyle style, StripState state, qreal radius) {
  const FaceColors c = faceColors(style, state);
  // Half-pixel insets keep one-pixel outlines crisp.
  const QRectF face = frame.adjusted(0.5, 0.5, -0.5, -0.5);
  p.save();
  p.setPen(c.edge.alpha() ? QPen(c.edge, 1) : QPen(Qt::NoPen));
  p.setBrush(c.fill);
  p.drawRoundedRect(face, radius, radius);
  // The highlight is shortened by the radius at both ends to stay on the straight part of the top
  // edge, one pixel below the outline.
  if (c.sheen.alpha()) {
    p.setPen(QPen(c.sheen, 1));
    p.drawLine(QPointF(face.left() + radius, face.top() + 1), QPointF(face.right() - radius, face.top() + 1));
  }
  p.restore();
}

QImage labelStrip(QSize frame, ButtonStyle style, const QString &caption, int pixelSize,
                  const QColor &background) {
  // Integer arithmetic, about 55 percent of the height and at least 9: a height of 23 gives 12, a
  // height of 16 gives 8 and is raised to 9.
  const int px = pixelSize > 0 ? pixelSize : std::max(9, frame.height() * 11 / 20);
  // Limited to half the height, so that low frames end in a half circle at most; from a height of
  // 12 on it is 6.
  const qreal radius = std::min(frame.height() / 2.0, 6.0);
  // The painter captures locals by reference, which is fine because drawStrip has finished calling
  // it when it returns.
  return drawStrip(
      frame,
      [&](QPainter &p, const QRectF &r, StripState state) {
        drawFace(p, r, style, state, radius);
        QFont f(faceName());
        f.setPixelSize(px);
        f.setBold(true);
        p.setFont(f);
        p.setPen(faceColors(style, state).ink);
        // A pressed caption drops by one pixel while the face stays where it is.
        const QRectF textBox = r.translated(0, state == StripState::Pressed ? 1 : 0);
        p.drawText(textBox, Qt::AlignCenter, caption);
      },
      background);
}

QImage iconStrip(QSize frame, ButtonStyle style, const GlyphPainter &glyph, qreal radius,
                 const QColor &background) {
  return drawStrip(
      frame,
      [&](QPainter &p, const QRectF &r, StripState state) {
        drawFace(p, r, style, state, radius);
        // 28 percent of the shorter side is kept free on all sides: an 18-pixel frame has an inset
        // of 5.04 and leaves a glyph box of 7.92.
        const qreal inset = std::min(r.width(), r.height()) * 0.28;
        QRectF box = r.adjusted(inset, inset, -inset, -inset);
        if (state == StripState::Pressed) box.translate(0, 1);
        glyph(p, box, faceColors(style, state).ink);
      },
      background);
}

void fillPath(QPainter &p, const QPainterPath &path, const QColor &ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(path);
  p.restore();
}

QImage smallCloseStrip() {
  return iconStrip(
      {18, 18}, ButtonStyle::Danger,
      [](QPainter &p, const QRectF &box, const QColor &ink) {
        // Pulls the ends in by half a pixel, since the round caps reach 0.8 beyond the end points.
        const QRectF cross = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.save();
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
        p.restore();
      },
      3);
}

} // namespace artgen
