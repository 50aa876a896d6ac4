// Pictures of the about, help and new-version windows: backgrounds, buttons and the new-version
// card that lies over the main window's snapshot (Tags/1.png in the program folder).
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

constexpr int SmallWidth = 500, SmallHeight = 330, SmallTitle = 40;
constexpr int CardWidth = 633, CardHeight = 382;

// The close cross of the about and help windows, 24 x 24.
QImage closeCross(int size) {
  return iconStrip({size, size}, ButtonStyle::Danger, [](QPainter &p, const QRectF &box, const QColor &ink) {
    p.save();
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    // A small button's cross fills its glyph box, so its arms don't melt into a dot.
    const qreal inset = box.width() < 8 ? 0.0 : 0.3;
    const QRectF x =
        box.adjusted(box.width() * inset, box.height() * inset, -box.width() * inset, -box.height() * inset);
    p.drawLine(x.topLeft(), x.bottomRight());
    p.drawLine(x.topRight(), x.bottomLeft());
    p.restore();
  });
}

// 500 x 330: the about window: the product mark large, the name and the version caption whose
// number the window's label `ver` writes at (334, 93).
RegisterPicture aboutBack("about_back", [] {
  QImage img = titledWindowBody(SmallWidth, SmallHeight, SmallTitle, QStringLiteral("アバウト"),
                                QRectF(200, 0, 250, SmallTitle));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  productMark(p, QRectF(48, 70, 96, 96));
  p.setFont(faceFont(30, true));
  p.setPen(pal::text);
  p.drawText(QRectF(170, 62, 300, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vantiro"));
  p.setFont(faceFont(15));
  p.setPen(pal::textDim);
  p.drawText(QRectF(170, 93, 160, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("バージョン"));
  p.drawText(QRectF(170, 128, 300, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("ビデオ・オーディオ変換"));
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(40, 200.5), QPointF(SmallWidth - 40, 200.5));
  p.setFont(faceFont(13));
  p.setPen(pal::textDim);
  p.drawText(QRectF(40, 214, SmallWidth - 80, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("着信音メーカー Belvik 付き"));
  p.drawText(QRectF(40, 240, SmallWidth - 80, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("FFmpeg ライブラリを使用しています"));
  p.drawText(QRectF(40, 286, SmallWidth - 80, 22), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("© Quorvane Soft"));
  return img;
});

// 500 x 330: the help window: its title and a short troubleshooting text above the guide button
// at (204, 218).
RegisterPicture helpBack("help_back", [] {
  QImage img = titledWindowBody(SmallWidth, SmallHeight, SmallTitle, QStringLiteral("ヘルプセンター"),
                                QRectF(200, 0, 250, SmallTitle));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(faceFont(18, true));
  p.setPen(pal::text);
  p.drawText(QRectF(40, 56, 420, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("困ったときは"));
  p.setFont(faceFont(13));
  p.setPen(pal::textDim);
  const char16_t *lines[] = {
      u"・ファイルが追加できない: 形式が対応しているか確かめてください。",
      u"・変換が失敗する: 出力フォルダに書き込めるか確かめてください。",
      u"・動作が重い: オプションで同時変換数を減らしてください。",
      u"・詳しい使い方はオンラインチュートリアルをご覧ください。",
  };
  qreal y = 96;
  for (const char16_t *line : lines) {
    p.drawText(QRectF(40, y, 430, 22), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf16(line));
    y += 26;
  }
  return img;
});

RegisterPicture aboutClose("about_close", [] { return closeCross(24); });

// The help window's guide button, 239 x 50.
RegisterPicture helpGuide("help_guide", [] {
  return labelStrip({239, 50}, ButtonStyle::Primary, QStringLiteral("オンラインチュートリアル"), 16);
});

// The new-version window's buttons: close 14 x 14, upgrade and change log 132 x 32.
RegisterPicture newVersionClose("newversion_close", [] { return closeCross(14); });
RegisterPicture newVersionUpgrade("newversion_upgrade", [] {
  return labelStrip({132, 32}, ButtonStyle::Primary, QStringLiteral("Upgrade"), 14);
});
RegisterPicture newVersionLog("newversion_log", [] {
  return labelStrip({132, 32}, ButtonStyle::Secondary, QStringLiteral("Change Log"), 14);
});

// 633 x 382 with transparency: a veil over the snapshot with a card holding the headline band,
// the captions of the two version labels (at 450, 169 and 193) and room for the two buttons.
bool writeNewVersionCard(const QString &path) {
  QImage img(CardWidth, CardHeight, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(img.rect(), QColor(pal::ink.red(), pal::ink.green(), pal::ink.blue(), 110));
  const QRectF card(8, 8, CardWidth - 16, CardHeight - 16);
  QLinearGradient body(0, card.top(), 0, card.bottom());
  // A light card: the version labels are maroon and the headline white on the band.
  body.setColorAt(0, QColor(0xf6, 0xf8, 0xfb));
  body.setColorAt(1, QColor(0xe2, 0xe7, 0xef));
  p.setPen(QPen(pal::line, 1));
  p.setBrush(body);
  p.drawRoundedRect(card, 10, 10);
  // The headline band under Label1 (109, 15).
  // Winding fill: the square lower half overlaps the rounded shape and must add to it, not cut it.
  QPainterPath band;
  band.setFillRule(Qt::WindingFill);
  band.addRoundedRect(QRectF(card.left(), card.top(), card.width(), 50), 10, 10);
  band.addRect(QRectF(card.left(), card.top() + 25, card.width(), 25));
  p.setPen(Qt::NoPen);
  p.setBrush(pal::accentLo);
  p.drawPath(band.simplified());
  productMark(p, QRectF(60, 15, 32, 32));
  // The big upward arrow.
  QPainterPath arrow;
  arrow.moveTo(150, 110);
  arrow.lineTo(220, 190);
  arrow.lineTo(180, 190);
  arrow.lineTo(180, 270);
  arrow.lineTo(120, 270);
  arrow.lineTo(120, 190);
  arrow.lineTo(80, 190);
  arrow.closeSubpath();
  p.setBrush(pal::accent);
  p.drawPath(arrow);
  p.setFont(faceFont(24, true));
  p.setPen(pal::ink);
  p.drawText(QRectF(260, 90, 340, 40), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("新しいバージョンがあります"));
  p.setFont(faceFont(15));
  p.setPen(QColor(0x4a, 0x55, 0x68));
  p.drawText(QRectF(260, 169, 185, 22), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("最新バージョン:"));
  p.drawText(QRectF(260, 193, 185, 22), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("現在のバージョン:"));
  p.setPen(QPen(QColor(0xc4, 0xcc, 0xd8), 1));
  p.drawLine(QPointF(260, 290.5), QPointF(CardWidth - 30, 290.5));
  p.end();
  return img.save(path, "PNG");
}

RegisterProgramFile newVersionCard("Tags/1.png", writeNewVersionCard);

} // namespace
