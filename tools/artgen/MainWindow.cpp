// The main window's background: top bar, task list well and side panel.
#include "Art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

static RegisterPicture haldorinBack("haldorin_back", [] {
  const int w = 1000, h = 670, bar = 60, side = 250;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient body(0, 0, 0, h);
  body.setColorAt(0, pal::panel);
  body.setColorAt(1, pal::ink);
  p.fillRect(img.rect(), body);
  QLinearGradient top(0, 0, 0, bar);
  top.setColorAt(0, pal::panelHi);
  top.setColorAt(1, pal::panel);
  p.fillRect(QRect(0, 0, w, bar), top);
  p.setPen(pal::line);
  p.drawLine(QPointF(0, bar - 0.5), QPointF(w, bar - 0.5));
  // Product mark and name.
  p.setPen(Qt::NoPen);
  p.setBrush(pal::accent);
  p.drawRoundedRect(QRectF(16, 14, 32, 32), 7, 7);
  p.setBrush(pal::text);
  QPainterPath tri;
  tri.moveTo(27, 21);
  tri.lineTo(40, 30);
  tri.lineTo(27, 39);
  tri.closeSubpath();
  p.drawPath(tri);
  QFont f(faceName());
  f.setPixelSize(20);
  f.setBold(true);
  p.setFont(f);
  p.setPen(pal::text);
  p.drawText(QRect(58, 0, 200, bar), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Vantiro"));
  // Task list well and side panel.
  p.setPen(QPen(pal::line, 1));
  p.setBrush(pal::ink);
  p.drawRoundedRect(QRectF(10.5, bar + 10.5, w - side - 21, h - bar - 21), 6, 6);
  p.setBrush(pal::panel);
  p.drawRoundedRect(QRectF(w - side + 0.5, bar + 10.5, side - 11, h - bar - 21), 6, 6);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 5, 5);
  return img;
});
