#include "core/SubtitleDrawing.h"

#include "model/Task.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Whether a face is installed. Asked once per face: the font database is slow to ask and fonts are
// not installed while the program runs.
bool installed(const QString &face) {
  static std::mutex mutex;
  static QHash<QString, bool> known;
  std::lock_guard lock(mutex);
  const auto it = known.constFind(face);
  if (it != known.constEnd()) return *it;
  const bool has = QFontDatabase::hasFamily(face);
  known.insert(face, has);
  return has;
}

const QColor OutlineColour(48, 48, 48);
constexpr double OutlineWidth = 5.0;

// What a cue's drawing depends on.
struct CueLook {
  QString text, face;
  int pixels = 0, width = 0, height = 0;
  QRgb colour = 0;
  bool bold = false, italic = false, underline = false;
  bool operator==(const CueLook &) const = default;
};

// A cue drawn once onto a transparent picture, placed on the frame at `at`.
struct Overlay {
  CueLook look;
  QPoint at;
  QImage picture; // premultiplied ARGB
};

Overlay drawOverlay(const CueLook &look) {
  QFont font(look.face);
  font.setPixelSize(look.pixels);
  font.setBold(look.bold);
  font.setItalic(look.italic);
  font.setUnderline(look.underline);
  const QFontMetricsF metrics(font);
  QStringList lines = look.text.split(u'\n');
  for (QString &line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  // The block of lines sits on the bottom edge, each line centred.
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  double baseline = look.height - metrics.descent() - double(lines.size() - 1) * metrics.lineSpacing();
  for (const QString &line : std::as_const(lines)) {
    path.addText((look.width - metrics.horizontalAdvance(line)) / 2, baseline, font, line);
    baseline += metrics.lineSpacing();
  }
  const QRect frame(0, 0, look.width, look.height);
  const double margin = OutlineWidth / 2 + 2;
  const QRect box = path.boundingRect().adjusted(-margin, -margin, margin, margin).toAlignedRect() & frame;
  Overlay o{look, box.topLeft(), QImage()};
  if (box.isEmpty()) return o;
  o.picture = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
  o.picture.fill(Qt::transparent);
  QPainter p(&o.picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(-box.topLeft());
  p.strokePath(path, QPen(OutlineColour, OutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, QColor::fromRgb(look.colour));
  return o;
}

// The overlay of a cue, drawn when first needed. Each thread keeps the few last ones: a cue stays for
// dozens of frames, and drawing its text path costs far more than laying it over a frame.
const Overlay &overlayOf(const TMySub &cue, int width, int height) {
  const QColor c = cue.Font.Color;
  const CueLook look{cue.Text,
                     SubtitleFace(cue.Font.Name),
                     SubtitlePixelSize(cue, height),
                     width,
                     height,
                     qRgb(c.red(), c.green(), c.blue()),
                     cue.Font.Bold,
                     cue.Font.Italic,
                     cue.Font.Underline};
  thread_local std::vector<Overlay> recent;
  for (auto it = recent.begin(); it != recent.end(); ++it)
    if (it->look == look) {
      std::rotate(recent.begin(), it, it + 1);
      return recent.front();
    }
  if (recent.size() >= 4) recent.pop_back();
  recent.insert(recent.begin(), drawOverlay(look));
  return recent.front();
}

// One premultiplied channel over another.
inline uchar over(uint source, uint dest, uint inverseAlpha) {
  return uchar(source + ((dest * inverseAlpha + 128) * 257 >> 16));
}

// Lays the overlay over the frame: by hand for the frames the encoder and the player hand over,
// through QPainter for any other kind.
void layOver(QImage &frame, const Overlay &o) {
  if (o.picture.isNull()) return;
  const QImage::Format format = frame.format();
  const int bytes = format == QImage::Format_BGR888 || format == QImage::Format_RGB888  ? 3
                    : format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ? 4
                                                                                        : 0;
  if (bytes == 0) {
    QPainter p(&frame);
    p.drawImage(o.at, o.picture);
    return;
  }
  // Byte offsets of red, green and blue in a pixel.
  const int r = format == QImage::Format_BGR888 ? 2 : format == QImage::Format_RGB888 ? 0 : 2;
  const int g = 1, b = 2 - r;
  for (int y = 0; y < o.picture.height(); ++y) {
    const auto *src = reinterpret_cast<const QRgb *>(o.picture.constScanLine(y));
    uchar *dst = frame.scanLine(o.at.y() + y) + size_t(o.at.x()) * bytes;
    for (int x = 0; x < o.picture.width(); ++x, dst += bytes) {
      const QRgb s = src[x];
      const uint a = qAlpha(s);
      if (a == 0) continue;
      const uint inverse = 255 - a;
      dst[r] = over(qRed(s), dst[r], inverse);
      dst[g] = over(qGreen(s), dst[g], inverse);
      dst[b] = over(qBlue(s), dst[b], inverse);
    }
  }
}

} // namespace

QString SubtitleFace(const QString &name) {
  if (!name.isEmpty() && installed(name)) return name;
  const auto last = std::end(SubtitleFallbackFaces) - 1;
  for (auto face = std::begin(SubtitleFallbackFaces); face != last; ++face)
    if (installed(*face)) return *face;
  return *last;
}

int SubtitlePixelSize(const TMySub &cue, int height) {
  if (height <= 0) return 0;
  const int cap = int(std::lround(height * 0.05));
  int size = cap;
  if (cue.scale > 0) size = std::min(cap, int(std::lround(double(cue.Font.Size) * height / cue.scale)));
  return std::max(1, size);
}

void DrawSubCues(QImage &frame, const TMySubList &cues, int64_t pts) {
  if (frame.width() <= 0 || frame.height() <= 0) return;
  // The cues are sorted by start: only those that started by `pts` can be due.
  const auto started =
      std::upper_bound(cues.begin(), cues.end(), pts, [](int64_t t, const TMySub &c) { return t < c.Start; });
  for (auto cue = cues.begin(); cue != started; ++cue)
    if (cue->Ends >= pts && !cue->Text.isEmpty())
      layOver(frame, overlayOf(*cue, frame.width(), frame.height()));
}

void DrawSub(QImage &frame, const TDVDItem &task, int64_t pts) {
  if (task.Subtitle_index == 0) return;
  const SubCues cues = task.SubText.load();
  if (cues) DrawSubCues(frame, *cues, pts);
}
