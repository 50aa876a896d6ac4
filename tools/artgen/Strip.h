#pragma once
// Four-frame picture strips (normal, hover, pressed, disabled) for the picture buttons.
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QPainterPath;

namespace artgen {

enum class StripState { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

// The look of a button face.
enum class ButtonStyle {
  Primary,   // accent-filled: the main action
  Secondary, // raised panel with a hairline: the other actions
  Danger,    // quiet until hovered, then red: close and stop
  Ghost,     // quiet until hovered: tool and icon buttons
};

struct FaceColors {
  QColor fill;  // face fill (transparent for a quiet face)
  QColor edge;  // outline (transparent for none)
  QColor ink;   // caption or glyph
  QColor sheen; // top highlight line (transparent for none)
};
FaceColors faceColors(ButtonStyle style, StripState state);

// A quiet glyph's ink per state (scroll-bar arrows): dim, bright blue, blue, greyed.
QColor stateInk(StripState state);
// An accent-filled part's fill per state (scroll-bar thumbs): blue, lighter, darker, greyed.
QColor accentFill(StripState state);

// Draws one frame: `frame` is the frame's rectangle within the strip.
using FramePainter = std::function<void(QPainter &p, const QRectF &frame, StripState state)>;

// A strip of four frames of `frame` size side by side on `background` (transparent by default).
QImage drawStrip(QSize frame, const FramePainter &paint, const QColor &background = Qt::transparent);

// A rounded button face in the style's colours for `state` (pressed faces sit one pixel lower).
void drawFace(QPainter &p, const QRectF &frame, ButtonStyle style, StripState state, qreal radius);

// A labelled button: the face with its caption centred (pixel size 0: chosen from the height).
QImage labelStrip(QSize frame, ButtonStyle style, const QString &caption, int pixelSize = 0,
                  const QColor &background = Qt::transparent);

// An icon button: the face with a glyph drawn by `glyph` in the state's ink inside the given box.
using GlyphPainter = std::function<void(QPainter &p, const QRectF &box, const QColor &ink)>;
QImage iconStrip(QSize frame, ButtonStyle style, const GlyphPainter &glyph, qreal radius = 4,
                 const QColor &background = Qt::transparent);

// Fills `path` with `ink`, anti-aliased, without an outline.
void fillPath(QPainter &p, const QPainterPath &path, const QColor &ink);

// The small 18 x 18 close cross of the side windows.
QImage smallCloseStrip();

} // namespace artgen
