#include "DamagedMedia.h"

#include "FfmpegTool.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>

namespace testsupport {

namespace {

void putLittle32(QByteArray &bytes, qsizetype at, quint32 value) {
  for (int b = 0; b < 4; ++b)
    bytes[at + b] = char((value >> (8 * b)) & 0xff);
}

void putBig16(QByteArray &bytes, qsizetype at, quint16 value) {
  bytes[at] = char(value >> 8);
  bytes[at + 1] = char(value & 0xff);
}

} // namespace

QString cutCopy(const QString &file, double fraction, const QString &folder, const QString &name) {
  const QByteArray bytes = readFile(file);
  const QString path = folder + u'/' + name;
  if (bytes.isEmpty() || !writeFile(path, bytes.left(qsizetype(double(bytes.size()) * fraction)))) return {};
  return path;
}

QString noiseFile(const QString &folder, const QString &name, int bytes) {
  QByteArray noise(bytes, '\0');
  quint32 state = 2463534242u;
  for (char &c : noise) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = char(state & 0xff);
  }
  const QString path = folder + u'/' + name;
  return writeFile(path, noise) ? path : QString();
}

QString hugeFrameAvi(const QString &folder, int width, int height) {
  const QString size = QStringLiteral("%1x%2").arg(width).arg(height);
  return makeOnce(folder, QStringLiteral("huge-%1.avi").arg(size),
                  {"-f", "lavfi", "-i", "nullsrc=s=" + size + ":r=1:d=1", "-frames:v", "1", "-pix_fmt",
                   "yuvj420p", "-c:v", "mjpeg", "-q:v", "31", "-f", "avi"});
}

QString promisingAvi(const QString &folder, const QString &name, int width, int height) {
  const QString path = folder + u'/' + name;
  if (!ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=25:d=0.04", "-frames:v", "1", "-c:v", "mjpeg",
               "-f", "avi", path}))
    return {};
  QByteArray avi = readFile(path);
  // The main header's and the stream format's sizes, then the JPEG's frame header (SOF0).
  const qsizetype main = avi.indexOf("avih");
  const qsizetype format = avi.indexOf("strf", avi.indexOf("vids"));
  const qsizetype frame = avi.indexOf(QByteArray("\xff\xc0", 2), avi.indexOf("movi"));
  if (main < 0 || format < 0 || frame < 0 || frame + 9 > avi.size()) return {};
  putLittle32(avi, main + 8 + 32, quint32(width));
  putLittle32(avi, main + 8 + 36, quint32(height));
  putLittle32(avi, format + 8 + 4, quint32(width));
  putLittle32(avi, format + 8 + 8, quint32(height));
  putBig16(avi, frame + 5, quint16(height));
  putBig16(avi, frame + 7, quint16(width));
  return writeFile(path, avi) ? path : QString();
}

} // namespace testsupport
