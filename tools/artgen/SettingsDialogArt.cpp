// The output settings dialog: background, the custom-value toggles, the mute pictures and the
// save button.
#include "Art.h"
#include "Glyphs.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

using namespace artgen;

namespace {
// Shared by the background and its title arithmetic; the band height also goes to windowBody, so
// both see the same value.
constexpr int formW = 750, formH = 455, titleBand = 26;

// A section card with its name in the top-left corner.
void card(QPainter &p, const QRectF &r, const QString &name) {
  p.setPen(QPen(pal::line, 1));
  // The raised panel colour at alpha 70 of 255, about 27 percent, lets the window gradient show
  // through the card.
  p.setBrush(QColor(pal::panelHi.red(), pal::panelHi.green(), pal::panelHi.blue(), 70));
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  QFont f(faceName());
  f.setPixelSize(11);
  f.setBold(true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  p.setFont(f);
  p.setPen(pal::accentHi);
  p.drawText(QRectF(r.left() + 12, r.top() + 2, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, name);
}

// Background 750 x 455: title strip with the dialog's name, the video and audio cards, the volume
// caption and a divider over the button row.
RegisterPicture settingsBack("settings_back", [] {
  // windowBody has already painted the gradient, the title strip, the product mark and the product
  // name; what follows is drawn over that.
  QImage img = windowBody(formW, formH, titleBand);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  QFont bold(faceName());
  bold.setPixelSize(12);
  bold.setBold(true);
  // These two lines repeat the title geometry of windowBody and must change with it. For a band of
  // 26 the mark is 14.56 and the padding 5.72, so the product name starts at 26 + 6 = 32. The bold
  // 12-pixel font is the one windowBody picks for this height, and the measured text must equal
  // the name drawn there, or the dialog title would overlap it or drift away.
  const qreal mark = titleBand * 0.56, pad = (titleBand - mark) / 2;
  const qreal nameLeft =
      mark + 2 * pad + 6 + QFontMetricsF(bold).horizontalAdvance(QStringLiteral("Vantiro"));
  QFont title(faceName());
  title.setPixelSize(12);
  p.setFont(title);
  p.setPen(pal::text);
  p.drawText(QRectF(nameLeft + 10, 0, 200, titleBand), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("出力設定"));

  card(p, QRectF(12, 30, formW - 24, 156), QStringLiteral("ビデオ"));
  card(p, QRectF(12, 198, formW - 24, 128), QStringLiteral("オーディオ"));

  QFont caption(faceName());
  caption.setPixelSize(12);
  p.setFont(caption);
  p.setPen(pal::text);
  // Fixed position inside the audio card, which spans rows 198 to 325.
  p.drawText(QRectF(258, 275, 190, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("音量:"));

  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(12, 402.5), QPointF(formW - 12, 402.5));
  return img;
});

// Custom-value toggle, 19 x 19: a pencil in a small square; down is accent-filled.
RegisterPicture customToggle("settings_custom", [] {
  return drawStrip({19, 19}, [](QPainter &p, const QRectF &r, StripState state) {
    p.setRenderHint(QPainter::Antialiasing);
    // The starting values are the normal look, so that case has nothing to do and the others
    // override what differs.
    QColor fill = pal::ink, edge = pal::line, ink = pal::textDim;
    switch (state) {
    case StripState::Normal:
      break;
    case StripState::Hover:
      edge = pal::accentHi;
      ink = pal::text;
      break;
    case StripState::Pressed:
      fill = pal::accent;
      edge = pal::accentHi;
      ink = Qt::white;
      break;
    case StripState::Disabled:
      fill = pal::panel;
      edge = pal::disabled;
      ink = pal::disabled;
      break;
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
    // Pencil: a slanted body and its tip.
    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Positions are taken from `r` because the four frames lie side by side in one picture. In the
    // first frame the body runs from (5.5, 13.5) up to (14, 5), and the short stroke below its
    // lower end forms the tip.
    const QPointF a(r.left() + 5.5, r.bottom() - 5.5), b(r.right() - 5, r.top() + 5);
    p.drawLine(a, b);
    p.drawLine(QPointF(a.x() - 1, a.y() + 1), QPointF(a.x() + 1.5, a.y() + 1));
  });
});

RegisterPicture soundOn("settings_sound_on", [] {
  // soundGlyph takes one argument more than a glyph painter, hence the wrapper. The last argument
  // is all that separates this picture from soundOff.
  return iconStrip({24, 24}, ButtonStyle::Ghost,
                   [](QPainter &p, const QRectF &box, const QColor &ink) { soundGlyph(p, box, ink, false); });
});

RegisterPicture soundOff("settings_sound_off", [] {
  return iconStrip({24, 24}, ButtonStyle::Ghost,
                   [](QPainter &p, const QRectF &box, const QColor &ink) { soundGlyph(p, box, ink, true); });
});

RegisterPicture saveButton("settings_save", [] {
  // No pixel size is given, so labelStrip derives it from the height: 23 * 11 / 20 gives 12.
  return labelStrip({110, 23}, ButtonStyle::Secondary, QStringLiteral("プロファイル保存"));
});
} // namespace
