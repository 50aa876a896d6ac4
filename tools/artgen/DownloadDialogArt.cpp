// Pictures of the download dialog: background, its four buttons, the analysis bar's trough and
// fill, and the stock thumbnail of pages without one.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

constexpr int Width = 600, Height = 470, TitleBand = 36;

QFont face(int pixels, bool bold = false) {
  QFont f(faceName());
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

// 600 x 470: title strip, the wells under the address box (132,58) and the folder box (133,151),
// a divider, and three numbered steps telling how a download goes.
RegisterPicture downloadBack("download_back", [] {
  QImage img = titledWindowBody(Width, Height, TitleBand, QStringLiteral("オンラインビデオのダウンロード"),
                                QRectF(250, 0, 300, TitleBand));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  well(p, QRectF(127, 53, 346, 27), 4);
  well(p, QRectF(127, 146, 320, 26), 4);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(24, 196.5), QPointF(Width - 24, 196.5));
  const QString steps[] = {
      QStringLiteral("動画ページのアドレスをコピーして、上の欄に貼り付けます。"),
      QStringLiteral("「分析」を押すと、ページが提供する画質の一覧を読み込みます。"),
      QStringLiteral("画質を選んで「ダウンロード」を押すと、リストに追加されます。"),
  };
  for (int i = 0; i < 3; ++i) {
    const QRectF badge(40, 226 + i * 62, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(pal::accentLo);
    p.drawEllipse(badge);
    p.setFont(face(14, true));
    p.setPen(pal::text);
    p.drawText(badge, Qt::AlignCenter, QString::number(i + 1));
    p.setFont(face(14));
    p.setPen(pal::textDim);
    p.drawText(QRectF(84, 226 + i * 62, 480, 28), Qt::AlignLeft | Qt::AlignVCenter, steps[i]);
  }
  productMark(p, QRectF(24, 430, 20, 20));
  p.setFont(face(12));
  p.setPen(pal::textDim);
  p.drawText(QRectF(50, 430, 200, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantiro"));
  return img;
});

RegisterPicture analyzeButton("download_analyze", [] {
  return labelStrip({80, 23}, ButtonStyle::Secondary, QStringLiteral("分析"), 13);
});
RegisterPicture startButton("download_start", [] {
  return labelStrip({80, 23}, ButtonStyle::Primary, QStringLiteral("ダウンロード"), 12);
});
RegisterPicture openButton("download_open", [] {
  return labelStrip({80, 23}, ButtonStyle::Secondary, QStringLiteral("フォルダを開く"), 11);
});
// The small "..." button choosing the folder, 21 x 18.
RegisterPicture folderButton("download_folder", [] {
  return iconStrip(
      {21, 18}, ButtonStyle::Ghost,
      [](QPainter &p, const QRectF &box, const QColor &ink) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (int i = 0; i < 3; ++i)
          p.drawEllipse(QPointF(box.center().x() + (i - 1) * 4.5, box.center().y() + 1), 1.4, 1.4);
        p.restore();
      },
      3);
});

// The analysis bar's trough, 346 x 21.
RegisterPicture barBack("download_bar_back", [] {
  QImage img(346, 21, QImage::Format_RGB32);
  img.fill(pal::panel);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  well(p, QRectF(0, 0, 346, 21), 3);
  return img;
});

// The analysis bar's fill, 2 x 18; its left column is stretched over the done part.
RegisterPicture barFill("download_bar_fill",
                        [] { return verticalGradient(2, 18, pal::accentHi, pal::accentLo); });

// 130 x 100: the thumbnail of a page that shows none, a film frame with a play mark.
RegisterPicture stockThumbnail("download_stock", [] {
  QImage img = verticalGradient(130, 100, pal::panelHi, pal::ink);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(pal::ink);
  for (int x = 6; x < 130; x += 14) {
    p.drawRoundedRect(QRectF(x, 5, 8, 6), 1.5, 1.5);
    p.drawRoundedRect(QRectF(x, 89, 8, 6), 1.5, 1.5);
  }
  p.setBrush(pal::accent);
  p.drawEllipse(QPointF(65, 50), 20, 20);
  QPainterPath play;
  play.moveTo(59, 40);
  play.lineTo(75, 50);
  play.lineTo(59, 60);
  play.closeSubpath();
  fillPath(p, play, pal::text);
  return img;
});

} // namespace
