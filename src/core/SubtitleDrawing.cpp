#include "core/SubtitleDrawing.h"

#include "model/Task.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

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
// The outline is the band a 5-pixel pen stroked along the glyphs' edges would paint outside them:
// everything within half the pen width of a glyph.
constexpr double OutlineHalfWidth = 2.5;
// How far past a glyph's pixels the outline can reach (a partly covered edge pixel adds up to one).
constexpr int OutlineReach = 4;

// What a cue's drawing depends on.
struct CueLook {
  QString text, face;
  int pixels = 0, width = 0, height = 0;
  QRgb colour = 0;
  bool bold = false, italic = false, underline = false;
  bool operator==(const CueLook &) const = default;
};

// A cue drawn once onto a transparent picture, placed on the frame at `at`. The picture's pixels live
// in `memory`, which goes on to the next overlay when this one is dropped.
struct Overlay {
  CueLook look;
  QPoint at;
  std::vector<QRgb> memory;
  QImage picture; // premultiplied ARGB over `memory`
  Overlay(const CueLook &l, QPoint p, std::vector<QRgb> m) : look(l), at(p), memory(std::move(m)) {}
  Overlay(Overlay &&) = default;
  Overlay &operator=(Overlay &&) = default;
};

// Coverage (0..255) of one byte per pixel, `width` wide.
struct Mask {
  int width = 0, height = 0;
  std::vector<uchar> pixels;
  uchar *line(int y) { return pixels.data() + size_t(y) * width; }
  const uchar *line(int y) const { return pixels.data() + size_t(y) * width; }
};

// The outline's coverage from the glyphs' coverage: the glyphs grown by the outline's half width. A
// pixel at distance d from a glyph pixel of coverage c gets c + half width - d (at most full), so a
// half-covered edge pixel reaches half a pixel less far than a full one, as a stroke's edge does.
// The offsets within reach are taken in rings of the same rise: the largest coverage on each ring,
// then the ring's rise, so each pixel costs a few byte maxima on the text's own small box.
void grow(const Mask &glyphs, Mask &out, Mask &ring) {
  const int w = glyphs.width, h = glyphs.height;
  out.width = ring.width = w;
  out.height = ring.height = h;
  out.pixels.assign(glyphs.pixels.size(), 0);
  ring.pixels.resize(glyphs.pixels.size());
  // Offsets by their rise in coverage steps; rises of a full step or more all make any coverage full.
  std::map<int, std::vector<QPoint>, std::greater<>> rings;
  for (int dy = -OutlineReach; dy <= OutlineReach; ++dy)
    for (int dx = -OutlineReach; dx <= OutlineReach; ++dx) {
      const int rise = int(std::lround((OutlineHalfWidth - std::hypot(dx, dy)) * 255));
      if (rise > -255) rings[std::min(rise, 255)].emplace_back(dx, dy);
    }
  for (const auto &[rise, offsets] : rings) {
    std::fill(ring.pixels.begin(), ring.pixels.end(), uchar(0));
    for (const QPoint offset : offsets) {
      const int dx = offset.x(), dy = offset.y();
      const int x0 = std::max(0, -dx), x1 = std::min(w, w - dx);
      for (int y = std::max(0, -dy); y < std::min(h, h - dy); ++y) {
        const uchar *src = glyphs.line(y + dy) + dx;
        uchar *dst = ring.line(y);
        for (int x = x0; x < x1; ++x)
          dst[x] = std::max(dst[x], src[x]);
      }
    }
    // Applied in bytes: a rise adds (and saturates) while a fall takes away down to nothing; no
    // coverage stays none either way.
    uchar *dst = out.pixels.data();
    const uchar *src = ring.pixels.data();
    const size_t n = out.pixels.size();
    if (rise >= 0) {
      const auto up = uchar(rise), top = uchar(255 - up);
      for (size_t i = 0; i < n; ++i) {
        const uchar c = src[i];
        const uchar v = c == 0 ? uchar(0) : c >= top ? uchar(255) : uchar(c + up);
        dst[i] = std::max(dst[i], v);
      }
    } else {
      const auto down = uchar(-rise);
      for (size_t i = 0; i < n; ++i) {
        const uchar c = src[i];
        const uchar v = c > down ? uchar(c - down) : uchar(0);
        dst[i] = std::max(dst[i], v);
      }
    }
  }
}

// How many drawn cues each thread keeps.
constexpr size_t KeptOverlays = 4;

// A thread's memory for drawing overlays: the working pictures, the overlays it keeps, and pixel
// memory for overlays still to come. It stays with the thread: new memory costs more to touch the
// first time than the drawing itself.
struct Scratch {
  QImage text; // at least as large as the text's box
  Mask glyphs, outline, ring;
  std::vector<Overlay> recent;                // the last overlays drawn, the latest first
  std::vector<std::vector<QRgb>> spareMemory; // touched pixel memory for new overlays
};

Scratch &scratchOfThread() {
  thread_local Scratch scratch;
  return scratch;
}

// Reserves `size` elements of `v` and touches them, keeping the contents' size.
template <typename T> void touch(std::vector<T> &v, size_t size) {
  if (v.capacity() >= size) return;
  const size_t used = v.size();
  v.resize(size);
  v.resize(used);
}

Overlay drawOverlay(const CueLook &look, std::vector<QRgb> memory) {
  QFont font(look.face);
  font.setPixelSize(look.pixels);
  font.setBold(look.bold);
  font.setItalic(look.italic);
  font.setUnderline(look.underline);
  // Unhinted glyphs keep the outlines' own shapes and widths at every size.
  font.setHintingPreference(QFont::PreferNoHinting);
  const QFontMetricsF metrics(font);
  QStringList lines = look.text.split(u'\n');
  for (QString &line : lines)
    if (line.endsWith(u'\r')) line.chop(1);
  // The block of lines sits on the bottom edge, each line centred.
  std::vector<QPointF> origins;
  QRectF ink;
  double baseline = look.height - metrics.descent() - double(lines.size() - 1) * metrics.lineSpacing();
  for (const QString &line : std::as_const(lines)) {
    const QPointF origin((look.width - metrics.horizontalAdvance(line)) / 2, baseline);
    origins.push_back(origin);
    ink |= metrics.boundingRect(line).translated(origin);
    ink |= QRectF(origin.x(), baseline - metrics.ascent(), metrics.horizontalAdvance(line), metrics.height());
    baseline += metrics.lineSpacing();
  }
  // The glyphs are drawn whole, also where they run past the frame, so that the outline along the
  // frame's edge is that of the whole text; only the part on the frame is kept.
  const QRect box = ink.toAlignedRect().adjusted(-OutlineReach, -OutlineReach, OutlineReach, OutlineReach);
  const QRect shown = box & QRect(0, 0, look.width, look.height);
  Overlay o(look, shown.topLeft(), std::move(memory));
  if (shown.isEmpty()) return o;
  // The glyphs once, through the font's glyph cache, as coverage.
  Scratch &scratch = scratchOfThread();
  QImage &text = scratch.text;
  if (text.width() < box.width() || text.height() < box.height())
    text = QImage(std::max(box.width(), text.width()), std::max(box.height(), text.height()),
                  QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&text);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(), box.size()), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.translate(-box.topLeft());
    p.setFont(font);
    p.setPen(Qt::black);
    for (size_t i = 0; i < origins.size(); ++i)
      p.drawText(origins[i], lines[qsizetype(i)]);
  }
  Mask &glyphs = scratch.glyphs;
  glyphs.width = box.width();
  glyphs.height = box.height();
  glyphs.pixels.resize(size_t(box.width()) * box.height());
  for (int y = 0; y < box.height(); ++y) {
    const auto *src = reinterpret_cast<const QRgb *>(text.constScanLine(y));
    uchar *dst = glyphs.line(y);
    for (int x = 0; x < box.width(); ++x)
      dst[x] = uchar(qAlpha(src[x]));
  }
  Mask &outline = scratch.outline;
  grow(glyphs, outline, scratch.ring);
  // The fill over the outline, premultiplied. Most pixels are outline or nothing: those come from a
  // table of the outline's colour at each coverage.
  QRgb outlineAt[256];
  for (int i = 0; i < 256; ++i)
    outlineAt[i] = qPremultiply(qRgba(OutlineColour.red(), OutlineColour.green(), OutlineColour.blue(), i));
  const QRgb fill = look.colour, dark = OutlineColour.rgb();
  o.memory.resize(size_t(shown.width()) * shown.height());
  o.picture = QImage(reinterpret_cast<uchar *>(o.memory.data()), shown.width(), shown.height(),
                     qsizetype(shown.width()) * 4, QImage::Format_ARGB32_Premultiplied);
  const QPoint from = shown.topLeft() - box.topLeft();
  for (int y = 0; y < shown.height(); ++y) {
    const uchar *f = glyphs.line(from.y() + y) + from.x();
    const uchar *l = outline.line(from.y() + y) + from.x();
    auto *dst = reinterpret_cast<QRgb *>(o.picture.scanLine(y));
    for (int x = 0; x < shown.width(); ++x) {
      const uint fa = f[x];
      if (fa == 0) {
        dst[x] = outlineAt[l[x]];
        continue;
      }
      const uint la = l[x] * (255 - fa);
      const auto channel = [&](uint fc, uint lc) { return int((fc * fa * 255 + lc * la + 32512) / 65025); };
      dst[x] = qRgba(channel(qRed(fill), qRed(dark)), channel(qGreen(fill), qGreen(dark)),
                     channel(qBlue(fill), qBlue(dark)), channel(255, 255));
    }
  }
  return o;
}

CueLook lookOf(const TMySub &cue, int width, int height) {
  const QColor c = cue.Font.Color;
  return {cue.Text,
          SubtitleFace(cue.Font.Name),
          SubtitlePixelSize(cue, height),
          width,
          height,
          qRgb(c.red(), c.green(), c.blue()),
          cue.Font.Bold,
          cue.Font.Italic,
          cue.Font.Underline};
}

// The overlay of a cue, drawn when first needed. Each thread keeps the few last ones: a cue stays for
// dozens of frames, and drawing its text and outline costs far more than laying it over a frame.
const Overlay &overlayOf(const TMySub &cue, int width, int height) {
  const CueLook look = lookOf(cue, width, height);
  Scratch &scratch = scratchOfThread();
  std::vector<Overlay> &recent = scratch.recent;
  for (auto it = recent.begin(); it != recent.end(); ++it)
    if (it->look == look) {
      std::rotate(recent.begin(), it, it + 1);
      return recent.front();
    }
  std::vector<QRgb> memory;
  if (recent.size() >= KeptOverlays) {
    memory = std::move(recent.back().memory);
    recent.pop_back();
  } else if (!scratch.spareMemory.empty()) {
    memory = std::move(scratch.spareMemory.back());
    scratch.spareMemory.pop_back();
  }
  recent.insert(recent.begin(), drawOverlay(look, std::move(memory)));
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
  const int width = o.picture.width(), height = o.picture.height();
  for (int y = 0; y < height; ++y) {
    const auto *src = reinterpret_cast<const QRgb *>(o.picture.constScanLine(y));
    uchar *dst = frame.scanLine(o.at.y() + y) + size_t(o.at.x()) * bytes;
    for (int x = 0; x < width; ++x, dst += bytes) {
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

void PrepareSubtitleDrawing(QSize frame, const TMySubList &cues) {
  if (frame.isEmpty()) return;
  // Room for four lines of the largest text across the whole frame.
  const int lineHeight = int(std::ceil(frame.height() * 0.05 * 1.5));
  const int width = frame.width() + 2 * OutlineReach;
  const int height = std::min(frame.height(), 4 * lineHeight) + 2 * OutlineReach;
  const size_t pixels = size_t(width) * size_t(height);
  Scratch &scratch = scratchOfThread();
  if (scratch.text.width() < width || scratch.text.height() < height) {
    scratch.text = QImage(std::max(width, scratch.text.width()), std::max(height, scratch.text.height()),
                          QImage::Format_ARGB32_Premultiplied);
    scratch.text.fill(Qt::transparent);
  }
  for (Mask *mask : {&scratch.glyphs, &scratch.outline, &scratch.ring})
    touch(mask->pixels, pixels);
  scratch.spareMemory.resize(KeptOverlays - std::min(KeptOverlays, scratch.recent.size()));
  for (std::vector<QRgb> &memory : scratch.spareMemory)
    touch(memory, pixels);
  // The thread's own font engine, and its glyphs of the first cue, made now rather than in a frame.
  if (!cues.empty() && !scratch.spareMemory.empty()) {
    Overlay o = drawOverlay(lookOf(cues.front(), frame.width(), frame.height()),
                            std::move(scratch.spareMemory.back()));
    scratch.spareMemory.back() = std::move(o.memory);
  }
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
