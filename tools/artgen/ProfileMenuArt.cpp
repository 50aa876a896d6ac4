// The profile menu: page buttons (normal and selected), the two section headers, the profile
// tiles (82 x 107, caption strip rows 90..106 left for the menu) and the clear-history tile.
#include "Art.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace artgen;

namespace {
// The menu's own light surfaces (the tile area is 0xEDEEF2 in R,G,B).
const QColor tileArea(0xed, 0xee, 0xf2);

// The size is in pixels, so it does not depend on the screen resolution. It is rounded to the
// nearest whole pixel and held at 1 or more, because Qt rejects a pixel size of zero or less: the
// HD text of a 24-pixel glyph asks for 6.24 and gets 6, that of a 34-pixel glyph asks for 8.84 and
// gets 9.
QFont face(qreal px, bool bold = false) {
  QFont f(faceName());
  f.setPixelSize(std::max(1, int(std::lround(px))));
  f.setBold(bold);
  return f;
}

// Round caps matter beyond looks: the single drawPoint in the Pad glyph relies on them to come out
// as a round dot as wide as the pen.
QPen pen(const QColor &ink, qreal w) { return QPen(ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Glyphs, each inside `b`.
enum class Glyph { Play, Note, Screen, Globe, Device, Star, Clock, Tv, Stick, Car, Frame, Pad, Erase };

// Shapes are written as fractions of the side `s` of a centred square, so one description serves
// the 24-pixel page buttons, the 34-pixel tiles and the 40-pixel headers. The painter starts with
// an outline pen and no fill, and a case that needs a solid part changes the brush itself. The
// save and restore pair keeps the pen, brush and font set here from reaching the caller.
void drawGlyph(QPainter &p, Glyph g, const QRectF &b, const QColor &ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The shorter side decides the scale and the square is centred in `b`, so a box that is not
  // square leaves margins instead of stretching the glyph.
  const qreal s = std::min(b.width(), b.height());
  const QRectF q(b.center().x() - s / 2, b.center().y() - s / 2, s, s);
  // Line width grows with the glyph but stops shrinking at 1.6: a side of 40 gives about 2.9, 24
  // gives about 1.7, and below 22.4 the floor takes over.
  const qreal lw = std::max<qreal>(1.6, s / 14);
  p.setPen(pen(ink, lw));
  p.setBrush(Qt::NoBrush);
  switch (g) {
  case Glyph::Play: {
    QPainterPath tri;
    tri.moveTo(q.left() + s * 0.22, q.top() + s * 0.1);
    tri.lineTo(q.right() - s * 0.1, q.center().y());
    tri.lineTo(q.left() + s * 0.22, q.bottom() - s * 0.1);
    tri.closeSubpath();
    // The triangle is fill alone; with the pen left on, it would grow by half a line width on all
    // sides.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(tri);
    break;
  }
  case Glyph::Note: {
    p.setBrush(ink);
    // The stem stands at 0.68 of the width, which is the right edge of the note head (centre 0.46
    // plus radius 0.22), so the two touch. Moving one means moving the other.
    const QPointF top(q.left() + s * 0.68, q.top() + s * 0.08);
    p.drawLine(top, QPointF(top.x(), q.bottom() - s * 0.24));
    p.drawLine(top, QPointF(q.right() - s * 0.06, q.top() + s * 0.3));
    p.drawEllipse(QPointF(q.left() + s * 0.46, q.bottom() - s * 0.22), s * 0.22, s * 0.16);
    break;
  }
  case Glyph::Screen:
    p.drawRoundedRect(QRectF(q.left() + s * 0.04, q.top() + s * 0.14, s * 0.92, s * 0.6), s * 0.06, s * 0.06);
    p.drawLine(QPointF(q.center().x() - s * 0.2, q.bottom() - s * 0.1),
               QPointF(q.center().x() + s * 0.2, q.bottom() - s * 0.1));
    // The text box below repeats the top and height of the screen outline, which centres the
    // letters in the screen and not in the whole glyph.
    p.setFont(face(s * 0.26, true));
    p.drawText(QRectF(q.left(), q.top() + s * 0.14, s, s * 0.6), Qt::AlignCenter, QStringLiteral("HD"));
    break;
  case Glyph::Globe:
    p.drawEllipse(q.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06));
    // Same height as the outer circle but inset by 0.32 at the sides, so this ellipse reads as a
    // meridian and touches the circle at top and bottom.
    p.drawEllipse(q.adjusted(s * 0.32, s * 0.06, -s * 0.32, -s * 0.06));
    p.drawLine(QPointF(q.left() + s * 0.06, q.center().y()), QPointF(q.right() - s * 0.06, q.center().y()));
    break;
  case Glyph::Device: {
    const QRectF body(q.left() + s * 0.28, q.top() + s * 0.04, s * 0.44, s * 0.92);
    p.drawRoundedRect(body, s * 0.08, s * 0.08);
    p.drawLine(QPointF(body.center().x() - s * 0.06, body.bottom() - s * 0.1),
               QPointF(body.center().x() + s * 0.06, body.bottom() - s * 0.1));
    break;
  }
  case Glyph::Pad: {
    const QRectF body(q.left() + s * 0.12, q.top() + s * 0.08, s * 0.76, s * 0.84);
    p.drawRoundedRect(body, s * 0.08, s * 0.08);
    p.drawPoint(QPointF(body.center().x(), body.bottom() - s * 0.08));
    break;
  }
  case Glyph::Tv:
    p.drawRoundedRect(QRectF(q.left() + s * 0.02, q.top() + s * 0.18, s * 0.96, s * 0.58), s * 0.05,
                      s * 0.05);
    // The post starts at 0.76, the lower edge of the screen (0.18 + 0.58), and ends on the base
    // line at 0.88.
    p.drawLine(QPointF(q.center().x(), q.top() + s * 0.76), QPointF(q.center().x(), q.bottom() - s * 0.12));
    p.drawLine(QPointF(q.center().x() - s * 0.24, q.bottom() - s * 0.12),
               QPointF(q.center().x() + s * 0.24, q.bottom() - s * 0.12));
    break;
  case Glyph::Stick:
    p.drawRoundedRect(QRectF(q.left() + s * 0.1, q.top() + s * 0.36, s * 0.62, s * 0.28), s * 0.06, s * 0.06);
    // The plug begins at 0.72, exactly where the body ends (0.1 + 0.62).
    p.drawRect(QRectF(q.left() + s * 0.72, q.top() + s * 0.42, s * 0.18, s * 0.16));
    break;
  case Glyph::Car: {
    QPainterPath body;
    body.moveTo(q.left() + s * 0.06, q.top() + s * 0.66);
    body.lineTo(q.left() + s * 0.06, q.top() + s * 0.48);
    body.lineTo(q.left() + s * 0.24, q.top() + s * 0.46);
    body.lineTo(q.left() + s * 0.36, q.top() + s * 0.26);
    body.lineTo(q.left() + s * 0.7, q.top() + s * 0.26);
    body.lineTo(q.left() + s * 0.82, q.top() + s * 0.46);
    body.lineTo(q.right() - s * 0.06, q.top() + s * 0.5);
    body.lineTo(q.right() - s * 0.06, q.top() + s * 0.66);
    body.closeSubpath();
    p.drawPath(body);
    // The fill is switched on after the body is drawn, so the body stays an outline and the wheels
    // are solid. Wheels reach from 0.62 to 0.78 and therefore cover the lower body line at 0.66;
    // drawn first, they would be crossed by it.
    p.setBrush(ink);
    p.drawEllipse(QPointF(q.left() + s * 0.28, q.top() + s * 0.7), s * 0.08, s * 0.08);
    p.drawEllipse(QPointF(q.left() + s * 0.72, q.top() + s * 0.7), s * 0.08, s * 0.08);
    break;
  }
  case Glyph::Frame:
    p.drawRect(q.adjusted(s * 0.06, s * 0.12, -s * 0.06, -s * 0.12));
    p.drawPolyline(QPolygonF(
        {QPointF(q.left() + s * 0.16, q.bottom() - s * 0.22), QPointF(q.left() + s * 0.4, q.top() + s * 0.46),
         QPointF(q.left() + s * 0.58, q.top() + s * 0.62), QPointF(q.left() + s * 0.7, q.top() + s * 0.5),
         QPointF(q.right() - s * 0.16, q.bottom() - s * 0.22)}));
    break;
  case Glyph::Star: {
    QPainterPath star;
    // Ten corners, 36 degrees apart, alternate between the outer radius 0.46 (even `i`) and the
    // inner radius 0.2 (odd `i`). The angle starts at minus 90 degrees, which points up because y
    // grows downwards, so corner 0 is the top tip and corner 1 the notch to its right.
    for (int i = 0; i < 10; ++i) {
      const qreal r = (i % 2 ? 0.2 : 0.46) * s;
      const qreal a = -M_PI / 2 + i * M_PI / 5;
      const QPointF pt(q.center().x() + r * std::cos(a), q.center().y() + r * std::sin(a));
      if (i == 0)
        star.moveTo(pt);
      else
        star.lineTo(pt);
    }
    star.closeSubpath();
    p.setBrush(ink);
    p.drawPath(star);
    break;
  }
  case Glyph::Clock:
    p.drawEllipse(q.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
    p.drawLine(q.center(), QPointF(q.center().x(), q.top() + s * 0.24));
    p.drawLine(q.center(), QPointF(q.center().x() + s * 0.2, q.center().y() + s * 0.08));
    break;
  case Glyph::Erase: {
    // A bin with a lid.
    const QRectF bin(q.left() + s * 0.22, q.top() + s * 0.3, s * 0.56, s * 0.62);
    p.drawRoundedRect(bin, s * 0.05, s * 0.05);
    p.drawLine(QPointF(q.left() + s * 0.12, q.top() + s * 0.22),
               QPointF(q.right() - s * 0.12, q.top() + s * 0.22));
    p.drawLine(QPointF(q.center().x() - s * 0.1, q.top() + s * 0.1),
               QPointF(q.center().x() + s * 0.1, q.top() + s * 0.1));
    // Ribs at these fractions of the glyph lie evenly about 0.5, the middle of the bin, which
    // spans 0.22 to 0.78.
    for (qreal f : {0.38, 0.5, 0.62})
      p.drawLine(QPointF(q.left() + s * f, bin.top() + s * 0.12),
                 QPointF(q.left() + s * f, bin.bottom() - s * 0.1));
    break;
  }
  }
  p.restore();
}

// The menu pages: name, button width, glyph and caption of the button.
struct PageArt {
  // Name the picture is registered under; the selected variant adds a "2" to it. It is read as
  // Latin-1, as is the caption.
  const char *text;
  int w;
  Glyph glyph;
  const char *caption;
};
// The registered closures keep references to these entries, so the table must have static storage
// and not become a local or a container that can move its elements.
const PageArt pages[] = {
    {"Custom", 69, Glyph::Star, "Custom"},
    {"Recent", 69, Glyph::Clock, "Recent"},
    {"Video", 94, Glyph::Play, "Video"},
    {"4KHD", 93, Glyph::Screen, "4K / HD"},
    {"Web", 94, Glyph::Globe, "Web"},
    {"Audio", 93, Glyph::Note, "Audio"},
    {"Apple", 63, Glyph::Device, "Apple"},
    {"Samsung", 63, Glyph::Device, "Samsung"},
    {"Microsoft", 63, Glyph::Pad, "Microsoft"},
    {"Google", 63, Glyph::Device, "Google"},
    {"LG", 63, Glyph::Tv, "LG"},
    {"Amazon", 63, Glyph::Pad, "Amazon"},
    {"Sony", 63, Glyph::Pad, "Sony"},
    {"HTC", 63, Glyph::Device, "HTC"},
    {"Lenovo", 63, Glyph::Pad, "Lenovo"},
    {"Huawei", 63, Glyph::Device, "Huawei"},
    {"TVs", 63, Glyph::Tv, "TVs"},
    {"Others", 63, Glyph::Frame, "Others"},
};

// Paints one button, 63 rows high, from top to bottom: glyph in rows 8 to 31, caption in rows 36
// to 55. `selected` changes colours and adds the bar but moves nothing, so the two pictures of a
// page can be swapped in place.
QImage pageButton(const PageArt &page, bool selected) {
  constexpr int h = 63;
  QImage img(page.w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient body(0, 0, 0, h);
  if (selected) {
    body.setColorAt(0, pal::accentHi);
    body.setColorAt(1, pal::accent);
  } else {
    body.setColorAt(0, pal::panelHi);
    body.setColorAt(1, pal::panel);
  }
  // A new QImage holds undefined pixels and this format has no alpha, so the fill has to cover the
  // whole picture before anything else is drawn.
  p.fillRect(img.rect(), body);
  // Hairline separators right and below; a bright bar under a selected page.
  p.setPen(QPen(selected ? pal::accentLo : pal::line, 1));
  // The half-pixel offset puts the line on the centre of the last column: a width of 69 gives x =
  // 68.5, the middle of column 68. At a whole number the one-pixel line would be smeared over two
  // columns.
  p.drawLine(QPointF(page.w - 0.5, 0), QPointF(page.w - 0.5, h));
  p.drawLine(QPointF(0, h - 0.5), QPointF(page.w, h - 0.5));
  // Covers rows 59 to 61 and leaves row 62 to the separator drawn just before.
  if (selected) p.fillRect(QRectF(0, h - 4, page.w, 3), pal::text);
  const QColor ink = selected ? pal::text : pal::textDim;
  drawGlyph(p, page.glyph, QRectF(page.w / 2.0 - 12, 8, 24, 24), selected ? pal::text : pal::accentHi);
  // The caption, made smaller until it fits the button.
  qreal px = 12;
  QFont f = face(px, true);
  // Sizes 12 down to 8 are measured; 7 is accepted without a check, so the loop ends even for a
  // caption that never fits. A 63-pixel button leaves 57 pixels for text. A new long caption
  // should be looked at in the finished picture.
  while (px > 7 && QFontMetricsF(f).horizontalAdvance(QString::fromLatin1(page.caption)) > page.w - 6)
    f = face(--px, true);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRectF(0, 36, page.w, 20), Qt::AlignCenter, QString::fromLatin1(page.caption));
  return img;
}

// The bool exists so that its initialiser runs during static initialisation and fills the
// registry. Drawing is put off until a stored closure is called.
const bool pagesRegistered = [] {
  for (const PageArt &page : pages) {
    // Capturing `page` by reference binds to the table entry and not to the loop variable, so it
    // stays valid after the loop. "Video" yields the pictures "Video" and "Video2".
    resourcePictures().push_back(
        {QString::fromLatin1(page.text), [&page] { return pageButton(page, false); }});
    resourcePictures().push_back(
        {QString::fromLatin1(page.text) + QLatin1Char('2'), [&page] { return pageButton(page, true); }});
  }
  return true;
}();

// The section headers between the page groups: 115 x 126 ("format") and 114 x 126 ("device").
QImage header(int w, const QString &title, Glyph glyph) {
  // Fixed height for both headers; the offsets below are absolute rows, with the glyph at 26 to
  // 65, the title at 74 to 95 and the short underline around 100. Horizontal positions follow `w`.
  constexpr int h = 126;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0, pal::ink);
  body.setColorAt(1, pal::panel);
  p.fillRect(img.rect(), body);
  p.fillRect(QRectF(0, 0, 3, h), pal::accent);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(w - 0.5, 0), QPointF(w - 0.5, h));
  drawGlyph(p, glyph, QRectF(w / 2.0 - 20, 26, 40, 40), pal::accent);
  p.setFont(face(15, true));
  p.setPen(pal::text);
  p.drawText(QRectF(0, 74, w, 22), Qt::AlignCenter, title);
  p.setPen(QPen(pal::accent, 2));
  p.drawLine(QPointF(w / 2.0 - 14, 100), QPointF(w / 2.0 + 14, 100));
  return img;
}

// The two headers differ by one pixel in width, so the width is passed in and not shared.
RegisterPicture formatHeader("format", [] { return header(115, QStringLiteral("FORMAT"), Glyph::Play); });
RegisterPicture deviceHeader("device", [] { return header(114, QStringLiteral("DEVICE"), Glyph::Device); });

// A tile: the card in rows 0..88 on the tile area, the caption strip below left blank.
QImage tileCard(Glyph glyph, const QString &label, const QColor &glyphInk, const QColor &band) {
  // The whole picture takes the menu's tile colour first. That colour stays visible outside the
  // card's rounded corners and in the caption strip, which must match the menu since there is no
  // alpha.
  QImage img(82, 107, QImage::Format_RGB32);
  img.fill(tileArea);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Half-pixel edges make the one-pixel outline sharp. With its pen the card covers rows 3 to 86,
  // clear of the caption strip that starts at row 90.
  const QRectF card(3.5, 3.5, 75, 83);
  QLinearGradient body(card.topLeft(), card.bottomLeft());
  body.setColorAt(0, pal::panelHi);
  body.setColorAt(1, pal::panel);
  p.setPen(QPen(pal::line, 1));
  p.setBrush(body);
  p.drawRoundedRect(card, 7, 7);
  drawGlyph(p, glyph, QRectF(card.center().x() - 17, card.top() + 10, 34, 34), glyphInk);
  // An empty label leaves out the band as well, so the card then carries the glyph alone.
  if (!label.isEmpty()) {
    const QRectF strip(card.left() + 7, card.top() + 52, card.width() - 14, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(strip, 4, 4);
    qreal px = 13;
    QFont f = face(px, true);
    // Same shrinking rule as in pageButton, starting at 13. The band is 61 pixels wide, which
    // leaves 57 for the label; size 7 is again used without measuring.
    while (px > 7 && QFontMetricsF(f).horizontalAdvance(label) > strip.width() - 4)
      f = face(--px, true);
    p.setFont(f);
    p.setPen(pal::text);
    p.drawText(strip, Qt::AlignCenter, label);
  }
  return img;
}

// Shares the tile layout, so it lines up with the profile tiles; the red glyph and the darker red
// band set it apart.
RegisterPicture clearHistory("clearhistory", [] {
  return tileCard(Glyph::Erase, QStringLiteral("CLEAR"), pal::danger, pal::danger.darker(130));
});

// One tile per picture name of the catalogue, registered as "tile_" + the name.
struct TileArt {
  // Key of the picture without its prefix: "4k" becomes "tile_4k". It must stay unique and keep
  // its case, while `label` is just the text painted on the band.
  const char *icon;
  Glyph glyph;
  const char *label;
};
// Referenced by the closures registered below, so it needs static storage like `pages`.
const TileArt tiles[] = {
    {"1080p", Glyph::Screen, "1080P"},  {"2k", Glyph::Screen, "2K"},       {"4k", Glyph::Screen, "4K"},
    {"720p", Glyph::Screen, "720P"},    {"aac", Glyph::Note, "AAC"},       {"ac3", Glyph::Note, "AC3"},
    {"aiff", Glyph::Note, "AIFF"},      {"alac", Glyph::Note, "ALAC"},     {"av1", Glyph::Play, "AV1"},
    {"avi", Glyph::Play, "AVI"},        {"car", Glyph::Car, "CAR"},        {"computer", Glyph::Screen, "PC"},
    {"console", Glyph::Pad, "GAME"},    {"dvd", Glyph::Play, "DVD"},       {"f4v", Glyph::Play, "F4V"},
    {"feature", Glyph::Star, "FX"},     {"flac", Glyph::Note, "FLAC"},     {"flv", Glyph::Play, "FLV"},
    {"frame", Glyph::Frame, "FRAME"},   {"handheld", Glyph::Pad, "HAND"},  {"hevc", Glyph::Play, "HEVC"},
    {"m4a", Glyph::Note, "M4A"},        {"m4b", Glyph::Note, "M4B"},       {"m4r", Glyph::Note, "M4R"},
    {"m4v", Glyph::Play, "M4V"},        {"mjpeg", Glyph::Play, "MJPEG"},   {"mka", Glyph::Note, "MKA"},
    {"mkv", Glyph::Play, "MKV"},        {"mov", Glyph::Play, "MOV"},       {"mp2", Glyph::Note, "MP2"},
    {"mp3", Glyph::Note, "MP3"},        {"mp4", Glyph::Play, "MP4"},       {"mpeg4", Glyph::Play, "MPEG4"},
    {"mpg", Glyph::Play, "MPG"},        {"ogg", Glyph::Note, "OGG"},       {"ogv", Glyph::Play, "OGV"},
    {"opus", Glyph::Note, "OPUS"},      {"phone", Glyph::Device, "PHONE"}, {"player", Glyph::Note, "PLAYER"},
    {"social", Glyph::Globe, "SOCIAL"}, {"stick", Glyph::Stick, "STICK"},  {"tablet", Glyph::Pad, "TABLET"},
    {"ts", Glyph::Play, "TS"},          {"tv", Glyph::Tv, "TV"},           {"wav", Glyph::Note, "WAV"},
    {"web", Glyph::Globe, "WEB"},       {"webm", Glyph::Play, "WEBM"},     {"wma", Glyph::Note, "WMA"},
    {"wmv", Glyph::Play, "WMV"},
};

const bool tilesRegistered = [] {
  // `t` refers to the table entry, which outlives the loop. A new tile needs no more than a new
  // row in the table.
  for (const TileArt &t : tiles)
    resourcePictures().push_back(
        {QStringLiteral("tile_") + QString::fromLatin1(t.icon),
         [&t] { return tileCard(t.glyph, QString::fromLatin1(t.label), pal::accentHi, pal::accent); }});
  return true;
}();
} // namespace
