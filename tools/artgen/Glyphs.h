#pragma once
// Glyphs more than one window's pictures draw.
#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace artgen {
// A speaker in `box` (its height sets the size); `muted` crosses it out, otherwise two sound waves.
void soundGlyph(QPainter &p, const QRectF &box, const QColor &ink, bool muted);
// A picture of `w` x `h` pixels, transparent, to draw on.
QImage transparentPicture(int w, int h);
} // namespace artgen
