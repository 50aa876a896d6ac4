/*
 * Builds broken media files and a table pairing them with the outcome a test should expect.
 * damagedFiles() gets five intact clips through makeOnce(), which keeps them in the folder between
 * calls, then makes the damaged files from them again on each call. The helpers report failure as
 * an empty path, and a single empty path in the table makes damagedFiles() return no table at all.
 * hugeFrameAvi() stands apart from the table: its frame really has the size it states, while
 * promisingAvi() only patches the size fields of a tiny file.
 */
#include "DamagedMedia.h"

#include "FfmpegTool.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace testsupport {

namespace {

// Least significant byte first, as RIFF stores numbers: 16000 (0x3e80) becomes 80 3e 00 00. It
// overwrites four existing bytes, so the length of the array and the chunk sizes stay valid.
void putLittle32(QByteArray &bytes, qsizetype at, quint32 value) {
  for (int b = 0; b < 4; ++b)
    bytes[at + b] = char((value >> (8 * b)) & 0xff);
}

// Most significant byte first, as JPEG stores numbers: 16000 becomes 3e 80.
void putBig16(QByteArray &bytes, qsizetype at, quint16 value) {
  bytes[at] = char(value >> 8);
  bytes[at + 1] = char(value & 0xff);
}

} // namespace

QString cutCopy(const QString &file, double fraction, const QString &folder, const QString &name) {
  const QByteArray bytes = readFile(file);
  const QString path = folder + u'/' + name;
  // The length is rounded down: 0.1 of 1005 bytes keeps 100. An empty source counts as a failure,
  // since there is nothing to cut.
  if (bytes.isEmpty() || !writeFile(path, bytes.left(qsizetype(double(bytes.size()) * fraction)))) return {};
  return path;
}

QString noiseFile(const QString &folder, const QString &name, int bytes) {
  QByteArray noise(bytes, '\0');
  // A fixed seed gives the same bytes on every run. It must not be zero, because the shifts and
  // XORs below would then yield only zeros.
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
  // The size is part of the file name, so that makeOnce() does not hand back a file made earlier
  // for other dimensions.
  return makeOnce(folder, QStringLiteral("huge-%1.avi").arg(size),
                  {"-f", "lavfi", "-i", "nullsrc=s=" + size + ":r=1:d=1", "-frames:v", "1", "-pix_fmt",
                   "yuvj420p", "-c:v", "mjpeg", "-q:v", "31", "-f", "avi"});
}

QString promisingAvi(const QString &folder, const QString &name, int width, int height) {
  const QString path = folder + u'/' + name;
  // One frame lasts 0.04 s at 25 fps. The file is made anew on each call, because the patching
  // below changes it in place.
  if (!ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=25:d=0.04", "-frames:v", "1", "-c:v", "mjpeg",
               "-f", "avi", path}))
    return {};
  QByteArray avi = readFile(path);
  // The main header's and the stream format's sizes, then the JPEG's frame header (SOF0).
  const qsizetype main = avi.indexOf("avih");
  // Searching from "vids" picks the video stream's format chunk. If "vids" is missing, the search
  // starts at the last byte and finds nothing, so the check below catches that too.
  const qsizetype format = avi.indexOf("strf", avi.indexOf("vids"));
  const qsizetype frame = avi.indexOf(QByteArray("\xff\xc0", 2), avi.indexOf("movi"));
  // The JPEG width ends at frame + 9, so this also keeps the last two writes inside the array.
  if (main < 0 || format < 0 || frame < 0 || frame + 9 > avi.size()) return {};
  // A chunk's data starts 8 bytes after its tag, behind the tag and the 4-byte length. Width and
  // height lie 32 and 36 bytes into the main header's data, and 4 and 8 bytes into the stream
  // format's.
  putLittle32(avi, main + 8 + 32, quint32(width));
  putLittle32(avi, main + 8 + 36, quint32(height));
  putLittle32(avi, format + 8 + 4, quint32(width));
  putLittle32(avi, format + 8 + 8, quint32(height));
  // After the two marker bytes come a 2-byte length and a 1-byte precision, so the height is at 5
  // and the width at 7. JPEG puts the height first, unlike the AVI headers. Both fields hold 16
  // bits, so a size above 65535 would be cut short here.
  putBig16(avi, frame + 5, quint16(height));
  putBig16(avi, frame + 7, quint16(width));
  return writeFile(path, avi) ? path : QString();
}

std::vector<DamagedFile> damagedFiles(const QString &folder) {
  const QStringList video = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=1",
                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};
  const QStringList sound = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};
  struct Whole {
    const char *name;
    QStringList args;
  } wholes[] = {
      // MP4 with its index at the end, as it is written by default.
      {"whole.mp4", video + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
      {"whole.mkv", video + QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}},
      {"whole.avi", video + QStringList{"-c:v", "mpeg4", "-c:a", "libmp3lame"}},
      {"whole.wav", sound + QStringList{"-c:a", "pcm_s16le"}},
      {"whole.mp3", sound + QStringList{"-c:a", "libmp3lame"}},
  };
  std::vector<DamagedFile> table;
  for (const Whole &w : wholes) {
    const QString whole = makeOnce(folder, QString::fromLatin1(w.name), w.args);
    if (whole.isEmpty()) return {};
    const QString ext = QFileInfo(whole).suffix();
    for (int percent : {10, 50, 90}) {
      // The extension keeps the names apart, as in cut10.mp4 and cut10.mkv, so no two clips may
      // share one.
      const QString name = QStringLiteral("cut%1.%2").arg(percent).arg(ext);
      // An MP4 cut before its index can never be read; the others may hold whole frames.
      const DamagedOutcome outcome = ext == u"mp4" ? DamagedOutcome::Refused : DamagedOutcome::Either;
      table.push_back({name, cutCopy(whole, percent / 100.0, folder, name), outcome});
    }
  }
  const QString empty = folder + QStringLiteral("/empty.mp4");
  table.push_back({"empty", writeFile(empty, {}) ? empty : QString(), DamagedOutcome::Refused});
  table.push_back({"noise", noiseFile(folder, "noise.mkv", 40000), DamagedOutcome::Refused});
  table.push_back(
      {"huge header", promisingAvi(folder, "promising.avi", 16000, 16000), DamagedOutcome::Refused});
  // A whole WAV named as an MP4, and a whole MKV named as an MP3: the contents decide.
  const QString wav = folder + "/wav-named.mp4";
  const QString mkv = folder + "/mkv-named.mp3";
  // QFile::copy() does not overwrite, so copies left by an earlier call have to go first.
  QFile::remove(wav);
  QFile::remove(mkv);
  QFile::copy(folder + "/whole.wav", wav);
  QFile::copy(folder + "/whole.mkv", mkv);
  table.push_back({"wav named .mp4", wav, DamagedOutcome::Converts});
  table.push_back({"mkv named .mp3", mkv, DamagedOutcome::Converts});
  for (const DamagedFile &d : table)
    if (d.path.isEmpty()) return {};
  return table;
}

} // namespace testsupport
