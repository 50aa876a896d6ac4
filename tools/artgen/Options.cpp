// The options dialog: background, page buttons, the default and browse buttons, and the
// completion sound Complete.wav.
#include "Art.h"
#include "Strip.h"
#include "Surfaces.h"

#include <QDataStream>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <cmath>
#include <vector>

using namespace artgen;

namespace {
// Builds the options dialog's pictures and its completion sound, and hands each to a registration
// object under the name it is registered by. The background is painted once at full size from the
// geometry constants below, while the buttons and the radio mark are strips whose painter is given
// a rectangle and a state for each look. The page buttons share one painter that differs only in
// caption and glyph number, and use the pressed state for the page currently chosen. The sound is
// synthesised as floating-point samples, turned into 16-bit PCM and written behind a WAV header,
// with failure reported as false.
constexpr int formW = 500, formH = 411, titleBand = 26;
constexpr int pageX = 115, pageY = 28, pageW = 384, pageH = 339;
constexpr int sideW = 115;

// Background 500 x 411: title strip (with the dialog's name after the product's), the page-button
// column on the left, the raised page panel on the right and the button row at the bottom.
RegisterPicture optionBack("option_back", [] {
  QImage img = windowBody(formW, formH, titleBand);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // This bold font only measures the product name and is never set on the painter; the dialog's
  // name is drawn with the regular one below.
  QFont f(faceName());
  f.setPixelSize(12);
  f.setBold(true);
  const qreal mark = titleBand * 0.56, pad = (titleBand - mark) / 2;
  // The mark and its two pads add up to titleBand, so this is 26 + 6 plus the width of the name.
  // The text then starts 10 pixels further right.
  const qreal nameLeft = mark + 2 * pad + 6 + QFontMetricsF(f).horizontalAdvance(QStringLiteral("Vantiro"));
  QFont title(faceName());
  title.setPixelSize(12);
  p.setFont(title);
  p.setPen(pal::text);
  p.drawText(QRectF(nameLeft + 10, 0, 200, titleBand), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("オプション"));

  // Page-button column: a quiet darker strip under the buttons.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(pal::ink.red(), pal::ink.green(), pal::ink.blue(), 120));
  // The height works out as 28 + 339 - 26 + 2 = 343, so the strip ends at y = 369, just above the
  // button row's line at 370.5.
  p.drawRect(QRectF(1, titleBand, sideW - 1, pageY + pageH - titleBand + 2));
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(sideW - 0.5, titleBand), QPointF(sideW - 0.5, pageY + pageH + 2));

  // Page panel.
  p.setPen(QPen(pal::line, 1));
  p.setBrush(QColor(pal::panelHi.red(), pal::panelHi.green(), pal::panelHi.blue(), 70));
  // The half-pixel offsets centre the 1-pixel outline on whole pixels; on whole coordinates
  // antialiasing would smear it over two.
  p.drawRoundedRect(QRectF(pageX + 3.5, pageY + 0.5, pageW - 8, pageH - 2), 5, 5);

  // Button row.
  p.setPen(QPen(pal::line, 1));
  p.drawLine(QPointF(12, 370.5), QPointF(formW - 12, 370.5));
  return img;
});

// Page buttons 114 x 26: a quiet row, lit on hover; the chosen page carries an accent bar.
QImage pageStrip(const QString &caption, int glyphKind) {
  return drawStrip({114, 26}, [&](QPainter &p, const QRectF &r, StripState state) {
    QColor fill = Qt::transparent, ink = pal::textDim;
    switch (state) {
    case StripState::Normal:
      break;
    case StripState::Hover:
      fill = pal::panelHi;
      ink = pal::text;
      break;
    case StripState::Pressed:
      fill = pal::panelHi.lighter(115);
      ink = Qt::white;
      break;
    case StripState::Disabled:
      ink = pal::disabled;
      break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // One pixel is left unpainted above and below, so the fills of stacked buttons don't touch.
    p.drawRect(r.adjusted(0, 1, 0, -1));
    if (state == StripState::Pressed) {
      p.setBrush(pal::accent);
      p.drawRoundedRect(QRectF(r.left() + 2, r.top() + 5, 3, r.height() - 10), 1.5, 1.5);
    }
    // A small glyph for the page, then its name.
    const QRectF g(r.left() + 12, r.top() + 7, 12, 12);
    // A chosen page has its glyph in the accent colour but its caption in white; in the other
    // states both share the same ink.
    p.setPen(QPen(state == StripState::Pressed ? pal::accentHi : ink, 1.4, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyphKind) {
    case 0: // general: three slider lines
      for (int i = 0; i < 3; ++i) {
        // The lines fall 2, 6 and 10 pixels below the glyph's top, and the middle knob sits
        // further right than the other two.
        const qreal y = g.top() + 2 + i * 4;
        p.drawLine(QPointF(g.left(), y), QPointF(g.right(), y));
        p.drawEllipse(QPointF(g.left() + (i == 1 ? 8 : 3), y), 1.4, 1.4);
      }
      break;
    case 1: { // conversion: two arrows
      p.drawLine(QPointF(g.left(), g.top() + 3), QPointF(g.right(), g.top() + 3));
      p.drawLine(QPointF(g.right() - 3, g.top()), QPointF(g.right(), g.top() + 3));
      p.drawLine(QPointF(g.left(), g.bottom() - 3), QPointF(g.right(), g.bottom() - 3));
      p.drawLine(QPointF(g.left() + 3, g.bottom()), QPointF(g.left(), g.bottom() - 3));
      break;
    }
    case 2: // download: arrow onto a tray
      p.drawLine(QPointF(g.center().x(), g.top()), QPointF(g.center().x(), g.bottom() - 3));
      p.drawLine(QPointF(g.center().x() - 3.5, g.bottom() - 6.5), QPointF(g.center().x(), g.bottom() - 3));
      p.drawLine(QPointF(g.center().x() + 3.5, g.bottom() - 6.5), QPointF(g.center().x(), g.bottom() - 3));
      p.drawLine(QPointF(g.left(), g.bottom()), QPointF(g.right(), g.bottom()));
      break;
    // Any number other than 0, 1 or 2 ends up here; the HD page passes 3.
    default: // HD: a screen
      p.drawRoundedRect(g.adjusted(0, 1, 0, -2), 1.5, 1.5);
      p.drawLine(QPointF(g.center().x() - 3, g.bottom()), QPointF(g.center().x() + 3, g.bottom()));
      break;
    }
    QFont f(faceName());
    f.setPixelSize(12);
    f.setBold(state == StripState::Pressed);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRectF(r.left() + 32, r.top(), r.width() - 36, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               caption);
  });
}

RegisterPicture pageGeneral("option_page_general", [] { return pageStrip(QStringLiteral("一般"), 0); });
RegisterPicture pageConvert("option_page_convert", [] { return pageStrip(QStringLiteral("変換"), 1); });
RegisterPicture pageDownload("option_page_download",
                             [] { return pageStrip(QStringLiteral("ダウンロード"), 2); });
RegisterPicture pageHd("option_page_hd", [] { return pageStrip(QStringLiteral("HD設定"), 3); });

RegisterPicture defaultButton("btn_default", [] {
  return labelStrip({80, 23}, ButtonStyle::Secondary, QStringLiteral("初期設定"));
});

// Browse button 28 x 23 with a folder glyph.
RegisterPicture openFolderButton("btn_openfolder", [] {
  return iconStrip(
      {28, 23}, ButtonStyle::Secondary,
      [](QPainter &p, const QRectF &box, const QColor &ink) {
        // Widened by a pixel on each side, because a folder reads better wider than it is tall.
        const QRectF b = box.adjusted(-1, 0, 1, 0);
        QPainterPath folder;
        folder.moveTo(b.left(), b.bottom());
        folder.lineTo(b.left(), b.top());
        folder.lineTo(b.left() + b.width() * 0.38, b.top());
        folder.lineTo(b.left() + b.width() * 0.5, b.top() + 2);
        folder.lineTo(b.right(), b.top() + 2);
        folder.lineTo(b.right(), b.bottom());
        folder.closeSubpath();
        p.save();
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(folder);
        p.drawLine(QPointF(b.left(), b.top() + 4.5), QPointF(b.right(), b.top() + 4.5));
        p.restore();
      },
      4);
});

// Radio mark, 20 x 20 frames: free, free under the mouse, chosen, disabled.
RegisterPicture radioBox("radio_box", [] {
  return drawStrip({20, 20}, [](QPainter &p, const QRectF &r, StripState state) {
    const QPointF c = r.center();
    // The pressed state stands for the chosen mark, so there is no separate look for holding the
    // mouse down, nor one for chosen and disabled together.
    const bool chosen = state == StripState::Pressed;
    QColor edge = pal::line, fill = pal::ink;
    if (state == StripState::Hover) edge = pal::accentHi;
    if (chosen) edge = pal::accent;
    if (state == StripState::Disabled) {
      edge = pal::disabled;
      fill = pal::panel;
    }
    p.setPen(QPen(edge, chosen ? 1.5 : 1));
    p.setBrush(fill);
    p.drawEllipse(c, 6.5, 6.5);
    if (chosen) {
      p.setPen(Qt::NoPen);
      p.setBrush(pal::accent);
      p.drawEllipse(c, 3.5, 3.5);
    }
  });
});

// Complete.wav: a soft two-note chime (a fifth upwards), 44.1 kHz 16-bit mono, 0.9 s.
bool writeChime(const QString &path) {
  constexpr int rate = 44100;
  constexpr double length = 0.9;
  const int frames = int(rate * length);
  std::vector<double> mix(frames, 0.0);
  struct Note {
    double start, freq;
  };
  const Note notes[] = {{0.0, 880.0}, {0.16, 1318.51}};
  for (const Note &n : notes) {
    // The second note starts at frame 7056 and is added to the first, which is still ringing.
    const int first = int(n.start * rate);
    for (int i = first; i < frames; ++i) {
      const double t = double(i - first) / rate;
      // A 6 ms ramp from zero, so that a note doesn't start with a click.
      const double attack = std::min(1.0, t / 0.006);
      const double decay = std::exp(-t * 5.5);
      // The overtone an octave up fades faster than the fundamental, which makes the strike bright
      // and the ring mellow. A note peaks below 0.32 * 1.28 = 0.41, so two together stay under
      // full scale.
      const double tone =
          std::sin(2 * M_PI * n.freq * t) + 0.28 * std::sin(2 * M_PI * 2 * n.freq * t) * std::exp(-t * 9);
      mix[i] += 0.32 * attack * decay * tone;
    }
  }
  // Fade the tail to silence.
  const int tail = rate / 20;
  // Runs backwards over the last 2205 frames (50 ms): the final sample is multiplied by 0, and
  // earlier ones by factors rising towards 1. Without it the sound would be cut off while the
  // notes are still faintly audible.
  for (int i = 0; i < tail; ++i)
    mix[frames - 1 - i] *= double(i) / tail;

  QByteArray pcm;
  pcm.reserve(frames * 2);
  for (double s : mix) {
    // Scaling by 32767 rather than 32768 keeps +1.0 within the signed 16-bit range.
    const int v = int(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
    // Low byte first, as WAV requires; the masks also give the two's complement bytes of negative
    // samples, so -1 becomes ff ff.
    pcm.append(char(v & 0xff));
    pcm.append(char((v >> 8) & 0xff));
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QDataStream out(&file);
  out.setByteOrder(QDataStream::LittleEndian);
  // Raw writes keep the tags free of the length prefix that the stream operators put before
  // strings.
  out.writeRawData("RIFF", 4);
  // Counts everything after this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the data
  // header, then the samples.
  out << quint32(36 + pcm.size());
  out.writeRawData("WAVEfmt ", 8);
  // Format chunk: 16 bytes long, PCM, one channel, the sample rate, 88200 bytes per second, 2
  // bytes per frame, 16 bits per sample.
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << quint32(pcm.size());
  out.writeRawData(pcm.constData(), int(pcm.size()));
  // The order matters: after a failed write commit is not reached, and QSaveFile leaves any
  // existing file at the path untouched.
  return out.status() == QDataStream::Ok && file.commit();
}

RegisterProgramFile completeWav("Complete.wav", writeChime);
} // namespace
