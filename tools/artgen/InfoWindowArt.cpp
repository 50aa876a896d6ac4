// Pictures of the source information window: its background and its four buttons.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

constexpr int Width = 450, Height = 555, TitleBand = 36;

// A section caption with a hairline running to the right edge, its top at `y`.
void sectionCaption(QPainter &p, int y, const QString &caption) {
  QFont f(faceName());
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.setPen(pal::accentHi);
  const QRectF box(24, y, 120, 16);
  QRectF used;
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, caption, &used);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(used.right() + 8, y + 8.5), QPointF(Width - 24, y + 8.5));
}

// 450 x 555: the window body with its title strip, the file, video and audio captions over
// their rows, and a divider above the two buttons.
RegisterPicture infoBack("info_back", [] {
  QImage img = titledWindowBody(Width, Height, TitleBand, QStringLiteral("ソースファイル情報"),
                                QRectF(150, 0, 230, TitleBand));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  sectionCaption(p, 48, QStringLiteral("ファイル"));
  sectionCaption(p, 242, QStringLiteral("ビデオ"));
  sectionCaption(p, 352, QStringLiteral("オーディオ"));
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(24, 494.5), QPointF(Width - 24, 494.5));
  productMark(p, QRectF(24, 515, 20, 20));
  QFont small(faceName());
  small.setPixelSize(12);
  p.setFont(small);
  p.setPen(pal::textDim);
  p.drawText(QRectF(50, 515, 120, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantiro"));
  return img;
});

// The close mark, 18 x 18.
RegisterPicture infoClose("info_close", [] { return smallCloseStrip(); });

// The open-folder button beside the folder box, 26 x 22.
RegisterPicture infoFolder("info_folder", [] {
  return iconStrip(
      {26, 22}, ButtonStyle::Secondary,
      [](QPainter &p, const QRectF &box, const QColor &ink) {
        p.save();
        const qreal w = box.width(), h = box.height();
        QPainterPath folder;
        folder.moveTo(box.left(), box.top() + h * 0.1);
        folder.lineTo(box.left() + w * 0.38, box.top() + h * 0.1);
        folder.lineTo(box.left() + w * 0.48, box.top() + h * 0.26);
        folder.lineTo(box.right(), box.top() + h * 0.26);
        folder.lineTo(box.right(), box.bottom() - h * 0.05);
        folder.lineTo(box.left(), box.bottom() - h * 0.05);
        folder.closeSubpath();
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
        p.drawLine(QPointF(box.left(), box.top() + h * 0.42), QPointF(box.right(), box.top() + h * 0.42));
        p.restore();
      },
      4);
});

// The two buttons at the bottom, 100 x 30; both close the window.
RegisterPicture infoOk("info_ok", [] {
  return labelStrip({100, 30}, ButtonStyle::Primary, QStringLiteral("OK"), 14);
});
RegisterPicture infoCancel("info_cancel", [] {
  return labelStrip({100, 30}, ButtonStyle::Secondary, QStringLiteral("閉じる"), 14);
});

} // namespace
