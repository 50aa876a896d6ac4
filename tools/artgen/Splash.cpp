// The splash picture "VXN.dll": a PNG with an alpha channel (the name is the program's).
#include "Art.h"
#include "Surfaces.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

using namespace artgen;

namespace {
// Builds the picture from back to front: shadow, card, accent band, then mark and texts. The
// 10-pixel margin around the card is the room for the shadow.
QImage splashPicture() {
  const int w = 480, h = 210, margin = 10;
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // Clears the undefined pixels of a new image; what is not painted later stays see-through.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // A soft edge fading into the desktop.
  for (int i = margin; i > 0; --i) {
    // Ten stacked shapes, from the full picture inwards. The inset goes from 0 to 9 and the alpha
    // from 10 to 37, so the overlaps darken towards the card. The corner radius falls from 24 to
    // 15 along with it, keeping the curves parallel to the card's radius of 14.
    QColor shade(0, 0, 0, 10 + (margin - i) * 3);
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawRoundedRect(QRectF(margin - i, margin - i + 2, w - 2 * (margin - i), h - 2 * (margin - i) - 2),
                      14 + i, 14 + i);
  }
  const QRectF card(margin, margin, w - 2 * margin, h - 2 * margin);
  QLinearGradient body(card.topLeft(), card.bottomLeft());
  body.setColorAt(0, pal::panelHi);
  body.setColorAt(1, pal::ink);
  p.setPen(QPen(pal::line, 1));
  p.setBrush(body);
  p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

  // Accent band along the bottom.
  QPainterPath band;
  band.addRoundedRect(card.adjusted(1, 1, -1, -1), 13, 13);
  p.save();
  // The clip follows the card's rounded inside, one pixel in from its edge. Without it the band
  // would show square corners and cover the outline.
  p.setClipPath(band);
  QLinearGradient accent(card.left(), 0, card.right(), 0);
  accent.setColorAt(0, pal::accentLo);
  accent.setColorAt(1, pal::accentHi);
  p.fillRect(QRectF(card.left(), card.bottom() - 6, card.width(), 6), accent);
  p.restore();

  productMark(p, QRectF(card.left() + 34, card.top() + 52, 84, 84));
  QFont name(faceName());
  name.setPixelSize(48);
  name.setBold(true);
  p.setFont(name);
  p.setPen(pal::text);
  p.drawText(QRectF(card.left() + 140, card.top() + 44, 300, 60), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Vantiro"));
  QFont line(faceName());
  line.setPixelSize(16);
  p.setFont(line);
  p.setPen(pal::textDim);
  p.drawText(QRectF(card.left() + 143, card.top() + 104, 300, 26), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Video & Audio Converter"));
  QFont small(faceName());
  small.setPixelSize(11);
  p.setFont(small);
  p.drawText(QRectF(card.left() + 143, card.top() + 132, 300, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Quorvane Soft"));
  return img;
}

bool writeSplash(const QString &path) {
  // QSaveFile writes to a temporary file and replaces the target on commit, so either early return
  // leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The format is named outright because the target's file name does not end in a picture suffix.
  if (!splashPicture().save(&file, "PNG")) return false;
  return file.commit();
}

RegisterProgramFile splash("VXN.dll", writeSplash);
} // namespace
