// Data/oldfilm.dat: the old-film overlay clip, a short loop of scratches, dust, grain and flicker on a
// light neutral ground, written as a Motion-JPEG AVI (one JPEG per frame) that the media layer decodes.
#include "Art.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace artgen;

namespace {

constexpr int clipW = 320, clipH = 240;
constexpr int clipRate = 20;   // pictures per second
constexpr int clipFrames = 48; // 2.4 s

// A vertical scratch that stays on the film for a while and wanders a little.
struct Scratch {
  int first, last; // frames it is seen on
  double x, drift, width;
  bool light; // a bright scratch (emulsion gone) rather than a dark one
  double top, bottom;
};

QImage drawFilmFrame(int index, std::mt19937 &rng, const std::vector<Scratch> &scratches) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Flicker: the whole frame's brightness jumps a little from picture to picture.
  const double flicker = 0.90 + 0.10 * unit(rng);
  const QColor ground = QColor::fromRgbF(0.97 * flicker, 0.95 * flicker, 0.91 * flicker);

  QImage img(clipW, clipH, QImage::Format_RGB32);
  img.fill(ground);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  // Vignette: the corners of the gate darker.
  QRadialGradient vignette(QPointF(clipW / 2.0, clipH / 2.0), clipW * 0.72);
  vignette.setColorAt(0.0, QColor(0, 0, 0, 0));
  vignette.setColorAt(0.65, QColor(0, 0, 0, 10));
  vignette.setColorAt(1.0, QColor(40, 30, 20, 120));
  p.fillRect(img.rect(), vignette);

  // Grain: sparse soft dots, lighter and darker than the ground.
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 900; ++i) {
    const double x = unit(rng) * clipW, y = unit(rng) * clipH;
    const int shade = unit(rng) < 0.5 ? 0 : 255;
    p.setBrush(QColor(shade, shade, shade, 18 + int(unit(rng) * 22)));
    p.drawEllipse(QPointF(x, y), 0.7, 0.7);
  }

  // Scratches.
  for (const Scratch &s : scratches) {
    if (index < s.first || index > s.last) continue;
    const double x = s.x + s.drift * (index - s.first) + (unit(rng) - 0.5) * 1.2;
    QPen pen(s.light ? QColor(255, 253, 245, 200) : QColor(45, 38, 30, 150));
    pen.setWidthF(s.width);
    p.setPen(pen);
    QPainterPath path(QPointF(x, s.top));
    path.cubicTo(QPointF(x + 1.5, s.top + (s.bottom - s.top) / 3),
                 QPointF(x - 1.5, s.top + 2 * (s.bottom - s.top) / 3), QPointF(x + 0.5, s.bottom));
    p.drawPath(path);
  }

  // Dust: a few dark specks and the odd hair, new on every picture.
  const int specks = 4 + int(unit(rng) * 6);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < specks; ++i) {
    p.setBrush(QColor(30, 25, 20, 140 + int(unit(rng) * 100)));
    const double r = 0.8 + unit(rng) * 2.2;
    p.drawEllipse(QPointF(unit(rng) * clipW, unit(rng) * clipH), r, r * (0.6 + unit(rng) * 0.6));
  }
  if (unit(rng) < 0.35) {
    QPen hair(QColor(35, 30, 25, 170));
    hair.setWidthF(0.9);
    p.setPen(hair);
    p.setBrush(Qt::NoBrush);
    const QPointF a(unit(rng) * clipW, unit(rng) * clipH);
    const double len = 14 + unit(rng) * 26;
    QPainterPath path(a);
    path.cubicTo(a + QPointF(len * 0.4, -len * 0.3), a + QPointF(len * 0.6, len * 0.4),
                 a + QPointF(len, len * 0.1));
    p.drawPath(path);
  }
  // Now and then a light blotch where the emulsion is worn.
  if (unit(rng) < 0.2) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 250, 90));
    p.drawEllipse(QPointF(unit(rng) * clipW, unit(rng) * clipH), 3 + unit(rng) * 5, 2 + unit(rng) * 4);
  }
  p.end();
  return img;
}

std::vector<Scratch> makeScratches(std::mt19937 &rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Scratch> v;
  for (int i = 0; i < 7; ++i) {
    Scratch s;
    s.first = int(unit(rng) * clipFrames);
    s.last = std::min(clipFrames - 1, s.first + 4 + int(unit(rng) * 20));
    s.x = 10 + unit(rng) * (clipW - 20);
    s.drift = (unit(rng) - 0.5) * 1.6;
    s.width = 0.6 + unit(rng) * 1.0;
    s.light = unit(rng) < 0.3;
    s.top = unit(rng) < 0.6 ? -2 : unit(rng) * clipH * 0.5;
    s.bottom = unit(rng) < 0.6 ? clipH + 2 : clipH * (0.5 + unit(rng) * 0.5);
    v.push_back(s);
  }
  return v;
}

// Little-endian RIFF writing.
void put32(QByteArray &b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.append(char((v >> (8 * i)) & 0xff));
}
void put16(QByteArray &b, uint16_t v) {
  b.append(char(v & 0xff));
  b.append(char(v >> 8));
}
void putTag(QByteArray &b, const char *tag) { b.append(tag, 4); }
void patch32(QByteArray &b, qsizetype at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = char((v >> (8 * i)) & 0xff);
}

QByteArray motionJpegAvi(const std::vector<QByteArray> &jpegs, int width, int height, int rate) {
  uint32_t largest = 0;
  for (const QByteArray &j : jpegs)
    largest = std::max<uint32_t>(largest, uint32_t(j.size()));
  const uint32_t frames = uint32_t(jpegs.size());

  QByteArray hdrl;
  putTag(hdrl, "LIST");
  const qsizetype hdrlSize = hdrl.size();
  put32(hdrl, 0);
  putTag(hdrl, "hdrl");
  putTag(hdrl, "avih");
  put32(hdrl, 56);
  put32(hdrl, uint32_t(1000000 / rate)); // microseconds per frame
  put32(hdrl, largest * uint32_t(rate)); // max bytes per second
  put32(hdrl, 0);                        // padding granularity
  put32(hdrl, 0x10);                     // has an index
  put32(hdrl, frames);
  put32(hdrl, 0); // initial frames
  put32(hdrl, 1); // streams
  put32(hdrl, largest);
  put32(hdrl, uint32_t(width));
  put32(hdrl, uint32_t(height));
  for (int i = 0; i < 4; ++i)
    put32(hdrl, 0);

  putTag(hdrl, "LIST");
  const qsizetype strlSize = hdrl.size();
  put32(hdrl, 0);
  putTag(hdrl, "strl");
  putTag(hdrl, "strh");
  put32(hdrl, 56);
  putTag(hdrl, "vids");
  putTag(hdrl, "MJPG");
  put32(hdrl, 0); // flags
  put16(hdrl, 0); // priority
  put16(hdrl, 0); // language
  put32(hdrl, 0); // initial frames
  put32(hdrl, 1); // scale
  put32(hdrl, uint32_t(rate));
  put32(hdrl, 0); // start
  put32(hdrl, frames);
  put32(hdrl, largest);
  put32(hdrl, 0xffffffffu); // quality: default
  put32(hdrl, 0);           // sample size
  put16(hdrl, 0);
  put16(hdrl, 0);
  put16(hdrl, uint16_t(width));
  put16(hdrl, uint16_t(height));
  putTag(hdrl, "strf");
  put32(hdrl, 40);
  put32(hdrl, 40);
  put32(hdrl, uint32_t(width));
  put32(hdrl, uint32_t(height));
  put16(hdrl, 1);
  put16(hdrl, 24);
  putTag(hdrl, "MJPG");
  put32(hdrl, uint32_t(width * height * 3));
  for (int i = 0; i < 4; ++i)
    put32(hdrl, 0);
  patch32(hdrl, strlSize, uint32_t(hdrl.size() - strlSize - 4));
  patch32(hdrl, hdrlSize, uint32_t(hdrl.size() - hdrlSize - 4));

  QByteArray movi, idx;
  putTag(movi, "LIST");
  put32(movi, 0);
  putTag(movi, "movi");
  putTag(idx, "idx1");
  put32(idx, frames * 16);
  for (const QByteArray &j : jpegs) {
    const uint32_t offset = uint32_t(movi.size() - 8); // from the "movi" tag
    putTag(movi, "00dc");
    put32(movi, uint32_t(j.size()));
    movi.append(j);
    if (j.size() % 2) movi.append('\0');
    putTag(idx, "00dc");
    put32(idx, 0x10); // key frame
    put32(idx, offset);
    put32(idx, uint32_t(j.size()));
  }
  patch32(movi, 4, uint32_t(movi.size() - 8));

  QByteArray file;
  putTag(file, "RIFF");
  put32(file, 0);
  putTag(file, "AVI ");
  file.append(hdrl);
  file.append(movi);
  file.append(idx);
  patch32(file, 4, uint32_t(file.size() - 8));
  return file;
}

bool writeOldFilm(const QString &path) {
  std::mt19937 rng(19241); // fixed: every build draws the same clip
  const std::vector<Scratch> scratches = makeScratches(rng);
  std::vector<QByteArray> jpegs;
  for (int i = 0; i < clipFrames; ++i) {
    const QImage frame = drawFilmFrame(i, rng, scratches);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(80);
    if (!writer.write(frame.convertToFormat(QImage::Format_RGB888)) || jpeg.isEmpty()) return false;
    jpegs.push_back(jpeg);
  }
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(motionJpegAvi(jpegs, clipW, clipH, clipRate));
  return out.commit();
}

RegisterProgramFile oldFilm("Data/oldfilm.dat", writeOldFilm);

} // namespace
