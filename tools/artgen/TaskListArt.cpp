// The task rows' marks and overlays: tick box, rename mark, finished-task thumbnail, track boxes,
// trim/crop/effects mark strips, the not-editable marks, progress fills, the play and remove marks,
// and the narrow scroll bar beside the list.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace artgen;

namespace {

// The colour comes in by value, so the shared palette entry passed in keeps its own alpha.
QColor withAlpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

// The size is cut to whole pixels, not rounded: 12.9 would give 12. It must come to at least 1,
// since Qt rejects a pixel size of zero or less.
QFont face(qreal px, bool bold = false) {
  QFont f(faceName());
  f.setPixelSize(int(px));
  f.setBold(bold);
  return f;
}

QPen glyphPen(const QColor &ink, qreal w = 1.6) {
  return QPen(ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The fill is needed because a new QImage starts with undefined pixels; without it, whatever the
// glyphs leave uncovered would be noise.
QImage transparent(int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

// The row colour near its top edge, under the remove mark.
QColor rowTop() { return pal::panel.lighter(108); }

// Glyphs drawn inside `b`.
void scissorsGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  // The finger rings sit in the bottom corners and each blade runs to the opposite top corner, so
  // the blades cross. The factor 0.7 is about the cosine of 45 degrees, which starts each blade on
  // its ring's rim instead of at its centre. In a box 13 wide, r is 2.21 and the ring centres lie
  // 2.71 in from the sides and the bottom.
  p.save();
  p.setPen(glyphPen(ink, 1.5));
  p.setBrush(Qt::NoBrush);
  const qreal r = b.width() * 0.17;
  const QPointF c1(b.left() + r + 0.5, b.bottom() - r - 0.5), c2(b.right() - r - 0.5, b.bottom() - r - 0.5);
  p.drawEllipse(c1, r, r);
  p.drawEllipse(c2, r, r);
  p.drawLine(c1 + QPointF(r * 0.7, -r * 0.7), QPointF(b.right() - 1, b.top()));
  p.drawLine(c2 + QPointF(-r * 0.7, -r * 0.7), QPointF(b.left() + 1, b.top()));
  p.restore();
}

void cropGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  // Two L shapes make the crop frame: one turns at the bottom left, the other at the top right,
  // and their ends run out to the box edges. The inset k comes from the width for both axes, so in
  // a 13 x 12 box every corner sits 2.86 in.
  p.save();
  p.setPen(glyphPen(ink, 1.6));
  const qreal k = b.width() * 0.22;
  QPainterPath a;
  a.moveTo(b.left() + k, b.top());
  a.lineTo(b.left() + k, b.bottom() - k);
  a.lineTo(b.right(), b.bottom() - k);
  QPainterPath c;
  c.moveTo(b.left(), b.top() + k);
  c.lineTo(b.right() - k, b.top() + k);
  c.lineTo(b.right() - k, b.bottom());
  p.drawPath(a);
  p.drawPath(c);
  p.restore();
}

void sparkleGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  // Every curve uses the star's centre as its control point, which pulls the sides inward and
  // leaves four sharp points. The last curve ends where the first began, so the shape is closed
  // without a further call.
  auto star = [&p](QPointF c, qreal r) {
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c, QPointF(c.x() + r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() + r));
    s.quadTo(c, QPointF(c.x() - r, c.y()));
    s.quadTo(c, QPointF(c.x(), c.y() - r));
    p.drawPath(s);
  };
  // In a 13 wide box the large star has radius 5.46 around x 5.46, so its left point just touches
  // the box edge. The small one fills the free top right corner.
  star(QPointF(b.left() + b.width() * 0.42, b.top() + b.height() * 0.58), b.width() * 0.42);
  star(QPointF(b.right() - b.width() * 0.16, b.top() + b.height() * 0.18), b.width() * 0.2);
  p.restore();
}

void speakerGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  QPainterPath body;
  body.moveTo(b.left(), b.top() + b.height() * 0.35);
  body.lineTo(b.left() + b.width() * 0.25, b.top() + b.height() * 0.35);
  body.lineTo(b.left() + b.width() * 0.55, b.top());
  body.lineTo(b.left() + b.width() * 0.55, b.bottom());
  body.lineTo(b.left() + b.width() * 0.25, b.top() + b.height() * 0.65);
  body.lineTo(b.left(), b.top() + b.height() * 0.65);
  body.closeSubpath();
  p.drawPath(body);
  p.setPen(glyphPen(ink, 1.3));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This spans
  // -50 to +50 degrees, so the sound wave bulges to the right, away from the cone.
  p.drawArc(
      QRectF(b.left() + b.width() * 0.35, b.top() + b.height() * 0.2, b.width() * 0.5, b.height() * 0.6),
      -50 * 16, 100 * 16);
  p.restore();
}

void captionGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.3));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(b.adjusted(0.5, 1.5, -0.5, -1.5), 2, 2);
  // The two text lines are staggered: the upper is cut short at the right, the lower at the left.
  // Their 8 pixels of fixed insets leave 3 pixel lines in the 11 wide track box glyph; a box 8
  // wide or less would leave none.
  const qreal y1 = b.center().y() - 1, y2 = b.center().y() + 2;
  p.drawLine(QPointF(b.left() + 3, y1), QPointF(b.right() - 5, y1));
  p.drawLine(QPointF(b.left() + 5, y2), QPointF(b.right() - 3, y2));
  p.restore();
}

void chevronDown(QPainter &p, const QPointF &c, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.5));
  QPainterPath v;
  v.moveTo(c.x() - 3.5, c.y() - 1.5);
  v.lineTo(c.x(), c.y() + 2);
  v.lineTo(c.x() + 3.5, c.y() - 1.5);
  p.drawPath(v);
  p.restore();
}

void lockGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.save();
  p.setPen(glyphPen(ink, 1.4));
  p.setBrush(Qt::NoBrush);
  // Only the upper half of this ellipse is drawn, so the arc ends at 0.4 of the box height. The
  // two short lines carry it down to 0.45, where the body starts. In a box 10 high that is from 4
  // to 4.5; without them a gap would show above the body.
  const QRectF shackle(b.left() + b.width() * 0.22, b.top(), b.width() * 0.56, b.height() * 0.8);
  p.drawArc(shackle, 0, 180 * 16);
  p.drawLine(QPointF(shackle.left(), shackle.center().y()),
             QPointF(shackle.left(), b.top() + b.height() * 0.45));
  p.drawLine(QPointF(shackle.right(), shackle.center().y()),
             QPointF(shackle.right(), b.top() + b.height() * 0.45));
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(b.left(), b.top() + b.height() * 0.45, b.width(), b.height() * 0.55), 1.5, 1.5);
  p.restore();
}

using Glyph = void (*)(QPainter &, const QRectF &, const QColor &);

// An edit mark strip: 4 frames of 26 x 21, plain, pointer over it, pressed, edit applied.
QImage markStrip(Glyph glyph) {
  // The strip has no state of its own for an applied edit, so the Disabled frame carries that
  // look; a caller shows it for an edited task, not for a blocked one. The normal frame falls to
  // the default case and gets the dim glyph alone. The glyph function is captured by value, as a
  // plain pointer.
  return drawStrip({26, 21}, [glyph](QPainter &p, const QRectF &f, StripState s) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF face = f.adjusted(1.5, 1.5, -1.5, -1.5);
    QColor ink = pal::textDim;
    switch (s) {
    case StripState::Hover:
      p.setPen(QPen(pal::accentHi, 1));
      p.setBrush(withAlpha(pal::accent, 50));
      p.drawRoundedRect(face, 4, 4);
      ink = pal::accentHi;
      break;
    case StripState::Pressed:
      p.setPen(Qt::NoPen);
      p.setBrush(pal::accentLo);
      p.drawRoundedRect(face.translated(0, 0.5), 4, 4);
      ink = pal::text;
      break;
    case StripState::Disabled: // the edit is applied: accent glyph over an accent underline
      p.setPen(Qt::NoPen);
      p.setBrush(pal::accent);
      // Lines up with the glyph: in a 26 x 21 frame the bar spans x 6.5 to 19.5, just as the 13
      // wide glyph box does, and y 17.5 to 19.5, two pixels below the box's end at 15.5. Moving
      // either one means moving the other.
      p.drawRoundedRect(QRectF(face.left() + 5, face.bottom() - 2, face.width() - 10, 2), 1, 1);
      ink = pal::accent;
      break;
    default:
      break;
    }
    glyph(p, QRectF(f.center().x() - 6.5, f.top() + 3.5, 13, 12), ink);
  });
}

// A track box: a sunken field with a glyph at the left and a drop-down chevron at the right.
QImage trackBox(int w, Glyph glyph) {
  // The width is the only size that varies. The glyph ends at x 15 and the chevron starts 11.5
  // before the right edge, so a box 124 wide leaves x 15 to 112.5 for the track name. The
  // half-pixel inset of the field puts its one-pixel outline on whole pixels.
  QImage img = transparent(w, 20);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // A light field on the light row, so the track name drawn over it reads.
  p.setPen(QPen(pal::textDim, 1));
  p.setBrush(QColor(0xf7, 0xf9, 0xfc));
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, 19), 4, 4);
  glyph(p, QRectF(4, 4, 11, 12), pal::line);
  chevronDown(p, QPointF(w - 8, 10), pal::line);
  return img;
}

} // namespace

// These static objects are constructed before main creates the QGuiApplication, so they are given
// a function that draws and not a finished picture; drawing text needs the application to exist.
static RegisterPicture checkTrue("check_true", [] {
  QImage img = transparent(18, 18);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::accentLo, 1));
  p.setBrush(pal::accent);
  p.drawRoundedRect(QRectF(1.5, 1.5, 15, 15), 3.5, 3.5);
  QPainterPath tick;
  tick.moveTo(5, 9.2);
  tick.lineTo(7.8, 12);
  tick.lineTo(13, 6);
  p.setPen(glyphPen(pal::text, 2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  return img;
});

// Uses the same box rectangle and corner radius as the ticked picture, so the box does not jump
// when one replaces the other.
static RegisterPicture checkFalse("check_false", [] {
  QImage img = transparent(18, 18);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::line.lighter(130), 1.2));
  p.setBrush(pal::ink);
  p.drawRoundedRect(QRectF(1.5, 1.5, 15, 15), 3.5, 3.5);
  return img;
});

static RegisterPicture renamePic("rename_pic", [] {
  QImage img = transparent(16, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The pencil is drawn upright around the origin with its point downwards, then turned 45 degrees
  // clockwise about the picture's centre. The point at (0, 7.5) lands near (2.7, 13.3), at the
  // bottom left. The one-pixel gap between y 3 and 4 separates the shaft from the tip.
  p.translate(8, 8);
  p.rotate(45);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::textDim);
  p.drawRect(QRectF(-2, -7, 4, 10));
  QPainterPath tip;
  tip.moveTo(-2, 4);
  tip.lineTo(2, 4);
  tip.lineTo(0, 7.5);
  tip.closeSubpath();
  p.setBrush(pal::accent);
  p.drawPath(tip);
  return img;
});

// The thumbnail of a converted task, 130 x 99.
static RegisterPicture imageDone("Image_done", [] {
  QImage img(130, 99, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, 99);
  bg.setColorAt(0, pal::panelHi);
  bg.setColorAt(1, pal::ink);
  p.fillRect(img.rect(), bg);
  // The centre lies above the middle to leave room for the word: the outer halo, radius 27, ends
  // at y 69 and the text band starts at 74. The halo goes down before the solid disc, which covers
  // its inner part.
  const QPointF c(65, 42);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(pal::ok, 60));
  p.drawEllipse(c, 27, 27);
  p.setBrush(pal::ok);
  p.drawEllipse(c, 21, 21);
  QPainterPath tick;
  tick.moveTo(c.x() - 9, c.y() + 1);
  tick.lineTo(c.x() - 2.5, c.y() + 7.5);
  tick.lineTo(c.x() + 10, c.y() - 6);
  p.setPen(glyphPen(pal::text, 3.2));
  p.setBrush(Qt::NoBrush);
  p.drawPath(tick);
  p.setFont(face(12, true));
  p.setPen(pal::text);
  p.drawText(QRectF(0, 74, 130, 18), Qt::AlignCenter, QStringLiteral("DONE"));
  return img;
});

static RegisterPicture imageAudio("Image_audio", [] { return trackBox(124, speakerGlyph); });
static RegisterPicture imageSub("Image_sub", [] { return trackBox(112, captionGlyph); });

static RegisterPicture imageClip("Image_clip", [] { return markStrip(scissorsGlyph); });
static RegisterPicture imageCrop("Image_crop", [] { return markStrip(cropGlyph); });
static RegisterPicture imageEffect("Image_effect", [] { return markStrip(sparkleGlyph); });

// In place of the three edit marks (at 611, 644, 678 of the row) when the task cannot be edited:
// the same glyphs, greyed, from x 616.
static RegisterPicture imageEditNo("Image_edit_no", [] {
  QImage img = transparent(90, 16);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  // The order must match the centres below: clip, crop, effects.
  const Glyph glyphs[] = {scissorsGlyph, cropGlyph, sparkleGlyph};
  // Row position plus half of a 26 pixel mark, less this picture's own x in the row. That gives 8,
  // 41 and 75, so the greyed glyphs stand where the live ones would. If the marks move in the row,
  // these numbers must follow.
  const int centres[] = {611 + 13 - 616, 644 + 13 - 616, 678 + 13 - 616};
  for (int i = 0; i < 3; ++i) {
    glyphs[i](p, QRectF(centres[i] - 6, 2, 12, 11), pal::disabled);
    // Struck through: the edit cannot be opened.
    p.setPen(glyphPen(pal::danger.darker(130), 1.4));
    p.drawLine(QPointF(centres[i] - 7, 13.5), QPointF(centres[i] + 7, 1.5));
  }
  return img;
});

// In place of the crop and effects marks when the editors cannot take the source (too large,
// H.265/VP9 output, a still-picture codec): a lock in a pill.
static RegisterPicture imageFfmpeg("Image_ffmpeg", [] {
  QImage img = transparent(56, 17);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::line, 1));
  p.setBrush(pal::ink);
  // The radius is half the 16 pixel height, which makes the ends full half circles.
  p.drawRoundedRect(QRectF(0.5, 0.5, 55, 16), 8, 8);
  lockGlyph(p, QRectF(7, 3.5, 9, 10), pal::textDim);
  p.setFont(face(10, true));
  p.setPen(pal::textDim);
  p.drawText(QRectF(19, 0, 33, 17), Qt::AlignCenter, QStringLiteral("FULL"));
  return img;
});

// The conversion progress fill, stretched over the row's text columns and blended at 185.
static RegisterPicture taskProgress("task_progress", [] {
  QImage img(563, 52, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 52);
  g.setColorAt(0, pal::accentHi);
  g.setColorAt(1, pal::accent);
  p.fillRect(img.rect(), g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(Qt::white, 28), 7));
  // The stripes lean 40 pixels to the right over the height, so they must start left of the
  // picture: the one that meets the top left corner begins at x -40. Starting at -60 and running
  // past the right edge leaves no bare corner. A 7 pixel pen is about 9 wide measured along x, so
  // with a step of 18 light and plain bands are about equal.
  for (int x = -60; x < 563 + 60; x += 18)
    p.drawLine(QPointF(x, 52), QPointF(x + 40, 0));
  return img;
});

// The download progress fill, 548 x 8 at 100 %.
static RegisterPicture progressImage("Progress_image",
                                     [] { return verticalGradient(548, 8, pal::accentHi, pal::accentLo); });

// The play mark over a thumbnail (128 x 97) and its mask: a round button in the middle.
namespace {
constexpr int playW = 128, playH = 97;
// Dividing by 2.0 keeps the half pixel, giving (64, 48.5); integer division would put the button
// off centre. Picture and mask share these values so that their circles coincide.
const QPointF playCentre(playW / 2.0, playH / 2.0);
constexpr qreal playRadius = 22;
} // namespace

static RegisterPicture playImage("play_image", [] {
  QImage img(playW, playH, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::accent);
  // One pixel larger than the circle in the mask, so the mask's soft edge falls on solid accent
  // colour and does not pick up a dark rim from the black around it.
  p.drawEllipse(playCentre, playRadius + 1, playRadius + 1);
  QPainterPath tri;
  tri.moveTo(playCentre.x() - 7, playCentre.y() - 11);
  tri.lineTo(playCentre.x() + 12, playCentre.y());
  tri.lineTo(playCentre.x() - 7, playCentre.y() + 11);
  tri.closeSubpath();
  p.setBrush(Qt::white);
  p.drawPath(tri);
  return img;
});

static RegisterPicture playMaskImage("play_mask_image", [] {
  QImage img(playW, playH, QImage::Format_RGB32);
  // White marks the button and black the rest; smoothing leaves grey pixels along the circle's
  // edge.
  img.fill(Qt::black);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(playCentre, playRadius, playRadius);
  return img;
});

// The remove mark, 14 x 14, blended onto the row's top right corner.
static RegisterPicture imageClose("Image_close", [] {
  QImage img(14, 14, QImage::Format_RGB32);
  // The format has no alpha, so the corners around the disc take the row's colour and the disc's
  // smoothed edge mixes with it. A change of the row's background needs the same change in
  // rowTop().
  img.fill(rowTop());
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::danger);
  p.drawEllipse(QRectF(0.5, 0.5, 13, 13));
  p.setPen(glyphPen(pal::text, 1.6));
  p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
  p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
  return img;
});

// The list's scroll bar fits the 10 pixels between the list and the side panel: arrows 10 x 14,
// track 10 x 442, thumb source 10 x 25 (caps 0-9, middle 10-14, grip in the last 10 rows).
namespace {
// The track takes what two arrows leave of a 470 pixel column: 470 - 28 = 442.
constexpr int sbW = 10, sbArrow = 14, sbTrack = 470 - 2 * sbArrow;

QImage sbArrowStrip(bool up) {
  return drawStrip(
      {sbW, sbArrow},
      [up](QPainter &p, const QRectF &f, StripState s) {
        const QPointF c = f.center();
        // Flips the chevron vertically. For up, in a frame at the origin with centre (5, 7), the
        // arms start at y 8.5 and the tip is at 5.5; for down the two swap.
        const qreal d = up ? -1 : 1;
        QPainterPath v;
        v.moveTo(c.x() - 3, c.y() - 1.5 * d);
        v.lineTo(c.x(), c.y() + 1.5 * d);
        v.lineTo(c.x() + 3, c.y() - 1.5 * d);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(glyphPen(stateInk(s), 1.5));
        p.drawPath(v);
      },
      pal::ink);
}
} // namespace

static RegisterPicture listScrollUp("list_scroll_up", [] { return sbArrowStrip(true); });
static RegisterPicture listScrollDown("list_scroll_down", [] { return sbArrowStrip(false); });
static RegisterPicture listScrollSpace("list_scroll_space", [] {
  return drawStrip({sbW, sbTrack}, [](QPainter &p, const QRectF &f, StripState s) {
    p.fillRect(f, pal::ink);
    // Only the pointer being over the track changes it; the pressed and disabled frames look like
    // the normal one.
    p.setPen(QPen(s == StripState::Hover ? pal::line.lighter(130) : pal::line, 1));
    const qreal x = f.left() + sbW / 2.0;
    p.drawLine(QPointF(x, f.top() + 1), QPointF(x, f.bottom() - 1));
  });
});
static RegisterPicture listScrollBar("list_scroll_bar", [] {
  return drawStrip(
      {sbW, 25},
      [](QPainter &p, const QRectF &f, StripState s) {
        const QColor fill = accentFill(s);
        // Only the left edge and width of this rectangle are used, hence the zero height: a 6
        // pixel bar with 2 pixels free on either side.
        const QRectF body(f.left() + 2, f.top(), sbW - 4, 0);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // Ten rows rounded at both ends give the top and the bottom cap together. The 15 rows
        // below are one flat colour, so the middle rows can be stretched or repeated without a
        // seam.
        p.drawRoundedRect(QRectF(body.left(), f.top(), body.width(), 10), 3, 3);
        p.fillRect(QRectF(body.left(), f.top() + 10, body.width(), 15), fill);
      },
      pal::ink);
});
