// Pictures of the ringtone maker: the phone choice and the editor backgrounds, the two phone
// buttons, open and save, play and pause, the kinds of tone, the section handles and the played bar.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

constexpr int Width = 800, Height = 500, TitleBand = 40;

// A caption in the product's face.
void caption(QPainter &p, const QRectF &box, const QString &text, int pixelSize, const QColor &ink,
             Qt::Alignment align = Qt::AlignCenter, bool bold = false) {
  QFont f(faceName());
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(box, int(align), text);
}

// A phone seen from the front in `box`: rounded body, screen, and the maker's mark (`round` gives
// the round home button of one kind, otherwise a bar of three keys).
void phone(QPainter &p, const QRectF &box, bool round) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(pal::line, 2));
  p.setBrush(pal::panelHi);
  p.drawRoundedRect(box, 22, 22);
  const QRectF screen = box.adjusted(10, 30, -10, -44);
  QLinearGradient g(screen.topLeft(), screen.bottomRight());
  g.setColorAt(0, pal::accentLo);
  g.setColorAt(1, pal::ink);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(screen, 6, 6);
  // A bell on the screen: the thing the program makes.
  const QPointF c = screen.center();
  QPainterPath bell;
  bell.moveTo(c.x() - 22, c.y() + 16);
  bell.cubicTo(c.x() - 16, c.y() + 6, c.x() - 20, c.y() - 26, c.x(), c.y() - 26);
  bell.cubicTo(c.x() + 20, c.y() - 26, c.x() + 16, c.y() + 6, c.x() + 22, c.y() + 16);
  bell.closeSubpath();
  p.setBrush(pal::text);
  p.drawPath(bell);
  p.drawEllipse(QPointF(c.x(), c.y() + 21), 5, 5);
  p.setPen(QPen(pal::text, 2.5, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  for (int side : {-1, 1}) {
    p.drawArc(QRectF(c.x() + side * 30 - 10, c.y() - 18, 20, 24), side < 0 ? 110 * 16 : -70 * 16, 140 * 16);
    p.drawArc(QRectF(c.x() + side * 40 - 14, c.y() - 24, 28, 36), side < 0 ? 110 * 16 : -70 * 16, 140 * 16);
  }
  p.setPen(QPen(pal::textDim, 2));
  if (round) {
    p.drawEllipse(QPointF(box.center().x(), box.bottom() - 22), 9, 9);
    p.drawLine(QPointF(box.center().x() - 12, box.top() + 15),
               QPointF(box.center().x() + 12, box.top() + 15));
  } else {
    for (int k = -1; k <= 1; ++k)
      p.drawLine(QPointF(box.center().x() + k * 28 - 7, box.bottom() - 22),
                 QPointF(box.center().x() + k * 28 + 7, box.bottom() - 22));
    p.setBrush(pal::textDim);
    p.drawEllipse(QPointF(box.center().x(), box.top() + 15), 3, 3);
  }
  p.restore();
}

// Both windows' body: the title strip names this program, not its host converter.
QImage belvikBody() {
  return titledWindowBody(Width, Height, TitleBand, QString::fromUtf16(u"着信音メーカー"),
                          QRectF(480, 0, 270, TitleBand), QStringLiteral("Belvik"));
}

// 800 x 500: the title strip, the question and two phones above the two choice buttons.
RegisterPicture choiceBack("ring_choice_back", [] {
  QImage img = belvikBody();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  caption(p, QRectF(0, 58, Width, 40), QStringLiteral("Which phone is the ringtone for?"), 24, pal::text);
  caption(p, QRectF(0, 96, Width, 24), QStringLiteral("Pick one; the next start of the program asks again."),
          14, pal::textDim);
  phone(p, QRectF(146, 140, 120, 264), true);
  phone(p, QRectF(508, 140, 120, 264), false);
  return img;
});

// 800 x 500: title strip, the meter's groove (0,75 800 x 7), the file name field, the track with
// its ticks under the handles (71..729), the played bar's trough, the light time display the
// section text sits on, and the tone kind's row.
RegisterPicture editorBack("ring_back", [] {
  QImage img = belvikBody();
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRect(0, 74, Width, 9), pal::ink);
  caption(p, QRectF(54, 112, 300, 20), QStringLiteral("Song"), 13, pal::textDim,
          Qt::AlignLeft | Qt::AlignVCenter);
  well(p, QRectF(48, 134, 514, 30), 4);
  caption(p, QRectF(54, 206, 400, 20), QStringLiteral("Drag the two handles to mark the section"), 13,
          pal::textDim, Qt::AlignLeft | Qt::AlignVCenter);
  // The track the handles ride on, ticks every tenth.
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(71, 251.5), QPointF(729, 251.5));
  for (int i = 0; i <= 10; ++i) {
    const qreal x = 71 + 658.0 * i / 10 + 0.5;
    p.drawLine(QPointF(x, 244), QPointF(x, i % 5 == 0 ? 259 : 255));
  }
  well(p, QRectF(68, 270, 664, 25), 4);
  // The display of the times: light, so the section text's black and red read on it.
  p.setPen(QPen(pal::line, 1));
  p.setBrush(QColor(0xee, 0xf2, 0xf8));
  p.drawRoundedRect(QRectF(310.5, 297.5, 220, 40), 5, 5);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(40, 425.5), QPointF(Width - 40, 425.5));
  caption(p, QRectF(54, 418, 300, 22), QStringLiteral("Kind of tone"), 13, pal::textDim,
          Qt::AlignLeft | Qt::AlignVCenter);
  return img;
});

RegisterPicture iphoneButton("ring_iphone", [] {
  return labelStrip({180, 41}, ButtonStyle::Primary, QStringLiteral("iPhone"));
});
RegisterPicture androidButton("ring_android", [] {
  return labelStrip({180, 41}, ButtonStyle::Primary, QStringLiteral("Android"));
});
RegisterPicture addButton("ring_add", [] {
  return labelStrip({170, 48}, ButtonStyle::Secondary, QStringLiteral("Open a file"), 19);
});
RegisterPicture saveButton("ring_save", [] {
  return labelStrip({170, 48}, ButtonStyle::Primary, QStringLiteral("Save ringtone"), 19);
});
RegisterPicture exitButton("ring_exit", [] {
  return iconStrip({20, 20}, ButtonStyle::Danger, [](QPainter &p, const QRectF &box, const QColor &ink) {
    const QRectF x = box.adjusted(1, 1, -1, -1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
    p.restore();
  });
});

// Play and pause, 150 x 38: a glyph and a word.
QImage transportStrip(bool play) {
  return iconStrip({150, 38}, ButtonStyle::Secondary,
                   [play](QPainter &p, const QRectF &box, const QColor &ink) {
                     p.save();
                     p.setRenderHint(QPainter::Antialiasing);
                     const QRectF g(box.left() + 40, box.center().y() - 8, 16, 16);
                     QPainterPath path;
                     if (play) {
                       path.moveTo(g.left() + 2, g.top());
                       path.lineTo(g.right(), g.center().y());
                       path.lineTo(g.left() + 2, g.bottom());
                       path.closeSubpath();
                     } else {
                       path.addRect(QRectF(g.left() + 2, g.top(), 4.5, g.height()));
                       path.addRect(QRectF(g.right() - 6.5, g.top(), 4.5, g.height()));
                     }
                     fillPath(p, path, ink);
                     p.restore();
                     caption(p, QRectF(g.right() + 8, box.top(), 70, box.height()),
                             play ? QStringLiteral("Play") : QStringLiteral("Pause"), 15, ink,
                             Qt::AlignLeft | Qt::AlignVCenter, true);
                   });
}
RegisterPicture playButton("ring_play", [] { return transportStrip(true); });
RegisterPicture pauseButton("ring_pause", [] { return transportStrip(false); });

// A kind of tone, 131 x 22: a round mark (filled when down) and its word; frames normal, hover,
// down, disabled.
QImage kindStrip(const QString &word) {
  return drawStrip({131, 22}, [word](QPainter &p, const QRectF &r, StripState state) {
    p.setRenderHint(QPainter::Antialiasing);
    const bool down = state == StripState::Pressed;
    const bool off = state == StripState::Disabled;
    const QPointF c(r.left() + 11, r.center().y());
    p.setPen(QPen(off ? pal::disabled : state == StripState::Hover ? pal::accentHi : pal::line, 1.5));
    p.setBrush(pal::ink);
    p.drawEllipse(c, 7, 7);
    if (down) {
      p.setPen(Qt::NoPen);
      p.setBrush(pal::accent);
      p.drawEllipse(c, 4, 4);
    }
    caption(p, QRectF(r.left() + 24, r.top(), r.width() - 24, r.height()), word, 14,
            off ? pal::disabled : pal::text, Qt::AlignLeft | Qt::AlignVCenter);
  });
}
RegisterPicture phoneKind("ring_phone_kind", [] { return kindStrip(QStringLiteral("Ringtone")); });
RegisterPicture smsKind("ring_sms_kind", [] { return kindStrip(QStringLiteral("Message tone")); });

// A section handle, 20 x 39: a grip on a stem, the grip toward the section (right for the start).
QImage handleStrip(bool start) {
  return drawStrip({20, 39}, [start](QPainter &p, const QRectF &r, StripState state) {
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = accentFill(state);
    const qreal stemX = start ? r.right() - 1.5 : r.left() + 1.5;
    QPainterPath flag;
    flag.moveTo(stemX, r.top() + 2);
    flag.lineTo(start ? r.left() + 2 : r.right() - 2, r.top() + 2);
    flag.lineTo(start ? r.left() + 2 : r.right() - 2, r.top() + 16);
    flag.lineTo(stemX, r.top() + 22);
    flag.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(flag);
    p.setPen(QPen(state == StripState::Disabled ? pal::disabled : pal::text, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(stemX, r.top() + 2), QPointF(stemX, r.bottom() - 1));
  });
}
RegisterPicture startHandle("ring_handle_start", [] { return handleStrip(true); });
RegisterPicture endHandle("ring_handle_end", [] { return handleStrip(false); });

// The played bar, stretched to its width: the accent with a lighter top.
RegisterPicture progressBar("ring_progress", [] {
  QImage img(8, 23, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, 23);
  g.setColorAt(0, pal::accentHi);
  g.setColorAt(1, pal::accentLo);
  p.fillRect(img.rect(), g);
  return img;
});

} // namespace
