// Pictures of the downloaded-files browser: its background, its close button and the two row
// cards (normal and selected) carrying the delete, open-folder and convert buttons where the rows'
// active areas are.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

constexpr int FormW = 900, FormH = 600, TitleBand = 26;
constexpr int RowW = 870, RowH = 85;

QPen glyphPen(const QColor &ink, qreal w) { return QPen(ink, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A folder outline in `b`.
void folderGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  const qreal w = b.width(), h = b.height();
  QPainterPath folder;
  folder.moveTo(b.left(), b.top() + h * 0.12);
  folder.lineTo(b.left() + w * 0.38, b.top() + h * 0.12);
  folder.lineTo(b.left() + w * 0.48, b.top() + h * 0.28);
  folder.lineTo(b.right(), b.top() + h * 0.28);
  folder.lineTo(b.right(), b.bottom());
  folder.lineTo(b.left(), b.bottom());
  folder.closeSubpath();
  p.setPen(glyphPen(ink, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawPath(folder);
  p.drawLine(QPointF(b.left(), b.top() + h * 0.45), QPointF(b.right(), b.top() + h * 0.45));
}

// Two arrows turning into each other: convert.
void convertGlyph(QPainter &p, const QRectF &b, const QColor &ink) {
  p.setPen(glyphPen(ink, 2));
  p.setBrush(Qt::NoBrush);
  const qreal y1 = b.top() + b.height() * 0.3, y2 = b.top() + b.height() * 0.7;
  p.drawLine(QPointF(b.left(), y1), QPointF(b.right(), y1));
  p.drawLine(QPointF(b.right() - 5, y1 - 5), QPointF(b.right(), y1));
  p.drawLine(QPointF(b.right() - 5, y1 + 5), QPointF(b.right(), y1));
  p.drawLine(QPointF(b.right(), y2), QPointF(b.left(), y2));
  p.drawLine(QPointF(b.left() + 5, y2 - 5), QPointF(b.left(), y2));
  p.drawLine(QPointF(b.left() + 5, y2 + 5), QPointF(b.left(), y2));
}

// One row card: the thumbnail bay at the left, the two buttons (35 x 35) at the right and the
// delete cross in the top right corner, inside the rows' active areas.
QImage rowCard(const QColor &fill, const QColor &edge) {
  QImage img(RowW, RowH, QImage::Format_RGB32);
  img.fill(pal::ink);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, RowH);
  g.setColorAt(0, fill.lighter(104));
  g.setColorAt(1, fill);
  p.setPen(QPen(edge, 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, RowW - 1, RowH - 4), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  p.drawRoundedRect(QRectF(1, 1, 108, 82), 4, 4);
  // Convert and open folder (the row stands 5 pixels right of the paint box's edge).
  const QRectF convert(747.5, 26.5, 34, 34), folder(791.5, 26.5, 34, 34);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::accent);
  p.drawRoundedRect(convert, 6, 6);
  convertGlyph(p, convert.adjusted(8, 8, -8, -8), Qt::white);
  p.setBrush(pal::panelHi);
  p.drawRoundedRect(folder, 6, 6);
  folderGlyph(p, folder.adjusted(8, 9, -8, -9), pal::text);
  // Delete: a red disc with a cross.
  const QRectF del(848.5, 6.5, 15, 15);
  p.setBrush(pal::danger);
  p.drawEllipse(del);
  p.setPen(glyphPen(Qt::white, 1.6));
  p.drawLine(del.topLeft() + QPointF(4.5, 4.5), del.bottomRight() - QPointF(4.5, 4.5));
  p.drawLine(del.topRight() + QPointF(-4.5, 4.5), del.bottomLeft() + QPointF(4.5, -4.5));
  return img;
}

} // namespace

static RegisterPicture dlfileBack("dlfile_back", [] {
  QImage img = titledWindowBody(FormW, FormH, TitleBand, QStringLiteral("ダウンロードリスト"),
                                QRectF(600, 0, 260, TitleBand));
  QPainter p(&img);
  well(p, QRectF(2, 27, 874, 568), 4);
  return img;
});

static RegisterPicture dlfileClose("dlfile_close", [] {
  return iconStrip(
      {24, 24}, ButtonStyle::Danger,
      [](QPainter &p, const QRectF &box, const QColor &ink) {
        p.setPen(glyphPen(ink, 1.8));
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
      },
      4);
});

// Light cards so the dark row texts read well on them, as in the task list.
static RegisterPicture dlfileRow("dlfile_row", [] { return rowCard(QColor(0xe4, 0xe8, 0xef), pal::line); });
static RegisterPicture dlfileRowSelected("dlfile_row_selected",
                                         [] { return rowCard(QColor(0xd5, 0xe6, 0xfa), pal::accent); });
