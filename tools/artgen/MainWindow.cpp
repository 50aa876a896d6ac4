// The main window's background: top bar, task list well and side panel.
#include "Art.h"
#include "Surfaces.h"

using namespace artgen;

static RegisterPicture haldorinBack("haldorin_back", [] {
  const int w = 1000, h = 670, bar = 60, side = 250;
  QImage img = windowBody(w, h, bar);
  QPainter p(&img);
  well(p, QRectF(11, bar + 11, w - side - 22, h - bar - 22), 6);
  p.setPen(QPen(pal::line, 1));
  p.setBrush(pal::panel);
  p.drawRoundedRect(QRectF(w - side + 0.5, bar + 10.5, side - 11, h - bar - 21), 6, 6);
  return img;
});
