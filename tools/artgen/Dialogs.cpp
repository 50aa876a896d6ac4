// Backgrounds of the message box, busy box and name prompt, and the busy animation Load.gif.
#include "Art.h"
#include "Surfaces.h"

#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <gif_lib.h>

using namespace artgen;

namespace {

// Message box 400 x 210: title strip, a quiet panel behind the message (and the rename edit
// with its label), a divider over the buttons.
RegisterPicture tipsBack("tips_back", [] {
  QImage img = windowBody(400, 210, 24);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(pal::panelHi.red(), pal::panelHi.green(), pal::panelHi.blue(), 90));
  p.drawRoundedRect(QRectF(12, 50, 376, 80), 4, 4);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(12, 167.5), QPointF(388, 167.5));
  return img;
});

// Busy box 358 x 85: title strip and the trough under the animation (11,54 331 x 10).
RegisterPicture waitBack("wait_back", [] {
  QImage img = windowBody(358, 85, 24);
  QPainter p(&img);
  well(p, QRectF(11, 54, 331, 10), 3);
  return img;
});

// Name prompt 400 x 180: title strip, a caption and the edit well (24,84 353 x 21).
RegisterPicture saveofBack("saveof_back", [] {
  QImage img = windowBody(400, 180, 24);
  QPainter p(&img);
  QFont f(faceName());
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(pal::text);
  p.drawText(QRect(24, 50, 353, 26), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("プロファイル名を入力してください:"));
  well(p, QRectF(21, 81, 359, 27), 4);
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(12, 140.5), QPointF(388, 140.5));
  return img;
});

// Load.gif: a looping indeterminate bar, 331 x 10, twelve frames of 100 ms.
constexpr int gifW = 331, gifH = 10, gifFrames = 12, levels = 16, shades = 4;

QColor mix(const QColor &a, const QColor &b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Row shade: 0 edge rows, 1 top highlight, 2 body, 3 lower body.
int rowShade(int y) {
  if (y == 0 || y == gifH - 1) return 0;
  if (y <= 2) return 1;
  return y < gifH - 3 ? 2 : 3;
}

bool writeLoadGif(const QString &path) {
  int err = 0;
  const QByteArray file = QFile::encodeName(path);
  GifFileType *gif = EGifOpenFileName(file.constData(), false, &err);
  if (!gif) return false;
  bool ok = true;
  // Palette: shade x level, trough colour toward the accent.
  ColorMapObject *map = GifMakeMapObject(levels * shades, nullptr);
  if (!map) {
    EGifCloseFile(gif, &err);
    return false;
  }
  const double shadeLight[shades] = {0.55, 1.25, 1.0, 0.8};
  for (int s = 0; s < shades; ++s)
    for (int l = 0; l < levels; ++l) {
      QColor c = mix(pal::ink, pal::accentHi, double(l) / (levels - 1));
      c = QColor::fromRgbF(std::min(1.0, c.redF() * shadeLight[s]), std::min(1.0, c.greenF() * shadeLight[s]),
                           std::min(1.0, c.blueF() * shadeLight[s]));
      GifColorType &e = map->Colors[s * levels + l];
      e.Red = GifByteType(c.red());
      e.Green = GifByteType(c.green());
      e.Blue = GifByteType(c.blue());
    }
  EGifSetGifVersion(gif, true);
  ok = EGifPutScreenDesc(gif, gifW, gifH, 8, 0, map) == GIF_OK;
  // Loop for ever (application extension NETSCAPE2.0, loop count 0).
  if (ok) {
    const GifByteType loop[3] = {1, 0, 0};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  const double segment = 96.0;          // width of the moving bar
  const double travel = gifW + segment; // one lap
  std::vector<GifPixelType> row(gifW);
  for (int f = 0; f < gifFrames && ok; ++f) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 10;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK &&
         EGifPutImageDesc(gif, 0, 0, gifW, gifH, false, nullptr) == GIF_OK;
    const double head = travel * f / gifFrames; // right end of the bar
    for (int y = 0; y < gifH && ok; ++y) {
      for (int x = 0; x < gifW; ++x) {
        // Distance into the bar from its tail; soft ends, brightest at the head.
        double intensity = 0;
        const double d = head - x; // 0 at the head
        if (d >= 0 && d < segment) {
          const double rise = std::min(1.0, (segment - d) / (segment * 0.7));
          const double fall = std::min(1.0, d / 6.0);
          intensity = rise * fall;
        }
        const int level = int(std::lround(intensity * (levels - 1)));
        row[x] = GifPixelType(rowShade(y) * levels + level);
      }
      ok = EGifPutLine(gif, row.data(), gifW) == GIF_OK;
    }
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  // giflib creates the file owner-only; it ships readable like the others.
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ReadOther);
  return ok;
}

RegisterProgramFile loadGif("Load.gif", writeLoadGif);

} // namespace
