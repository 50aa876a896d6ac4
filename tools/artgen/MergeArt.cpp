// Pictures of the merge editor: the background with the file and pack areas, the tile and pack
// row backgrounds (normal and selected), the merge task's thumbnail and the editor's buttons.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace artgen;

namespace {

constexpr int Width = 900, Height = 600, TitleBand = 28;
// The canvas lies at (54, 36), 809 x 516: free tiles above y 240, pack rows from y 321.
constexpr int CanvasX = 54, CanvasY = 36;

QFont font(int px, bool bold = false) { return faceFont(px, bold); }

RegisterPicture mergeBack("merge_back", [] {
  QImage img = windowBody(Width, Height, TitleBand);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font(13));
  p.setPen(pal::textDim);
  p.drawText(QRectF(300, 0, 560, TitleBand), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("マージ"));
  // The file area and the pack area.
  well(p, QRectF(CanvasX - 1, CanvasY - 1, 811, 243), 4);
  well(p, QRectF(CanvasX - 1, CanvasY + 318, 811, 199), 4);
  p.setFont(font(11));
  p.drawText(QRectF(CanvasX + 2, CanvasY + 300, 300, 16), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("パック"));
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(19, 555.5), QPointF(Width - 19, 555.5));
  return img;
});

// A file tile's card, 90 x 60: the thumbnail bay at (15, 2) 60 x 40 and the name band below.
QImage tileCard(bool selected) {
  QImage img(90, 60, QImage::Format_RGB32);
  img.fill(pal::ink);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(selected ? pal::accentHi : pal::line, selected ? 2 : 1));
  p.setBrush(selected ? pal::accentLo : pal::panelHi);
  p.drawRoundedRect(QRectF(1, 1, 88, 58), 5, 5);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  p.drawRect(QRectF(15, 2, 60, 40));
  return img;
}
RegisterPicture tile("merge_tile", [] { return tileCard(false); });
RegisterPicture tileDown("merge_tile_down", [] { return tileCard(true); });

// A pack row, 808 x 61: the title panel on the left, the slots from x 136.
QImage packRow(bool selected) {
  QImage img(808, 61, QImage::Format_RGB32);
  img.fill(pal::ink);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(selected ? pal::accent : pal::line, 1));
  p.setBrush(selected ? pal::panelHi : pal::panel);
  p.drawRoundedRect(QRectF(0.5, 0.5, 807, 60), 5, 5);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(131.5, 6), QPointF(131.5, 55));
  // Empty slots, faintly.
  p.setPen(QPen(pal::line, 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  for (int x = 136; x + 90 <= 808; x += 92)
    p.drawRoundedRect(QRectF(x + 0.5, 0.5, 89, 59), 4, 4);
  return img;
}
RegisterPicture row("merge_row", [] { return packRow(false); });
RegisterPicture rowDown("merge_row_down", [] { return packRow(true); });

// The merge task's thumbnail, 133 x 100: three frames fanned out, joined by a band.
RegisterPicture mergeIcon("merge_icon", [] {
  QImage img(133, 100, QImage::Format_RGB32);
  img.fill(pal::ink);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fills[] = {pal::panelHi, pal::accentLo, pal::accent};
  for (int k = 0; k < 3; ++k) {
    const QRectF frame(14 + k * 22, 14 + k * 10, 62, 44);
    p.setPen(QPen(pal::text, 1.2));
    p.setBrush(fills[k]);
    p.drawRoundedRect(frame, 4, 4);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(pal::text);
  p.drawRoundedRect(QRectF(20, 84, 93, 6), 3, 3);
  return img;
});

RegisterPicture mergeButton("merge_merge", [] {
  return labelStrip({96, 30}, ButtonStyle::Primary, QStringLiteral("マージ"), 13);
});
RegisterPicture splitButton("merge_split", [] {
  return labelStrip({96, 30}, ButtonStyle::Secondary, QStringLiteral("スプリット"), 13);
});
RegisterPicture removeButton("merge_remove", [] {
  return labelStrip({96, 30}, ButtonStyle::Secondary, QStringLiteral("削除"), 13);
});
RegisterPicture addButton("merge_add", [] {
  return labelStrip({96, 30}, ButtonStyle::Secondary, QStringLiteral("追加"), 13);
});

// A filled triangle pointing `degrees` clockwise from up, filling `b`.
void arrowGlyph(QPainter &p, const QRectF &b, const QColor &ink, int degrees) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(b.center());
  p.rotate(degrees);
  const qreal s = std::min(b.width(), b.height()) * 0.45;
  QPainterPath tri;
  tri.moveTo(0, -s * 0.7);
  tri.lineTo(s, s * 0.5);
  tri.lineTo(-s, s * 0.5);
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawPath(tri);
  p.restore();
}

QImage arrowStrip(QSize size, int degrees) {
  return iconStrip(size, ButtonStyle::Secondary, [degrees](QPainter &p, const QRectF &b, const QColor &ink) {
    arrowGlyph(p, b, ink, degrees);
  });
}

RegisterPicture prevButton("merge_prev", [] { return arrowStrip({36, 30}, 270); });
RegisterPicture nextButton("merge_next", [] { return arrowStrip({36, 30}, 90); });
RegisterPicture upButton("merge_up", [] { return arrowStrip({28, 28}, 0); });
RegisterPicture downButton("merge_down", [] { return arrowStrip({28, 28}, 180); });
RegisterPicture leftButton("merge_left", [] { return arrowStrip({28, 28}, 270); });
RegisterPicture rightButton("merge_right", [] { return arrowStrip({28, 28}, 90); });

} // namespace
