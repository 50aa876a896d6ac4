// Placeholder registration so the resource file is never empty.
#include "Art.h"
#include <QPainter>

using namespace artgen;
static RegisterPicture logoMark("logo_mark", [] {
  QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(pal::accent);
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 28, 28);
  return img;
});
