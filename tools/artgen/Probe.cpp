// The thumbnail of sources without video: a note over a sound wave on the panel colour.
#include "Art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

using namespace artgen;

static RegisterPicture imageMusic("Image_music", [] {
  const int w = 130, h = 100;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient bg(0, 0, 0, h);
  bg.setColorAt(0, pal::panelHi);
  bg.setColorAt(1, pal::ink);
  p.fillRect(img.rect(), bg);

  // A row of level bars along the bottom, tallest in the middle.
  p.setPen(Qt::NoPen);
  const int bars = 15, barW = 4, gap = 3, base = 84;
  const int x0 = (w - (bars * barW + (bars - 1) * gap)) / 2;
  for (int i = 0; i < bars; ++i) {
    const double t = std::abs(i - (bars - 1) / 2.0) / ((bars - 1) / 2.0);
    const int barH = int(6 + 16 * (1 - t) * (0.6 + 0.4 * std::abs(std::sin(i * 1.7))));
    p.setBrush(i % 2 ? pal::accentLo : pal::line);
    p.drawRoundedRect(QRectF(x0 + i * (barW + gap), base - barH, barW, barH), 1.5, 1.5);
  }

  // A beamed pair of eighth notes.
  p.setBrush(pal::accent);
  const QPointF head1(50, 58), head2(80, 52);
  for (const QPointF &c : {head1, head2}) {
    p.save();
    p.translate(c);
    p.rotate(-20);
    p.drawEllipse(QRectF(-8, -5.5, 16, 11));
    p.restore();
  }
  const double stem = 3;
  p.drawRect(QRectF(head1.x() + 5, 20, stem, head1.y() - 20));
  p.drawRect(QRectF(head2.x() + 5, 14, stem, head2.y() - 14));
  QPainterPath beam;
  beam.moveTo(head1.x() + 5, 20);
  beam.lineTo(head2.x() + 5 + stem, 14);
  beam.lineTo(head2.x() + 5 + stem, 22);
  beam.lineTo(head1.x() + 5, 28);
  beam.closeSubpath();
  p.drawPath(beam);

  p.setPen(QPen(pal::line, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  return img;
});
