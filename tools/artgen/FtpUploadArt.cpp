// Pictures of the FTP upload dialog: its background with the wells of the lists, its buttons, the
// small file picture, the queue's state pictures and the progress bar.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {

// 900 x 600 with a 40-pixel title band; the wells of the account boxes, the remote folder, the
// remote listing and the queue sit where the dialog places its controls.
RegisterPicture ftpBack("ftp_back", [] {
  QImage img = titledWindowBody(900, 600, 40, QStringLiteral("FTP アップロード"), QRectF(560, 0, 300, 40));
  QPainter p(&img);
  for (int row = 0; row < 4; ++row)
    well(p, QRectF(110, 56 + row * 34, 326, 26), 4);
  well(p, QRectF(16, 194, 420, 60), 4);
  well(p, QRectF(452, 56, 380, 26), 4);
  well(p, QRectF(452, 90, 432, 222), 4);
  well(p, QRectF(16, 326, 868, 186), 4);
  well(p, QRectF(8, 580, 884, 8), 3);
  QFont f(faceName());
  f.setPixelSize(12);
  p.setFont(f);
  p.setPen(pal::textDim);
  p.drawText(QRectF(452, 36, 432, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("リモートフォルダ"));
  return img;
});

RegisterPicture ftpConnect("ftp_connect", [] {
  return labelStrip({200, 28}, ButtonStyle::Primary, QStringLiteral("サーバーに接続します"), 14);
});
RegisterPicture ftpAdd("ftp_add", [] {
  return labelStrip({110, 32}, ButtonStyle::Secondary, QStringLiteral("ファイルの追加"), 13);
});
RegisterPicture ftpRemove("ftp_remove", [] {
  return labelStrip({110, 32}, ButtonStyle::Secondary, QStringLiteral("ファイルの削除"), 13);
});
RegisterPicture ftpClear("ftp_clear", [] {
  return labelStrip({110, 32}, ButtonStyle::Secondary, QStringLiteral("クリア"), 13);
});
RegisterPicture ftpUpload("ftp_upload", [] {
  return labelStrip({110, 32}, ButtonStyle::Primary, QStringLiteral("アップロード"), 13);
});
RegisterPicture ftpOk("ftp_ok", [] {
  return labelStrip({110, 32}, ButtonStyle::Primary, QStringLiteral("OK"), 14);
});
RegisterPicture ftpUp("ftp_up", [] {
  return labelStrip({44, 26}, ButtonStyle::Secondary, QStringLiteral("<--"), 13);
});
RegisterPicture ftpClose("ftp_close", [] { return smallCloseStrip(); });

// The small file picture of the listing and the queue, 12 x 12: a page with a folded corner.
RegisterPicture ftpFile("ftp_file", [] {
  QImage img(12, 12, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath page;
  page.moveTo(1.5, 0.5);
  page.lineTo(7.5, 0.5);
  page.lineTo(10.5, 3.5);
  page.lineTo(10.5, 11.5);
  page.lineTo(1.5, 11.5);
  page.closeSubpath();
  p.setPen(QPen(pal::accentLo, 1));
  p.setBrush(pal::accentHi);
  p.drawPath(page);
  p.setPen(QPen(pal::accentLo, 1));
  p.drawLine(QPointF(7.5, 0.5), QPointF(7.5, 3.5));
  p.drawLine(QPointF(7.5, 3.5), QPointF(10.5, 3.5));
  return img;
});

// The queue's state pictures: eight 83 x 20 images side by side: done, done selected, uploading,
// uploading selected, queued, queued selected, failed, failed selected. A pill with the state's
// word; the selected twin sits on the selected row's blue.
RegisterPicture ftpStates("ftp_states", [] {
  constexpr int w = 83, h = 20;
  QImage img(w * 8, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const struct {
    QColor fill;
    QString word;
  } states[] = {{pal::ok, QStringLiteral("完了")},
                {pal::accent, QStringLiteral("アップロード中")},
                {pal::disabled, QStringLiteral("待機中")},
                {pal::danger, QStringLiteral("失敗")}};
  QFont f(faceName());
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  for (int s = 0; s < 4; ++s)
    for (int selected = 0; selected < 2; ++selected) {
      const QRectF cell((s * 2 + selected) * w + 1.5, 2.5, w - 3, h - 5);
      p.setPen(selected ? QPen(QColor(255, 255, 255, 200), 1) : Qt::NoPen);
      p.setBrush(states[s].fill);
      p.drawRoundedRect(cell, 7, 7);
      p.setPen(QColor(255, 255, 255));
      p.drawText(cell, Qt::AlignCenter, states[s].word);
    }
  return img;
});

// The progress bar, 884 x 8: shown cut to the sent share.
RegisterPicture ftpProgress("ftp_progress", [] {
  QImage img(884, 8, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 884, 0);
  g.setColorAt(0, pal::accentLo);
  g.setColorAt(1, pal::accentHi);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0, 0, 884, 8), 3, 3);
  return img;
});

} // namespace
