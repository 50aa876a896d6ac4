// Pictures of the crop and effects editors: the backgrounds, the player, flip and turn buttons,
// the effect presets, the reset button and the seek thumb (the played part is the progress fill,
// stretched).
#include "Art.h"
#include "Glyphs.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace artgen;

namespace {

// Both backgrounds share this size. The captions at 366 and the divider at 555.5 in editorBack are
// plain numbers, so they don't follow a change of Height.
constexpr int Width = 900, Height = 600, TitleBand = 28;

// 900 x 600: the title strip, a frame round each 440 x 330 picture pane, the captions under them,
// the timeline's trough with its top at `trackTop`, and a divider above OK and cancel.
QImage editorBack(const QString &title, int trackTop) {
  QImage img = titledWindowBody(Width, Height, TitleBand, title, QRectF(300, 0, 560, TitleBand));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Each frame reaches 2 pixels past its pane on all sides: the left pane covers x 4 to 444 and y
  // 34 to 364, its frame 2 to 446 and 32 to 366, which is where the captions begin.
  for (int left : {4, 456})
    well(p, QRectF(left - 2, 32, 444, 334), 3);
  QFont small(faceName());
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(pal::textDim);
  p.drawText(QRectF(8, 366, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("オリジナル"));
  p.drawText(QRectF(460, 366, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("プレビュー"));
  well(p, QRectF(19, trackTop, 866, 8), 4);
  p.setPen(QPen(pal::line, 1));
  // The half-pixel y centres the 1-pixel pen on row 555. At a whole y, antialiasing would smear
  // the line over two rows.
  p.drawLine(QPointF(19, 555.5), QPointF(Width - 19, 555.5));
  return img;
}

RegisterPicture cropBack("crop_back", [] { return editorBack(QStringLiteral("クロップ・反転・回転"), 470); });
RegisterPicture editBack("edit_back", [] { return editorBack(QStringLiteral("エフェクト"), 464); });

// The effect presets, 59 x 50: a small landscape drawn the way the effect shows it, its name below,
// an accent frame round the face when down.
using Look = std::function<void(QImage &)>;

// The format must stay 32-bit, because perPixel reads the scan lines as QRgb. The landscape scales
// with `size`, but the sun's radius and the house are fixed in pixels. The sky covers the whole
// image, so it needs no fill beforehand.
QImage scene(QSize size) {
  QImage img(size, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(0x4f, 0x8f, 0xd8));
  sky.setColorAt(1, QColor(0xc8, 0xe0, 0xf4));
  p.fillRect(img.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf6, 0xc8, 0x3c));
  p.drawEllipse(QPointF(size.width() * 0.74, size.height() * 0.32), 4.5, 4.5);
  // The path is left open along the bottom edge; filling closes it back to its start.
  QPainterPath hills;
  hills.moveTo(0, size.height());
  hills.lineTo(0, size.height() * 0.62);
  hills.quadTo(size.width() * 0.3, size.height() * 0.3, size.width() * 0.55, size.height() * 0.66);
  hills.quadTo(size.width() * 0.8, size.height() * 0.45, size.width(), size.height() * 0.6);
  hills.lineTo(size.width(), size.height());
  p.setBrush(QColor(0x3c, 0x9a, 0x4e));
  p.drawPath(hills);
  p.setBrush(QColor(0xb0, 0x3a, 0x2e));
  p.drawRect(QRectF(size.width() * 0.2, size.height() * 0.56, 7, 6));
  return img;
}

// The weights add up to 256, so the shift brings the sum back to 0..255 and white stays 255. The
// sun's colour (246, 200, 60) gives 50682 >> 8 = 197.
int grey(QRgb c) { return (qRed(c) * 77 + qGreen(c) * 150 + qBlue(c) * 29) >> 8; }

// Works in place, row by row from the top left. `f` gets the old value of its own pixel, but
// pixels above and to the left are already rewritten, so a look that reads those neighbours has to
// take them from a copy.
void perPixel(QImage &img, const std::function<QRgb(QRgb, int, int)> &f) {
  for (int y = 0; y < img.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      row[x] = f(row[x], x, y);
  }
}

// Without the clamp a channel would wrap round: 230 + 55 has to end at 255, not at 29.
QRgb shifted(QRgb c, int d) {
  return qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
              std::clamp(qBlue(c) + d, 0, 255));
}

// Scales each channel's distance from the pixel's grey: 0 leaves pure grey, 1 changes nothing,
// more than 1 strengthens the colour. The house's (176, 58, 46) has grey 92, so 1.8 turns it into
// (243, 30, 9).
QRgb saturated(QRgb c, double k) {
  const int g = grey(c);
  auto ch = [&](int v) { return std::clamp(int(g + (v - g) * k), 0, 255); };
  return qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)));
}

// A grain that looks the same on every build.
int grain(int x, int y) { return int((x * 73856093u ^ y * 19349663u) % 41u) - 20; }

QImage boxBlurred(const QImage &img) {
  // Results go to a second image, so each average is taken from unblurred pixels only.
  QImage out = img;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      int r = 0, g = 0, b = 0, n = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          // Clamping repeats the border pixels instead of skipping them, so `n` is 25 everywhere.
          // The corner pixel itself counts 9 times in its own average.
          const int sx = std::clamp(x + dx, 0, img.width() - 1), sy = std::clamp(y + dy, 0, img.height() - 1);
          const QRgb c = img.pixel(sx, sy);
          r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
        }
      out.setPixel(x, y, qRgb(r / n, g / n, b / n));
    }
  return out;
}

// The order matters: presetStrip picks an entry by the same index that picks its name in
// presetNames. A look changes the image it is handed in place.
const std::pair<const char *, Look> looks[] = {
    {"なし", [](QImage &) {}},
    {"ハイライト", [](QImage &i) { perPixel(i, [](QRgb c, int, int) { return shifted(c, 55); }); }},
    {"暗く", [](QImage &i) { perPixel(i, [](QRgb c, int, int) { return shifted(c, -80); }); }},
    {"モノクロ", [](QImage &i) { perPixel(i, [](QRgb c, int, int) { return saturated(c, 0); }); }},
    {"鮮やか", [](QImage &i) { perPixel(i, [](QRgb c, int, int) { return saturated(c, 1.8); }); }},
    {"鉛筆画",
     [](QImage &i) {
       const QImage src = i;
       perPixel(i, [&src](QRgb c, int x, int y) {
         // Compares each pixel with its lower right neighbour; on the last column and row the
         // clamp keeps the lookup inside the image.
         const int d = std::abs(
             grey(c) - grey(src.pixel(std::min(x + 1, src.width() - 1), std::min(y + 1, src.height() - 1))));
         // Flat areas come out white and edges dark: a difference of 10 gives 195, and 43 or more
         // gives black.
         const int v = std::clamp(255 - d * 6, 0, 255);
         return qRgb(v, v, v);
       });
     }},
    {"ぼかし", [](QImage &i) { i = boxBlurred(i); }},
    {"シャープ",
     [](QImage &i) {
       // The blur has to be taken before perPixel starts to overwrite the image.
       const QImage soft = boxBlurred(i);
       perPixel(i, [&soft](QRgb c, int x, int y) {
         const QRgb s = soft.pixel(x, y);
         // Pushes a channel away from its blurred value by twice the difference: 100 over a
         // blurred 90 becomes 120, while flat areas stay as they are.
         auto ch = [](int v, int w) { return std::clamp(v + 2 * (v - w), 0, 255); };
         return qRgb(ch(qRed(c), qRed(s)), ch(qGreen(c), qGreen(s)), ch(qBlue(c), qBlue(s)));
       });
     }},
    {"エンボス",
     [](QImage &i) {
       // The copy is needed here, since the upper left neighbour has already been replaced when
       // its turn comes to be read.
       const QImage src = i;
       perPixel(i, [&src](QRgb c, int x, int y) {
         const QRgb n = src.pixel(std::max(x - 1, 0), std::max(y - 1, 0));
         // Flat areas become the middle grey 128. A pixel of grey 150 beside an upper left
         // neighbour of 100 gives 178, and the reverse gives 78.
         const int v = std::clamp(128 + grey(c) - grey(n), 0, 255);
         return qRgb(v, v, v);
       });
     }},
    {"ノイズ",
     [](QImage &i) { perPixel(i, [](QRgb c, int x, int y) { return shifted(c, grain(x, y) * 2); }); }},
    {"モザイク",
     [](QImage &i) {
       const QImage src = i;
       // Integer division rounds down to the tile's first pixel, so x = 20 reads column 18. With a
       // 47 x 28 picture the last tiles are cut to 5 columns and 4 rows.
       perPixel(i, [&src](QRgb, int x, int y) { return src.pixel(x / 6 * 6, y / 6 * 6); });
     }},
    {"オールド",
     [](QImage &i) {
       perPixel(i, [](QRgb c, int x, int y) {
         // grain gives -20 to 20, so halved it moves the grey by at most 10 either way.
         const int g = std::clamp(grey(c) + grain(x, y) / 2, 0, 255);
         // One scratch runs the full height; the other is broken, four rows drawn and three left
         // out.
         const bool scratch = x == 13 || (x == 30 && y % 7 < 4);
         const int v = scratch ? std::min(255, g + 70) : g;
         // The sepia tint: grey 100 becomes (130, 112, 80), and on a scratch (200, 182, 150). As
         // `v` is already within 0..255, each channel needs a limit on one side only.
         return qRgb(std::min(255, v + 30), std::min(255, v + 12), std::max(0, v - 20));
       });
     }},
};

// `n` indexes `looks` unchecked, so it must be 0 to 11.
QImage presetStrip(int n) {
  const QSize frame(59, 50);
  const QString caption = QString::fromUtf8(looks[n].first);
  return drawStrip(frame, [&](QPainter &p, const QRectF &r, StripState state) {
    drawFace(p, r.adjusted(0.5, 0.5, -0.5, -0.5), ButtonStyle::Secondary, state, 4);
    // 6 pixels are left on either side of the 47 in a 59-wide frame. Pressed moves the picture
    // down by one, and the caption box follows because its top is taken from `pic`.
    const QRectF pic(r.left() + 6, r.top() + 5 + (state == StripState::Pressed ? 1 : 0), 47, 28);
    // A fresh scene for every drawing, so one state's changes don't pile up on the next.
    QImage look = scene(pic.size().toSize());
    looks[n].second(look);
    // Applied after the look, so the disabled picture still shows its effect, only darker and with
    // a fifth of its colour left.
    if (state == StripState::Disabled)
      perPixel(look, [](QRgb c, int, int) { return saturated(shifted(c, -60), 0.2); });
    p.drawImage(pic.topLeft(), look);
    QFont f(faceName());
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(faceColors(ButtonStyle::Secondary, state).ink);
    p.drawText(QRectF(r.left(), pic.bottom() + 1, r.width(), r.bottom() - pic.bottom() - 2), Qt::AlignCenter,
               caption);
    // Drawn last to lie over the face. The 2-pixel pen is centred 1 pixel inside `r`, so the
    // ring's outer edge meets the frame's edge without being cut.
    if (state == StripState::Pressed) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(pal::accent, 2));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
    }
  });
}

// Must list the names in the order of `looks`, one for each entry; the loop below counts to 12 for
// both.
const char *const presetNames[] = {"edit_none",   "edit_highlight", "edit_darken", "edit_grayscale",
                                   "edit_bright", "edit_pencil",    "edit_blur",   "edit_sharpen",
                                   "edit_emboss", "edit_noise",     "edit_mosaic", "edit_oldfilm"};
// The lambda runs once, while the file's static objects are set up; the constant exists only to
// trigger it. `n` is captured by value because the stored function outlives the loop.
const bool presetsRegistered = [] {
  for (int n = 0; n < 12; ++n)
    resourcePictures().push_back({QLatin1String(presetNames[n]), [n] { return presetStrip(n); }});
  return true;
}();

// The 29 x 25 tool buttons share one quiet face.
QImage toolStrip(const GlyphPainter &glyph) { return iconStrip({29, 25}, ButtonStyle::Ghost, glyph, 4); }

RegisterPicture playButton("editor_play", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) {
    QPainterPath tri;
    tri.moveTo(b.left() + b.width() * 0.3, b.top() + b.height() * 0.2);
    tri.lineTo(b.left() + b.width() * 0.78, b.center().y());
    tri.lineTo(b.left() + b.width() * 0.3, b.bottom() - b.height() * 0.2);
    tri.closeSubpath();
    fillPath(p, tri, ink);
  });
});

RegisterPicture pauseButton("editor_pause", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) {
    QPainterPath bars;
    const qreal w = b.width() * 0.16, h = b.height() * 0.6, top = b.center().y() - h / 2;
    // The bars span 1.6 to 0.6 bar widths either side of the centre, which leaves a gap of 1.2
    // widths between them.
    bars.addRect(QRectF(b.center().x() - w * 1.6, top, w, h));
    bars.addRect(QRectF(b.center().x() + w * 0.6, top, w, h));
    fillPath(p, bars, ink);
  });
});

RegisterPicture stopButton("editor_stop", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) {
    QPainterPath square;
    // Sized by the height alone, so it stays square in a wider box.
    const qreal s = b.height() * 0.5;
    square.addRect(QRectF(b.center().x() - s / 2, b.center().y() - s / 2, s, s));
    fillPath(p, square, ink);
  });
});

// Two mirrored triangles either side of a dashed axis; `vertical` mirrors top and bottom.
void flipGlyph(QPainter &p, const QRectF &b, const QColor &ink, bool vertical) {
  p.save();
  // The painter's last call acts first on the points: the centre moves to the origin, turns by 90
  // degrees and moves back. The filled left triangle lands on top and the outlined right one
  // below.
  if (vertical) {
    p.translate(b.center());
    p.rotate(90);
    p.translate(-b.center());
  }
  // The shorter side sets the size, so both directions draw the same glyph.
  const qreal cx = b.center().x(), cy = b.center().y(), s = std::min(b.width(), b.height()) * 0.42;
  QPainterPath left, right;
  left.moveTo(cx - 2, cy - s);
  left.lineTo(cx - 2, cy + s);
  left.lineTo(cx - 2 - s, cy + s);
  left.closeSubpath();
  right.moveTo(cx + 2, cy - s);
  right.lineTo(cx + 2, cy + s);
  right.lineTo(cx + 2 + s, cy + s);
  right.closeSubpath();
  fillPath(p, left, ink);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(ink, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(right);
  p.restore();
}

RegisterPicture hflipButton("crop_hflip", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { flipGlyph(p, b, ink, false); });
});
RegisterPicture vflipButton("crop_vflip", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { flipGlyph(p, b, ink, true); });
});

// A three-quarter arc with an arrow head; `clockwise` turns right.
void turnGlyph(QPainter &p, const QRectF &b, const QColor &ink, bool clockwise) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal r = std::min(b.width(), b.height()) * 0.4;
  const QRectF circle(b.center().x() - r, b.center().y() - r, 2 * r, 2 * r);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise when
  // positive. Both arcs start at the top; -270 degrees ends at the left, 270 at the right.
  p.drawArc(circle, clockwise ? 90 * 16 : 90 * 16, clockwise ? -270 * 16 : 270 * 16);
  // The head at the arc's end: on the left for a right turn, on the right for a left turn.
  const QPointF tip(clockwise ? circle.left() : circle.right(), b.center().y());
  QPainterPath head;
  const qreal s = r * 0.55;
  head.moveTo(tip.x() - s, tip.y() - s * 0.2);
  head.lineTo(tip.x() + s, tip.y() - s * 0.2);
  head.lineTo(tip.x(), tip.y() + (clockwise ? -s : s));
  head.closeSubpath();
  p.restore();
  fillPath(p, head, ink);
}

RegisterPicture left90Button("crop_left90", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { turnGlyph(p, b, ink, false); });
});
RegisterPicture right90Button("crop_right90", [] {
  return toolStrip([](QPainter &p, const QRectF &b, const QColor &ink) { turnGlyph(p, b, ink, true); });
});

RegisterPicture resetButton("editor_reset", [] {
  return labelStrip({73, 23}, ButtonStyle::Secondary, QStringLiteral("リセット"), 12);
});

// The seek thumb, 19 x 19: an accent disc with a light rim.
RegisterPicture seekThumb("editor_thumb", [] {
  QImage img = transparentPicture(19, 19);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::text, 1.5));
  p.setBrush(pal::accent);
  // The rim reaches 0.75 outside this rectangle, to 1.25 and 17.75, so it isn't clipped by the
  // 19-pixel picture.
  p.drawEllipse(QRectF(2, 2, 15, 15));
  return img;
});

} // namespace
