// The main window: background, top-bar and tool-row buttons, the side panel's controls, the
// picture over an empty list and the task rows.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstring>

using namespace artgen;

namespace {
// Size of the window background and the height of its top band; haldorinBack hands all three to
// windowBody and starts the tool row at topBand.
constexpr int formW = 1000, formH = 670, topBand = 50;
// Used twice: haldorinBack sinks the list well here, and logoPicture takes its image size from it,
// so the empty-list picture keeps covering the well exactly.
const QRectF listRect(1, 115, 728, 470);
// The half-pixel offsets centre a 1 px outline on whole pixels: the left edge at 733.5 fills
// column 733, and the right edge at 733.5 + 262 = 995.5 fills column 995.
const QRectF sideRect(733.5, 111.5, 262, 494);

// Takes the colour by value, so a palette constant passed in keeps its own alpha; `a` runs from 0
// (clear) to 255 (opaque).
QColor alpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

// Sizes in pixels rather than points, so text keeps its fit in the fixed-size pictures whatever
// the screen resolution. `px` must be above zero.
QFont face(int px, bool bold = false) {
  QFont f(faceName());
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// Round caps reach half the pen width past each end point, so a stroke drawn edge to edge in a box
// sticks out a little: 0.9 px for the default 1.8.
QPen glyphPen(const QColor &ink, qreal w = 1.8) {
  return QPen(ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Glyphs, each filling `b`.
void plusGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  // The save and restore pair lets a caller go on with its own pen and brush after the glyph;
  // logoPicture relies on this between its drawing steps.
  p.save();
  p.setPen(glyphPen(ink, 2.2));
  p.drawLine(QPointF(b.center().x(), b.top()), QPointF(b.center().x(), b.bottom()));
  p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
  p.restore();
}

void chevronGlyph(QPainter &p, const QRectF &box, const QColor &ink) {
  // Square, centred in whatever box it gets.
  const qreal side = std::min(box.width(), box.height());
  // Takes the shorter side for both directions and centres it: a 10 x 20 box at the origin gives a
  // 10 x 10 square with its top at y 5. Without this a tall, narrow button would stretch the
  // arrow.
  const QRectF b(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  p.save();
  p.setPen(glyphPen(ink, 1.8));
  QPainterPath path;
  // The arms start at 32% and the tip lies at 68% of the height, equally far from the middle, so
  // the arrow looks centred. In a 12 px square the tip is 4.32 px below the arms.
  path.moveTo(b.left(), b.top() + b.height() * 0.32);
  path.lineTo(b.center().x(), b.top() + b.height() * 0.68);
  path.lineTo(b.right(), b.top() + b.height() * 0.32);
  p.drawPath(path);
  p.restore();
}

// The shaft ends 30% above the bottom, exactly at the tip of the head, which leaves a gap before
// the tray line. In a box 10 high the wings start at y 4, the tip is at 7 and the tray at 10.
void downloadGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 2));
  const qreal cx = b.center().x();
  p.drawLine(QPointF(cx, b.top()), QPointF(cx, b.bottom() - b.height() * 0.3));
  QPainterPath head;
  head.moveTo(cx - b.width() * 0.3, b.top() + b.height() * 0.4);
  head.lineTo(cx, b.bottom() - b.height() * 0.3);
  head.lineTo(cx + b.width() * 0.3, b.top() + b.height() * 0.4);
  p.drawPath(head);
  p.drawLine(QPointF(b.left(), b.bottom()), QPointF(b.right(), b.bottom()));
  p.restore();
}

// Counterpart of downloadGlyph with the head at the top edge; the shaft starts 20% above the tray
// so that the two don't touch.
void uploadGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 2));
  const qreal cx = b.center().x();
  p.drawLine(QPointF(cx, b.bottom() - b.height() * 0.2), QPointF(cx, b.top()));
  QPainterPath head;
  head.moveTo(cx - b.width() * 0.3, b.top() + b.height() * 0.3);
  head.lineTo(cx, b.top());
  head.lineTo(cx + b.width() * 0.3, b.top() + b.height() * 0.3);
  p.drawPath(head);
  p.drawLine(QPointF(b.left(), b.bottom()), QPointF(b.right(), b.bottom()));
  p.restore();
}

void trashGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.6));
  p.setBrush(Qt::NoBrush);
  const qreal w = b.width(), h = b.height();
  // The lid lies 20% down and the handle at the very top spans the middle 30% of the width.
  p.drawLine(QPointF(b.left(), b.top() + h * 0.2), QPointF(b.right(), b.top() + h * 0.2));
  p.drawLine(QPointF(b.left() + w * 0.35, b.top()), QPointF(b.right() - w * 0.35, b.top()));
  QPainterPath can;
  // The sides lean inwards, from 12% at the lid to 20% at the floor. The path stays open at the
  // top because the lid line already closes it.
  can.moveTo(b.left() + w * 0.12, b.top() + h * 0.2);
  can.lineTo(b.left() + w * 0.2, b.bottom());
  can.lineTo(b.right() - w * 0.2, b.bottom());
  can.lineTo(b.right() - w * 0.12, b.top() + h * 0.2);
  p.drawPath(can);
  p.drawLine(QPointF(b.center().x(), b.top() + h * 0.38), QPointF(b.center().x(), b.bottom() - h * 0.15));
  p.restore();
}

void folderGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.5));
  p.setBrush(Qt::NoBrush);
  QPainterPath f;
  const qreal h = b.height(), w = b.width();
  // Runs clockwise from the bottom left corner; closeSubpath adds the bottom edge. The tab takes
  // 38% of the width and slopes down to the folder's top edge at the halfway point.
  f.moveTo(b.left(), b.bottom());
  f.lineTo(b.left(), b.top());
  f.lineTo(b.left() + w * 0.38, b.top());
  f.lineTo(b.left() + w * 0.5, b.top() + h * 0.2);
  f.lineTo(b.right(), b.top() + h * 0.2);
  f.lineTo(b.right(), b.bottom());
  f.closeSubpath();
  p.drawPath(f);
  p.restore();
}

void dotsGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // The radius doesn't fall below 1.4 px, so the dots stay visible in small boxes; the floor
  // applies to boxes less than 10 px high.
  const qreal r = std::max<qreal>(1.4, b.height() * 0.14);
  // Steps of -1, 0 and 1 put the dots at the centre and 36% of the width to either side.
  for (int i = -1; i <= 1; ++i)
    p.drawEllipse(QPointF(b.center().x() + i * b.width() * 0.36, b.center().y()), r, r);
  p.restore();
}

void playGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  QPainterPath tri;
  // The base is set in by 15% because a triangle's weight lies near its base: the centroid moves
  // from 33% to about 43% of the width, so the sign looks better centred.
  tri.moveTo(b.left() + b.width() * 0.15, b.top());
  tri.lineTo(b.right(), b.center().y());
  tri.lineTo(b.left() + b.width() * 0.15, b.bottom());
  tri.closeSubpath();
  p.drawPath(tri);
  p.restore();
}

void stopGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // Insets a tenth on each side, so the 16 px box used by main_cancel gives a 12.8 px square.
  p.drawRoundedRect(b.adjusted(b.width() * 0.1, b.height() * 0.1, -b.width() * 0.1, -b.height() * 0.1), 2, 2);
  p.restore();
}

// Top-bar glyphs.
void noteGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.6));
  // The brush takes the ink as well, so the note's head is solid instead of an outline.
  p.setBrush(ink);
  const qreal w = b.width(), h = b.height();
  // The stem stands at 72% of the width, which is the right edge of the head: its centre at 50%
  // plus its radius of 22%.
  const QPointF stemTop(b.left() + w * 0.72, b.top());
  p.drawLine(stemTop, QPointF(stemTop.x(), b.bottom() - h * 0.2));
  p.drawLine(stemTop, QPointF(b.right(), b.top() + h * 0.22));
  p.drawEllipse(QPointF(b.left() + w * 0.5, b.bottom() - h * 0.18), w * 0.22, h * 0.16);
  p.restore();
}

void refreshGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.7));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This one
  // starts at 30 degrees and spans 280, which leaves an 80 degree gap for the arrow head.
  p.drawArc(b, 30 * 16, 280 * 16);
  const qreal a = 30 * M_PI / 180, r = b.width() / 2;
  // Finds the arc's starting point for the arrow head. The sine is subtracted because y grows
  // downwards: in a 20 px box at the origin the point is about (18.7, 5). The radius comes from
  // the width alone, so the box has to be square.
  const QPointF end(b.center().x() + r * std::cos(a), b.center().y() - r * std::sin(a));
  p.drawLine(end, end + QPointF(0, -b.height() * 0.32));
  p.drawLine(end, end + QPointF(-b.width() * 0.32, 0));
  p.restore();
}

void gearGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  const QPointF c = b.center();
  const qreal r = b.width() / 2;
  // Flat caps make the teeth end squarely. They start at 0.55 of the radius, inside the ring,
  // whose stroke covers 0.45 to 0.75, so no gap shows between ring and teeth.
  p.setPen(QPen(ink, r * 0.34, Qt::SolidLine, Qt::FlatCap));
  for (int i = 0; i < 8; ++i) {
    // Unit vector for one of eight teeth, 45 degrees apart.
    const QPointF dir(std::cos(i * M_PI / 4), std::sin(i * M_PI / 4));
    p.drawLine(c + dir * r * 0.55, c + dir * r * 1.02);
  }
  p.setPen(QPen(ink, r * 0.3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, r * 0.6, r * 0.6);
  p.restore();
}

void helpGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(b);
  // The size is cut to whole pixels, so a box 10 high gives a 7 px question mark. The box must be
  // at least 2 px high, or the size becomes zero.
  p.setFont(face(int(b.height() * 0.78), true));
  p.drawText(b.translated(0, 0.5), Qt::AlignCenter, QStringLiteral("?"));
  p.restore();
}

void menuGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.8));
  for (int i = 0; i < 3; ++i) {
    // Puts the bars at 18%, 50% and 82% of the height, evenly about the middle.
    const qreal y = b.top() + b.height() * (0.18 + 0.32 * i);
    p.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
  }
  p.restore();
}

void minimiseGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.8));
  // Drawn 1 px above the bottom so that the 1.8 px stroke stays inside the box.
  p.drawLine(QPointF(b.left(), b.bottom() - 1), QPointF(b.right(), b.bottom() - 1));
  p.restore();
}

void crossGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.8));
  p.drawLine(b.topLeft(), b.bottomRight());
  p.drawLine(b.topRight(), b.bottomLeft());
  p.restore();
}

// A button with a glyph on the left and a caption beside it.
QImage captionStrip(QSize size, ButtonStyle style, const GlyphPainter &glyph, const QString &caption,
                    int px) {
  // Corners are 6 px, or half the height on buttons lower than 12 px, where 6 would be more than
  // the side can hold.
  const qreal radius = std::min(size.height() / 2.0, 6.0);
  // The painter captures its surroundings by reference, including this function's arguments, so it
  // may be called only until drawStrip returns.
  return drawStrip(size, [&](QPainter &p, const QRectF &r, StripState state) {
    drawFace(p, r, style, state, radius);
    const FaceColors c = faceColors(style, state);
    // Moves glyph and caption down together by one pixel in the pressed frame, while the face
    // stays put.
    const qreal dy = state == StripState::Pressed ? 1 : 0;
    const QFont f = face(px, true);
    const qreal textW = QFontMetricsF(f).horizontalAdvance(caption);
    const qreal g = size.height() * 0.38, gap = 8;
    // Centres glyph, gap and caption as one group. On a 132 x 40 button with a caption 84 px wide,
    // the group is 15.2 + 8 + 84 = 107.2 px and starts 12.4 px from the left. A caption too long
    // for the button gives a negative offset and spills over both sides.
    const qreal left = r.left() + (r.width() - (g + gap + textW)) / 2;
    glyph(p, QRectF(left, r.center().y() - g / 2 + dy, g, g), c.ink);
    p.setFont(f);
    p.setPen(c.ink);
    // The rectangle is 2 px wider than the measured advance, which leaves room for a last letter
    // that reaches past it.
    p.drawText(QRectF(left + g + gap, r.top() + dy, textW + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               caption);
  });
}

// The list area's picture while it is empty: a drop target.
QImage logoPicture() {
  QImage img(int(listRect.width()), int(listRect.height()), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before painting; the transparent
  // fill also keeps the area outside the rounded corners clear.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  p.drawRoundedRect(QRectF(0, 0, img.width(), img.height()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  QPen dash(alpha(pal::line, 255), 1.5, Qt::DashLine);
  // Dash lengths count in pen widths, so with the 1.5 px pen {6, 5} means dashes of 9 px and gaps
  // of 7.5 px. Changing the pen width scales the pattern too.
  dash.setDashPattern({6, 5});
  p.setPen(dash);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(24.5, 24.5, img.width() - 49, img.height() - 49), 14, 14);

  // A film frame with a plus badge.
  const QRectF film(img.width() / 2.0 - 70, 120, 140, 100);
  p.setPen(QPen(pal::textDim, 2));
  p.setBrush(pal::panel);
  p.drawRoundedRect(film, 10, 10);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::line);
  // Five holes in each row, 24 px apart: they start at 14, 38, 62, 86 and 110 from the frame's
  // left edge. Both rows keep 8 px from the frame, since 17 less the hole's height of 9 is 8.
  for (int i = 0; i < 5; ++i) {
    p.drawRoundedRect(QRectF(film.left() + 14 + i * 24, film.top() + 8, 14, 9), 2, 2);
    p.drawRoundedRect(QRectF(film.left() + 14 + i * 24, film.bottom() - 17, 14, 9), 2, 2);
  }
  // The box reaches further right than left to work with playGlyph's own inset. The glyph restores
  // the painter, so the badge below is still drawn without an outline.
  playGlyph(p, QRectF(film.center().x() - 12, film.center().y() - 15, 28, 30), pal::textDim);
  // The badge is centred just inside the frame's lower right corner and painted after it, so it
  // covers the corner. Its lowest point is y 218 + 22 = 240, clear of the headline at 262.
  const QPointF badge(film.right() - 2, film.bottom() - 2);
  p.setBrush(pal::accent);
  p.drawEllipse(badge, 22, 22);
  plusGlyph(p, QRectF(badge.x() - 10, badge.y() - 10, 20, 20), pal::text);

  p.setFont(face(20, true));
  p.setPen(pal::text);
  // The text positions are fixed numbers measured from the top; they don't follow a change of
  // listRect's height.
  p.drawText(QRectF(0, 262, img.width(), 32), Qt::AlignCenter,
             QStringLiteral("ここにファイルをドラッグ＆ドロップ"));
  p.setFont(face(13));
  p.setPen(pal::textDim);
  p.drawText(QRectF(0, 298, img.width(), 24), Qt::AlignCenter,
             QStringLiteral("ビデオとオーディオのファイルを変換リストに追加します"));
  return img;
}

// A task row, 716 x 104: `fill` tints the card, `edge` outlines it.
QImage rowPicture(const QColor &fill, const QColor &edge, bool download) {
  QImage img(716, 104, QImage::Format_ARGB32_Premultiplied);
  // Fills the corners and the strip below the card with opaque background colour, so the row has
  // no transparent pixels.
  img.fill(pal::ink);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 104);
  g.setColorAt(0, fill.lighter(104));
  g.setColorAt(1, fill);
  p.setPen(QPen(edge, 1));
  p.setBrush(g);
  // With its outline the card ends at y 98, which leaves 6 of the 104 rows as the gap to the next
  // task. list_mask draws the same 98 px shape, so both must change together.
  p.drawRoundedRect(QRectF(0.5, 0.5, 715, 97), 6, 6);
  // Thumbnail bay and the divider between the source and output columns.
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  p.drawRoundedRect(QRectF(3, 2, 130, 93), 4, 4);
  p.setPen(QPen(alpha(pal::line, 180), 1));
  p.drawLine(QPointF(460.5, 28), QPointF(460.5, 72));
  // Download rows go without this horizontal rule. It starts 10 px right of the thumbnail bay,
  // which ends at x 133.
  if (!download) p.drawLine(QPointF(143, 77.5), QPointF(704, 77.5));
  return img;
}
} // namespace

static RegisterPicture haldorinBack("haldorin_back", [] {
  // windowBody supplies the base picture, and everything below is painted over it, so the order of
  // the steps decides what stays visible.
  QImage img = windowBody(formW, formH, topBand);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // Tool row.
  p.fillRect(QRectF(1, topBand, formW - 2, 60), alpha(pal::panelHi, 60));
  p.setPen(QPen(pal::line, 1));
  // The tool row's tint ends at y 50 + 60 = 110, and this line fills the pixel row right below it.
  p.drawLine(QPointF(1, 110.5), QPointF(formW - 1, 110.5));
  // Task list well (the list paints over it).
  well(p, listRect, 4);
  // Side panel: profile button, picture, codec labels, quality slider, settings button.
  p.setPen(QPen(pal::line, 1));
  // A partly clear fill lets the window body show through the panel.
  p.setBrush(alpha(pal::panelHi, 90));
  p.drawRoundedRect(sideRect, 6, 6);
  p.drawLine(QPointF(sideRect.left() + 10, 428.5), QPointF(sideRect.right() - 10, 428.5));
  // Compression track: the knob's left moves from 187 to 723.
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  // The track is the knob's travel plus its width: 723 - 187 + 18 = 554. If the 18 px
  // main_compress_knob or its range changes, this width must follow.
  p.drawRoundedRect(QRectF(187, 595, 554, 6), 3, 3);
  // Bottom band under the output row.
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(1, 612.5), QPointF(790, 612.5));
  // The output folder box.
  well(p, QRectF(104, 624, 470, 26), 4);
  return img;
});

// The top-bar strips share the size 28 x 28, so a new one should keep it to match its neighbours.
static RegisterPicture topCompanion("main_companion", [] {
  return iconStrip({28, 28}, ButtonStyle::Ghost, noteGlyph, 5);
});
static RegisterPicture topUpdate("main_update", [] {
  return iconStrip({28, 28}, ButtonStyle::Ghost, refreshGlyph, 5);
});
static RegisterPicture topOptions("main_options", [] {
  return iconStrip({28, 28}, ButtonStyle::Ghost, gearGlyph, 5);
});
static RegisterPicture topHelp("main_help", [] {
  return iconStrip({28, 28}, ButtonStyle::Ghost, helpGlyph, 5);
});
static RegisterPicture topMenu("main_menu", [] {
  return iconStrip({28, 28}, ButtonStyle::Ghost, menuGlyph, 5);
});
static RegisterPicture topMinimise("main_minimise", [] {
  return iconStrip({28, 28}, ButtonStyle::Ghost, minimiseGlyph, 5);
});
// The one top-bar button in the Danger style; the other six are Ghost.
static RegisterPicture topClose("main_close", [] {
  return iconStrip({28, 28}, ButtonStyle::Danger, crossGlyph, 5);
});

// main_add and main_add_more share the height and the Primary style, as the download pair below
// shares Secondary; restyle each pair together.
static RegisterPicture addVideo("main_add", [] {
  return captionStrip({132, 40}, ButtonStyle::Primary, plusGlyph, QStringLiteral("ファイル追加"), 14);
});
static RegisterPicture addMore("main_add_more", [] {
  return iconStrip({22, 40}, ButtonStyle::Primary, chevronGlyph, 5);
});
static RegisterPicture downloadVideo("main_download", [] {
  return captionStrip({132, 40}, ButtonStyle::Secondary, downloadGlyph, QStringLiteral("ダウンロード"), 14);
});
static RegisterPicture downloadMore("main_download_more", [] {
  return iconStrip({22, 40}, ButtonStyle::Secondary, chevronGlyph, 5);
});
static RegisterPicture clearButton("main_clear", [] {
  return captionStrip({100, 40}, ButtonStyle::Secondary, trashGlyph, QStringLiteral("クリア"), 14);
});
// Two frames joined into one: the merge editor.
void mergeGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.6));
  p.setBrush(Qt::NoBrush);
  // Each frame takes 42% of the width, which leaves a gap of 16% between them.
  const qreal w = b.width() * 0.42, h = b.height() * 0.5;
  p.drawRoundedRect(QRectF(b.left(), b.top(), w, h), 2, 2);
  p.drawRoundedRect(QRectF(b.right() - w, b.top(), w, h), 2, 2);
  QPainterPath join;
  // Leads from the middle of the left frame's lower edge down to the bottom centre and up to the
  // right frame, so the two appear to flow into one point.
  join.moveTo(b.left() + w / 2, b.top() + h);
  join.lineTo(b.center().x(), b.bottom());
  join.lineTo(b.right() - w / 2, b.top() + h);
  p.drawPath(join);
  p.restore();
}

static RegisterPicture mergeButton("main_merge", [] {
  return captionStrip({100, 40}, ButtonStyle::Secondary, mergeGlyph, QStringLiteral("マージ"), 14);
});
static RegisterPicture ftpButton("main_ftp", [] {
  return captionStrip({100, 40}, ButtonStyle::Secondary, uploadGlyph, QStringLiteral("FTP"), 14);
});

// The profile button: the current profile's caption is drawn by the button itself.
static RegisterPicture formatButton("main_format", [] {
  // Only the face and the arrow are painted. The arrow's 12 px box starts 24 px from the right
  // edge, so a caption has the 228 px before it; 7 px above and below centre the box in the height
  // of 26.
  return drawStrip({252, 26}, [](QPainter &p, const QRectF &r, StripState state) {
    drawFace(p, r, ButtonStyle::Secondary, state, 5);
    const QColor ink = faceColors(ButtonStyle::Secondary, state).ink;
    chevronGlyph(p, QRectF(r.right() - 24, r.top() + 7, 12, 12), ink);
  });
});

static RegisterPicture folderChoose("main_folder_choose", [] {
  return iconStrip({32, 26}, ButtonStyle::Secondary, dotsGlyph, 4);
});
static RegisterPicture folderOpen("main_folder_open", [] {
  return iconStrip({32, 26}, ButtonStyle::Secondary, folderGlyph, 4);
});

// Has the same 190 x 46 size as main_cancel, so either picture fits the same place.
static RegisterPicture runButton("main_run", [] {
  return captionStrip({190, 46}, ButtonStyle::Primary, playGlyph, QStringLiteral("変換開始"), 17);
});
static RegisterPicture cancelButton("main_cancel", [] {
  return drawStrip({190, 46}, [](QPainter &p, const QRectF &r, StripState state) {
    // Starts from the normal colour and replaces it for at most one other state. The face is
    // painted here with the danger colour instead of through drawFace, so changes to the shared
    // button faces don't reach this button.
    QColor fill = pal::danger;
    if (state == StripState::Hover) fill = pal::danger.lighter(115);
    if (state == StripState::Pressed) fill = pal::danger.darker(130);
    if (state == StripState::Disabled) fill = pal::disabled;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    const qreal dy = state == StripState::Pressed ? 1 : 0;
    const QFont f = face(17, true);
    const QString caption = QStringLiteral("中止");
    const qreal textW = QFontMetricsF(f).horizontalAdvance(caption);
    // Same centring as in captionStrip, with a fixed 16 px glyph: a caption 34 px wide leaves 190
    // - 16 - 8 - 34 = 132 px, so the group starts at 66.
    const qreal g = 16, left = r.left() + (r.width() - g - 8 - textW) / 2;
    stopGlyph(p, QRectF(left, r.center().y() - g / 2 + dy, g, g), pal::text);
    p.setFont(f);
    p.setPen(pal::text);
    p.drawText(QRectF(left + g + 8, r.top() + dy, textW + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               caption);
  });
});
static RegisterPicture setButton("main_set", [] {
  return labelStrip({85, 23}, ButtonStyle::Secondary, QStringLiteral("設定"), 12);
});

// The quality slider's scale, 232 x 97: the knob (24 x 34, top at 5) moves in steps of 45 from
// x 13; the five position buttons (44 x 43) stand below it from y 40.
static RegisterPicture qcScale("main_qc_scale", [] {
  QImage img(232, 97, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  // The bar is centred at y 22, the middle of the knob: top 5 plus half of 34. It runs from x 21
  // to 209, 4 px past the centres of the outer dots.
  p.drawRoundedRect(QRectF(21, 19, 188, 6), 3, 3);
  p.setBrush(pal::line);
  // A dot marks each knob position: the knob's left at 13 plus half its width of 24 gives 25, then
  // steps of 45 lead to 70, 115, 160 and 205. Changing the step or the knob's width means changing
  // these too.
  for (int i = 0; i < 5; ++i)
    p.drawEllipse(QPointF(25 + 45 * i, 22), 3.5, 3.5);
  return img;
});
static RegisterPicture qcKnob("main_qc_knob", [] {
  return drawStrip({24, 34}, [](QPainter &p, const QRectF &r, StripState state) {
    QColor fill = pal::accent;
    if (state == StripState::Hover) fill = pal::accentHi;
    if (state == StripState::Pressed) fill = pal::accentLo;
    if (state == StripState::Disabled) fill = pal::disabled;
    // The outline is derived from the fill, so it follows the state without a colour of its own.
    p.setPen(QPen(fill.darker(130), 1));
    p.setBrush(fill);
    // The visible knob is smaller than its 24 x 34 frame: with the outline it leaves 4 px at the
    // sides and 6 px above and below.
    p.drawRoundedRect(QRectF(r.left() + 4.5, r.top() + 6.5, 15, 21), 4, 4);
    p.setPen(QPen(alpha(Qt::white, state == StripState::Disabled ? 60 : 150), 1));
    for (int i = 0; i < 3; ++i)
      p.drawLine(QPointF(r.left() + 8.5, r.top() + 12.5 + i * 4),
                 QPointF(r.left() + 15.5, r.top() + 12.5 + i * 4));
  });
});

// Position buttons 44 x 43: normal, hover, down (the current position), disabled.
QImage qcStrip(const QString &caption) {
  return drawStrip({44, 43}, [caption](QPainter &p, const QRectF &r, StripState state) {
    // This local name hides the font function `face`, which is why the font below is asked for as
    // ::face. The button's face is 38 x 27 within the 44 x 43 frame.
    const QRectF face = r.adjusted(3, 8, -3, -8);
    // The pressed frame stands for the current position, not for a button held down, so it is
    // drawn as a Primary button at rest. The other frames keep the Ghost style and their own
    // state: hover, for example, stays Ghost with Hover.
    ButtonStyle style = state == StripState::Pressed ? ButtonStyle::Primary : ButtonStyle::Ghost;
    StripState shown = state == StripState::Pressed ? StripState::Normal : state;
    drawFace(p, face, style, shown, 5);
    QFont f = ::face(11, true);
    p.setFont(f);
    p.setPen(faceColors(style, shown).ink);
    p.drawText(face, Qt::AlignCenter, caption);
  });
}
// The five strips differ only in their caption, which has to fit the 38 px wide face in 11 px
// bold.
static RegisterPicture qcAuto("main_qc_auto", [] { return qcStrip(QStringLiteral("Auto")); });
static RegisterPicture qc480("main_qc_480", [] { return qcStrip(QStringLiteral("480")); });
static RegisterPicture qc720("main_qc_720", [] { return qcStrip(QStringLiteral("720")); });
static RegisterPicture qc1080("main_qc_1080", [] { return qcStrip(QStringLiteral("1080")); });
static RegisterPicture qc4k("main_qc_4k", [] { return qcStrip(QStringLiteral("4K")); });

// Compression switch 19 x 19 (off, hover, on, disabled) and its knob 18 x 18.
static RegisterPicture compressSwitch("main_compress_switch", [] {
  return drawStrip({19, 19}, [](QPainter &p, const QRectF &r, StripState state) {
    // Leaves a 14 x 14 box centred in the 19 px frame.
    const QRectF box = r.adjusted(2.5, 2.5, -2.5, -2.5);
    QColor edge = pal::line, fill = pal::ink;
    if (state == StripState::Hover) edge = pal::accentHi;
    // Pressed means switched on here: edge and fill both turn to the accent colour, and the tick
    // is added further down. The disabled frame has no tick.
    if (state == StripState::Pressed) edge = fill = pal::accent;
    if (state == StripState::Disabled) {
      edge = pal::disabled;
      fill = pal::panel;
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, 3, 3);
    if (state == StripState::Pressed) {
      QPainterPath tick;
      // Measured from the corner of the 14 px box, the tick runs from (3, 7) down to (6, 11) and
      // up to (11, 3).
      tick.moveTo(box.left() + 3, box.center().y());
      tick.lineTo(box.left() + 6, box.bottom() - 3);
      tick.lineTo(box.right() - 3, box.top() + 3);
      p.setPen(glyphPen(pal::text, 1.8));
      p.setBrush(Qt::NoBrush);
      p.drawPath(tick);
    }
  });
});
static RegisterPicture compressKnob("main_compress_knob", [] {
  // The 18 px frame width enters the length of the track in haldorin_back; the circle itself is 15
  // px across.
  return drawStrip({18, 18}, [](QPainter &p, const QRectF &r, StripState state) {
    QColor fill = pal::accent;
    if (state == StripState::Hover) fill = pal::accentHi;
    if (state == StripState::Pressed) fill = pal::accentLo;
    if (state == StripState::Disabled) fill = pal::disabled;
    p.setPen(QPen(fill.darker(140), 1));
    p.setBrush(fill);
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
  });
});

// logoPicture takes no arguments and returns the image, so it can be passed directly without a
// lambda.
static RegisterPicture logoImage("main_logo", logoPicture);

// Rows are light cards so the dark row texts read well on them.
static const QColor rowFill(0xe4, 0xe8, 0xef), rowSelected(0xd5, 0xe6, 0xfa), rowDownload(0xdc, 0xe1, 0xea);
// The row colours are defined above these objects because static objects in one source file are
// initialised in order, so the colours are ready before the lambdas can run. Rows 1 and 2 are
// plain and selected, 3 and 4 the same for downloads; 2 and 4 share their colours and differ only
// in the horizontal rule.
static RegisterPicture list1("list_1", [] { return rowPicture(rowFill, pal::line, false); });
static RegisterPicture list2("list_2", [] { return rowPicture(rowSelected, pal::accent, false); });
static RegisterPicture list3("list_3", [] { return rowPicture(rowDownload, pal::line, true); });
static RegisterPicture list4("list_4", [] { return rowPicture(rowSelected, pal::accent, true); });
// The row's shape: white inside, black outside.
static RegisterPicture listMask("list_mask", [] {
  // RGB32 carries no alpha, so the shape is given by brightness alone; antialiasing leaves grey
  // pixels along the round corners.
  QImage img(716, 104, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0, 0, 716, 98), 6, 6);
  return img;
});

// The side panel's profile pictures "Format/<icon>.png", 200 x 230 with alpha: a file card with a
// glyph of the profile's kind and its name on an accent band.
namespace {
// Selects the glyph in profilePicture; a new kind needs a case in the switch there, or its card
// stays without one.
enum class ProfileKind { Video, Audio, Resolution, Device, Web };

// `icon` becomes the file name and `caption` the text on the band. Both are read as Latin-1, so
// other characters would come out wrong.
struct ProfileIcon {
  const char *icon;
  ProfileKind kind;
  const char *caption;
};

// One picture file is registered for each entry, so a new profile needs only a new line. The icon
// names must differ, as two equal ones would share a path.
const ProfileIcon profileIcons[] = {
    {"1080p", ProfileKind::Resolution, "1080P"},
    {"2k", ProfileKind::Resolution, "2K"},
    {"4k", ProfileKind::Resolution, "4K"},
    {"720p", ProfileKind::Resolution, "720P"},
    {"aac", ProfileKind::Audio, "AAC"},
    {"ac3", ProfileKind::Audio, "AC3"},
    {"aiff", ProfileKind::Audio, "AIFF"},
    {"alac", ProfileKind::Audio, "ALAC"},
    {"av1", ProfileKind::Video, "AV1"},
    {"avi", ProfileKind::Video, "AVI"},
    {"car", ProfileKind::Device, "Car"},
    {"computer", ProfileKind::Device, "PC"},
    {"console", ProfileKind::Device, "Game"},
    {"dvd", ProfileKind::Video, "DVD"},
    {"f4v", ProfileKind::Video, "F4V"},
    {"feature", ProfileKind::Web, "Special"},
    {"flac", ProfileKind::Audio, "FLAC"},
    {"flv", ProfileKind::Video, "FLV"},
    {"frame", ProfileKind::Device, "Frame"},
    {"handheld", ProfileKind::Device, "Handheld"},
    {"hevc", ProfileKind::Video, "HEVC"},
    {"m4a", ProfileKind::Audio, "M4A"},
    {"m4b", ProfileKind::Audio, "M4B"},
    {"m4r", ProfileKind::Audio, "M4R"},
    {"m4v", ProfileKind::Video, "M4V"},
    {"mjpeg", ProfileKind::Video, "MJPEG"},
    {"mka", ProfileKind::Audio, "MKA"},
    {"mkv", ProfileKind::Video, "MKV"},
    {"mov", ProfileKind::Video, "MOV"},
    {"mp2", ProfileKind::Audio, "MP2"},
    {"mp3", ProfileKind::Audio, "MP3"},
    {"mp4", ProfileKind::Video, "MP4"},
    {"mpeg4", ProfileKind::Video, "MPEG-4"},
    {"mpg", ProfileKind::Video, "MPG"},
    {"ogg", ProfileKind::Audio, "OGG"},
    {"ogv", ProfileKind::Video, "OGV"},
    {"opus", ProfileKind::Audio, "OPUS"},
    {"phone", ProfileKind::Device, "Phone"},
    {"player", ProfileKind::Device, "Player"},
    {"social", ProfileKind::Web, "Social"},
    {"stick", ProfileKind::Device, "TV Stick"},
    {"tablet", ProfileKind::Device, "Tablet"},
    {"ts", ProfileKind::Video, "TS"},
    {"tv", ProfileKind::Device, "TV"},
    {"wav", ProfileKind::Audio, "WAV"},
    {"web", ProfileKind::Web, "Web"},
    {"webm", ProfileKind::Video, "WEBM"},
    {"wma", ProfileKind::Audio, "WMA"},
    {"wmv", ProfileKind::Video, "WMV"},
};

void deviceGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 2.4));
  p.setBrush(Qt::NoBrush);
  // The body takes the middle 44% of the width with 28% free on each side, so a 60 px box gives an
  // upright device 26.4 x 60.
  const QRectF screen(b.left() + b.width() * 0.28, b.top(), b.width() * 0.44, b.height());
  p.drawRoundedRect(screen, 6, 6);
  // This bar and the corner radius are fixed in pixels, unlike the body, and suit a box of about
  // the 60 px that profilePicture passes.
  p.drawLine(QPointF(screen.center().x() - 5, screen.bottom() - 7),
             QPointF(screen.center().x() + 5, screen.bottom() - 7));
  p.restore();
}

void globeGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(b);
  // A narrower ellipse of full height inside the circle reads as the meridians; the line below is
  // the equator.
  p.drawEllipse(b.adjusted(b.width() * 0.28, 0, -b.width() * 0.28, 0));
  p.drawLine(QPointF(b.left(), b.center().y()), QPointF(b.right(), b.center().y()));
  p.restore();
}

void resolutionGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 2.4));
  p.setBrush(Qt::NoBrush);
  // The screen covers 10% to 78% of the height, which leaves room for the separate foot line at
  // the bottom.
  const QRectF screen(b.left(), b.top() + b.height() * 0.1, b.width(), b.height() * 0.68);
  p.drawRoundedRect(screen, 5, 5);
  p.drawLine(QPointF(b.center().x() - b.width() * 0.2, b.bottom()),
             QPointF(b.center().x() + b.width() * 0.2, b.bottom()));
  p.setFont(face(int(b.height() * 0.3), true));
  // The text is the same for each resolution; the actual one appears in the band's caption.
  p.drawText(screen, Qt::AlignCenter, QStringLiteral("HD"));
  p.restore();
}

QImage profilePicture(const ProfileIcon &icon) {
  QImage img(200, 230, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The card with a folded corner.
  const QRectF card(32.5, 14.5, 135, 172);
  const qreal fold = 28;
  // The outline runs clockwise from the top left. Three corners are rounded by 8 px curves, and
  // the fourth is cut by a 28 px diagonal where the fold goes.
  QPainterPath shape;
  shape.moveTo(card.left() + 8, card.top());
  shape.lineTo(card.right() - fold, card.top());
  shape.lineTo(card.right(), card.top() + fold);
  shape.lineTo(card.right(), card.bottom() - 8);
  shape.quadTo(card.right(), card.bottom(), card.right() - 8, card.bottom());
  shape.lineTo(card.left() + 8, card.bottom());
  shape.quadTo(card.left(), card.bottom(), card.left(), card.bottom() - 8);
  shape.lineTo(card.left(), card.top() + 8);
  shape.quadTo(card.left(), card.top(), card.left() + 8, card.top());
  QLinearGradient body(card.topLeft(), card.bottomLeft());
  body.setColorAt(0, pal::panelHi.lighter(120));
  body.setColorAt(1, pal::panelHi);
  p.setPen(QPen(pal::line.lighter(130), 1));
  p.setBrush(body);
  p.drawPath(shape);
  // The flap's path is left open: filling closes it by itself, while the pen draws just the two
  // inner edges, since the diagonal is already part of the card's outline.
  QPainterPath corner;
  corner.moveTo(card.right() - fold, card.top());
  corner.lineTo(card.right() - fold, card.top() + fold);
  corner.lineTo(card.right(), card.top() + fold);
  p.setBrush(pal::line);
  p.drawPath(corner);
  // The band with the caption.
  const QRectF band(card.left() - 14, card.top() + 104, card.width() + 28, 40);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::accent);
  // The band sticks out 14 px on each side of the card, from x 18.5 to 181.5, and is painted after
  // it so that it wraps over the edges.
  p.drawRoundedRect(band, 6, 6);
  // Captions of more than five characters get the smaller font to fit the band: "MJPEG" is set in
  // 24 px, "MPEG-4" in 20 px.
  QFont f = face(icon.caption[0] && std::strlen(icon.caption) > 5 ? 20 : 24, true);
  p.setFont(f);
  p.setPen(pal::text);
  p.drawText(band, Qt::AlignCenter, QString::fromLatin1(icon.caption));
  // The kind's glyph above it.
  const QRectF g(card.center().x() - 30, card.top() + 26, 60, 60);
  // Glyphs share a 60 px box that ends 18 px above the band; the insets trim it for each shape, so
  // the play sign gets 44 x 48, shifted a little to the right.
  switch (icon.kind) {
  case ProfileKind::Video:
    playGlyph(p, g.adjusted(10, 6, -6, -6), pal::text);
    break;
  case ProfileKind::Audio:
    noteGlyph(p, g.adjusted(6, 4, -6, -4), pal::text);
    break;
  case ProfileKind::Resolution:
    resolutionGlyph(p, g, pal::text);
    break;
  case ProfileKind::Device:
    deviceGlyph(p, g, pal::text);
    break;
  case ProfileKind::Web:
    globeGlyph(p, g.adjusted(4, 4, -4, -4), pal::text);
    break;
  }
  // A soft floor shadow.
  p.setPen(Qt::NoPen);
  // The gradient fades out over 80 px, the ellipse's half width, so the shadow ends softly at its
  // sides. It starts at y 197, about 10 px below the card, which makes the card seem to float.
  QRadialGradient shadow(QPointF(100, 206), 80);
  shadow.setColorAt(0, QColor(0, 0, 0, 90));
  shadow.setColorAt(1, QColor(0, 0, 0, 0));
  p.setBrush(shadow);
  p.drawEllipse(QPointF(100, 206), 80, 9);
  return img;
}

// Exists for its initialiser, which runs at program start and adds the profile pictures to
// programFiles().
const bool profilePicturesRegistered = [] {
  // Each `icon` refers to an element of the static table, so the reference captured below stays
  // valid after the loop. Only the path is built now; the picture is painted and saved when the
  // stored function is called, which returns false if the file can't be written.
  for (const ProfileIcon &icon : profileIcons)
    programFiles().push_back(
        {QStringLiteral("Format/") + QString::fromLatin1(icon.icon) + QStringLiteral(".png"),
         [&icon](const QString &path) { return profilePicture(icon).save(path, "PNG"); }});
  return true;
}();
} // namespace
