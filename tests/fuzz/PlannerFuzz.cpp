// The output planner: option text against a task of one video and one sound input, as the
// encoder takes a task's output. A refused text says why with an error and leaves no file behind.
#include "FuzzSupport.h"

#include "media/FFEncoder.h"
#include "media/FFLogger.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>
#include <cstdlib>

namespace {

struct Task {
  media::FFLogger quiet; // takes the library's log lines, so refused texts print nothing
  QTemporaryDir folder;
  media::FFEncoder encoder;
  int index = -1;
  QString output;
};
// Made at the first call, after the log hub it registers with, so it goes before the hub at exit.
Task &task() {
  static Task made;
  return made;
}

void writeOrStop(const QString &path, const QByteArray &bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::abort();
  }
}

// Two 32x24 frames of a raw video stream with its own small header.
QByteArray smallVideo() {
  QByteArray bytes("YUV4MPEG2 W32 H24 F25:1 Ip A1:1 C420jpeg\n");
  for (int frame = 0; frame < 2; ++frame) {
    bytes += "FRAME\n";
    bytes += QByteArray(32 * 24, char(16 + 100 * frame)) + QByteArray(2 * 16 * 12, char(128));
  }
  return bytes;
}

// A tenth of a second of 8 kHz 16-bit mono silence.
QByteArray smallSound() {
  const quint32 samples = 800, dataBytes = samples * 2;
  QByteArray bytes;
  auto u32 = [&](quint32 v) { bytes.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 4); };
  auto u16 = [&](quint16 v) { bytes.append(reinterpret_cast<const char *>(&(v = qToLittleEndian(v))), 2); };
  bytes += "RIFF";
  u32(36 + dataBytes);
  bytes += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  bytes += "data";
  u32(dataBytes);
  bytes += QByteArray(int(dataBytes), '\0');
  return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  task().quiet.setLogLevel(media::FFLogger::Quiet);
  const QString video = task().folder.filePath(QStringLiteral("video.y4m"));
  const QString sound = task().folder.filePath(QStringLiteral("sound.wav"));
  writeOrStop(video, smallVideo());
  writeOrStop(sound, smallSound());
  task().index = task().encoder.AddTask(video);
  if (task().index < 0 || task().encoder.AddInput(task().index, sound) < 0) {
    std::fprintf(stderr, "cannot open the inputs: %s\n", qPrintable(task().encoder.LastErrMsg()));
    std::abort();
  }
  task().output = task().folder.filePath(QStringLiteral("output.mkv"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString options = fuzzText(data, size);
  if (task().encoder.SetOutput(task().index, task().output, options) < 0)
    FUZZ_CHECK(task().encoder.LastErrMsg().contains(QStringLiteral("Error")));
  FUZZ_CHECK(!QFile::exists(task().output));
  return 0;
}
