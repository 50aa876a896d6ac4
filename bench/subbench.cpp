// Burning an SRT cue into 1080p frames: time per frame on the conversion's 24-bit frame and on a
// 32-bit one.
//   subbench [--frames n]
#include "BenchSupport.h"
#include "core/SubtitleDrawing.h"

#include <QGuiApplication>
#include <QImage>
#include <cstring>
#include <vector>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int frames = 300;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));

  // Two lines as SRT cues usually have, one of them Japanese; the cue is due throughout.
  TMySub cue;
  cue.Start = 0;
  cue.Ends = int64_t(frames) * 40'000;
  cue.Text = QString::fromUtf16(u"字幕の焼き込みは一コマ三ミリ秒以内\r\nBurnt-in subtitles, two lines");
  cue.Font.Name = QString::fromUtf16(u"微软雅黑");
  cue.Font.Size = 20;
  cue.Font.Color = QColor(255, 255, 255);
  const TMySubList cues{cue};

  const int w = 1920, h = 1080, stride = (w * 3 + 63) / 64 * 64;
  std::vector<uchar> memory(size_t(stride) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x)
      memory[size_t(y) * stride + x] = uchar((x / 3 + y) & 0xFF);
  const std::vector<uchar> clean = memory;

  bench::Figures bgr{"1080p 24-bit frame", {}}, rgb{"1080p 32-bit frame", {}};
  QImage rgbFrame(w, h, QImage::Format_RGB32);
  // Readied as a conversion's worker is before its task's first frame.
  PrepareSubtitleDrawing(QSize(w, h), cues);
  for (int i = 0; i < frames; ++i) {
    std::memcpy(memory.data(), clean.data(), memory.size());
    QImage frame(memory.data(), w, h, stride, QImage::Format_BGR888);
    QElapsedTimer t;
    t.start();
    DrawSubCues(frame, cues, int64_t(i) * 40'000);
    bgr.ms.push_back(bench::since(t));
    rgbFrame.fill(Qt::darkCyan);
    t.start();
    DrawSubCues(rgbFrame, cues, int64_t(i) * 40'000);
    rgb.ms.push_back(bench::since(t));
  }
  // A cue's first frame draws its text once; the frames after it reuse that. Its thread's CPU time
  // beside the wall time tells the work from waiting for a processor on a busy machine.
  bench::Figures first{"1080p first frame of a cue", {}}, firstCpu{"  its thread's CPU time", {}};
  for (int i = 0; i < std::min(frames, 60); ++i) {
    TMySub next = cue;
    next.Text += QString::number(i);
    QElapsedTimer t;
    t.start();
    const double cpu = bench::threadCpuMs();
    DrawSubCues(rgbFrame, {next}, 0);
    firstCpu.ms.push_back(bench::threadCpuMs() - cpu);
    first.ms.push_back(bench::since(t));
  }
  bgr.print(28, 3.0);
  rgb.print(28, 3.0);
  first.print(28, 3.0);
  firstCpu.print(28, 3.0);
  bench::printLoad();
  return 0;
}
