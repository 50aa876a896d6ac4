// Pictures of the preview player: the top and bottom bars, the transport buttons, the window
// buttons, the volume bar, the sound switch, the resize grip and the logo shown while nothing plays.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

using namespace artgen;

namespace {

// A right-pointing triangle in `b`, its point at `tipX` (a fraction of the width).
QPainterPath triangle(const QRectF &b, qreal left, qreal tip) {
  QPainterPath tri;
  tri.moveTo(b.left() + b.width() * left, b.top() + b.height() * 0.18);
  tri.lineTo(b.left() + b.width() * tip, b.center().y());
  tri.lineTo(b.left() + b.width() * left, b.bottom() - b.height() * 0.18);
  tri.closeSubpath();
  return tri;
}

// A bar `height` pixels high: the panel's top face over the ink, with a hairline on `edgeTop`.
QImage bar(int width, int height, bool edgeTop) {
  QImage img(width, height, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, pal::panelHi);
  g.setColorAt(1, pal::ink);
  p.fillRect(img.rect(), g);
  p.setPen(QPen(pal::line, 1));
  const qreal y = edgeTop ? 0.5 : height - 0.5;
  p.drawLine(QPointF(0, y), QPointF(width, y));
  return img;
}

// Top bar, stretched over the window's width.
RegisterPicture topBar("preview_top", [] { return bar(16, 21, false); });

// The title at the top bar's left: the product mark and "Vantiro".
RegisterPicture titlePicture("preview_title", [] {
  QImage img = bar(122, 21, false);
  QPainter p(&img);
  productMark(p, QRectF(5, 3, 15, 15));
  QFont f(faceName());
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(pal::textDim);
  p.drawText(QRectF(26, 0, 96, 21), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Vantiro"));
  return img;
});

// Bottom bar, stretched, and its right end under the resize grip.
RegisterPicture bottomBar("preview_bottom", [] { return bar(16, 51, true); });
RegisterPicture bottomEnd("preview_bottom_end", [] { return bar(25, 51, true); });

RegisterPicture playButton("preview_play", [] {
  return iconStrip(
      {41, 41}, ButtonStyle::Primary,
      [](QPainter &p, const QRectF &b, const QColor &ink) { fillPath(p, triangle(b, 0.36, 0.74), ink); }, 20);
});

RegisterPicture pauseButton("preview_pause", [] {
  return iconStrip(
      {41, 41}, ButtonStyle::Primary,
      [](QPainter &p, const QRectF &b, const QColor &ink) {
        QPainterPath bars;
        const qreal w = b.width() * 0.13, h = b.height() * 0.5, top = b.center().y() - h / 2;
        bars.addRoundedRect(QRectF(b.center().x() - w * 1.5, top, w, h), 1, 1);
        bars.addRoundedRect(QRectF(b.center().x() + w * 0.5, top, w, h), 1, 1);
        fillPath(p, bars, ink);
      },
      20);
});

RegisterPicture stopButton("preview_stop", [] {
  return iconStrip(
      {31, 31}, ButtonStyle::Ghost,
      [](QPainter &p, const QRectF &b, const QColor &ink) {
        QPainterPath square;
        const qreal s = b.height() * 0.36;
        square.addRoundedRect(QRectF(b.center().x() - s / 2, b.center().y() - s / 2, s, s), 1.5, 1.5);
        fillPath(p, square, ink);
      },
      15);
});

// A bar and a triangle pointing away from it; `forward` points right.
void skipGlyph(QPainter &p, const QRectF &b, const QColor &ink, bool forward) {
  const QRectF box = b.adjusted(b.width() * 0.28, b.height() * 0.3, -b.width() * 0.28, -b.height() * 0.3);
  QPainterPath path;
  const qreal barW = box.width() * 0.18;
  if (forward) {
    path.moveTo(box.left(), box.top());
    path.lineTo(box.right() - barW, box.center().y());
    path.lineTo(box.left(), box.bottom());
    path.closeSubpath();
    path.addRect(QRectF(box.right() - barW, box.top(), barW, box.height()));
  } else {
    path.moveTo(box.right(), box.top());
    path.lineTo(box.left() + barW, box.center().y());
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
    path.addRect(QRectF(box.left(), box.top(), barW, box.height()));
  }
  fillPath(p, path, ink);
}

RegisterPicture previousButton("preview_prev", [] {
  return iconStrip(
      {31, 31}, ButtonStyle::Ghost,
      [](QPainter &p, const QRectF &b, const QColor &ink) { skipGlyph(p, b, ink, false); }, 15);
});
RegisterPicture nextButton("preview_next", [] {
  return iconStrip(
      {31, 31}, ButtonStyle::Ghost,
      [](QPainter &p, const QRectF &b, const QColor &ink) { skipGlyph(p, b, ink, true); }, 15);
});

// The window buttons of the top bar, 24 x 17.
QImage windowButton(ButtonStyle style, const GlyphPainter &glyph) {
  return iconStrip({24, 17}, style, glyph, 3);
}

// Outlined rectangles at offsets from the glyph box's centre.
GlyphPainter framesGlyph(std::initializer_list<QRectF> frames) {
  const std::vector<QRectF> list(frames);
  return [list](QPainter &p, const QRectF &b, const QColor &ink) {
    p.save();
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    for (const QRectF &r : list)
      p.drawRect(r.translated(b.center()));
    p.restore();
  };
}

RegisterPicture closeButton("preview_close", [] {
  return windowButton(ButtonStyle::Danger, [](QPainter &p, const QRectF &b, const QColor &ink) {
    const qreal s = 4;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(b.center() + QPointF(-s, -s), b.center() + QPointF(s, s));
    p.drawLine(b.center() + QPointF(s, -s), b.center() + QPointF(-s, s));
    p.restore();
  });
});
RegisterPicture maximiseButton("preview_max", [] {
  return windowButton(ButtonStyle::Ghost, framesGlyph({QRectF(-4.5, -3.5, 9, 7)}));
});
RegisterPicture restoreButton("preview_restore", [] {
  return windowButton(ButtonStyle::Ghost, framesGlyph({QRectF(-2.5, -4.5, 7, 5), QRectF(-4.5, -1.5, 7, 5)}));
});

// A loudspeaker; `muted` crosses it out, otherwise two sound arcs.
void speakerGlyph(QPainter &p, const QRectF &b, const QColor &ink, bool muted) {
  QPainterPath cone;
  const qreal h = b.height();
  cone.moveTo(b.left(), b.top() + h * 0.35);
  cone.lineTo(b.left() + h * 0.22, b.top() + h * 0.35);
  cone.lineTo(b.left() + h * 0.5, b.top() + h * 0.1);
  cone.lineTo(b.left() + h * 0.5, b.bottom() - h * 0.1);
  cone.lineTo(b.left() + h * 0.22, b.bottom() - h * 0.35);
  cone.lineTo(b.left(), b.bottom() - h * 0.35);
  cone.closeSubpath();
  fillPath(p, cone, ink);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(muted ? pal::danger : ink, 1.1, Qt::SolidLine, Qt::RoundCap));
  const QPointF c(b.left() + h * 0.5, b.center().y());
  if (muted) {
    p.drawLine(QPointF(b.right() - h * 0.4, b.top() + h * 0.3), QPointF(b.right(), b.bottom() - h * 0.3));
    p.drawLine(QPointF(b.right(), b.top() + h * 0.3), QPointF(b.right() - h * 0.4, b.bottom() - h * 0.3));
  } else {
    for (const qreal r : {h * 0.25, h * 0.45})
      p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
  }
  p.restore();
}

RegisterPicture soundOn("preview_sound", [] {
  return drawStrip({15, 15}, [](QPainter &p, const QRectF &r, StripState s) {
    speakerGlyph(p, r.adjusted(1, 1, -1, -1), stateInk(s), false);
  });
});
RegisterPicture soundOff("preview_muted", [] {
  return drawStrip({15, 15}, [](QPainter &p, const QRectF &r, StripState s) {
    speakerGlyph(p, r.adjusted(1, 1, -1, -1), stateInk(s), true);
  });
});

// A transparent picture of `size` drawn by `draw`.
QImage clearPicture(QSize size, const std::function<void(QPainter &)> &draw) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return img;
}

// The volume bar: its trough (58 x 10), its fill (stretched) and its knob (5 x 10).
RegisterPicture volumeBack("preview_volume_back", [] {
  return clearPicture({58, 10}, [](QPainter &p) { well(p, QRectF(0.5, 2.5, 57, 5), 2); });
});
RegisterPicture volumeFill("preview_volume_fill", [] {
  return clearPicture({4, 10}, [](QPainter &p) { p.fillRect(QRectF(0, 3, 4, 4), pal::accent); });
});
RegisterPicture volumeKnob("preview_volume_knob", [] {
  return clearPicture({5, 10}, [](QPainter &p) {
    QPainterPath knob;
    knob.addRoundedRect(QRectF(0, 0, 5, 10), 2, 2);
    fillPath(p, knob, pal::text);
  });
});

// The played part of the seek bar, stretched.
RegisterPicture seekFill("preview_seek_fill", [] {
  QImage img(4, 5, QImage::Format_RGB32);
  img.fill(pal::accent);
  return img;
});

// Resize grip, 25 x 25, drawn over the bottom bar's end.
RegisterPicture grip("preview_grip", [] {
  return clearPicture({25, 25}, [](QPainter &p) {
    p.setPen(QPen(pal::textDim, 1.2));
    for (int i = 1; i <= 3; ++i)
      p.drawLine(QPointF(22 - 5 * i, 22), QPointF(22, 22 - 5 * i));
  });
});

// The logo shown while nothing plays, 464 x 291, on the video area's black.
RegisterPicture logo("preview_logo", [] {
  QImage img(464, 291, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF mark(232 - 48, 70, 96, 96);
  productMark(p, mark);
  QFont f(faceName());
  f.setPixelSize(34);
  f.setBold(true);
  p.setFont(f);
  p.setPen(pal::text);
  p.drawText(QRectF(0, 180, 464, 46), Qt::AlignCenter, QStringLiteral("Vantiro"));
  QFont small(faceName());
  small.setPixelSize(13);
  p.setFont(small);
  p.setPen(pal::textDim);
  p.drawText(QRectF(0, 226, 464, 24), Qt::AlignCenter, QStringLiteral("プレビュー"));
  return img;
});

} // namespace
