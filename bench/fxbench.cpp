// Per-frame effect drawing at 1080p: time per frame of each preset and of the turns, the same in the
// encoder's frame hook on a real conversion, and FFmpeg's nearest filters (eq, boxblur, hue) on the
// same frames through libavfilter.
//   fxbench [input.mp4]      (an input with 1080p video enables the hook run)
//   fxbench --only Pencil,OldFilm,Rotate90 [--rounds n]   (just those drawings, each median of n runs)
#include "core/EffectDrawing.h"
#include "media/FFEncoder.h"
#include "pixels/PixelEffects.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 40;

// A busy synthetic picture (gradients, stripes and grain), stride aligned as decoders hand it over.
struct Frame {
  int stride = (kW * 3 + 63) / 64 * 64;
  std::vector<uint8_t> memory = std::vector<uint8_t>(size_t(stride) * kH);
  explicit Frame(int seed) {
    uint32_t s = uint32_t(seed) * 2654435761u + 1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        s = s * 1664525u + 1013904223u;
        uint8_t *p = &memory[size_t(y) * stride + size_t(x) * 3];
        p[0] = uint8_t((x / 4 + y / 8 + seed) & 0xFF);
        p[1] = uint8_t(((x ^ y) >> 2) + (s >> 29));
        p[2] = uint8_t((y * 255 / kH + ((x / 64) & 1) * 40) & 0xFF);
      }
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

FrameEdit edit(const char *name) {
  FrameEdit e;
  e.EffectRegion = {0, kW, 0, kH};
  EffectValues &v = e.EditEffectState;
  const QByteArray n(name);
  if (n == "Highlight") v.light = 60;
  if (n == "Darken") v.light = -80;
  if (n == "Grayscale") v.Saturation = -255;
  if (n == "Bright") v.Saturation = 125;
  if (n == "Pencil") v.pen = true;
  if (n == "Blur") v.BLUR = 2;
  if (n == "Sharpen") v.RH = 3;
  if (n == "Emboss") v.FD = 1;
  if (n == "Noise") v.NOISE = 30;
  if (n == "Mosaic") v.MSC = 20;
  if (n == "OldFilm") v.OLD = 10;
  if (n == "Rotate90") e.RotateAngle = 90;
  if (n == "Rotate180") e.RotateAngle = 180;
  if (n == "Rotate360") e.RotateAngle = 360;
  return e;
}

const char *const kNames[] = {"Highlight", "Darken",   "Grayscale", "Bright",   "Pencil",
                              "Blur",      "Sharpen",  "Emboss",    "Noise",    "Mosaic",
                              "OldFilm",   "Rotate90", "Rotate180", "Rotate360"};

double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Milliseconds per frame of our drawing on fresh copies of the frames; `cpuMs` takes the median of the
// thread's processor time, which a loaded machine inflates less than the wall clock.
double timeDrawing(const FrameEdit &e, const std::vector<Frame> &frames, double *cpuMs = nullptr) {
  std::vector<QImage> strip;
  for (int i = 0; i < 3; ++i) {
    // The clip reader hands out 24-bit B,G,R pictures; the drawing reads them in place.
    QImage img(320, 240, QImage::Format_BGR888);
    img.fill(QColor(200 - i * 30, 190, 170));
    strip.push_back(img);
  }
  PictureLoopClip clip(strip);
  std::vector<double> ms, cpu;
  Frame work(0);
  for (int i = 0; i < kFrames; ++i) {
    const Frame &f = frames[size_t(i) % frames.size()];
    std::memcpy(work.memory.data(), f.memory.data(), f.memory.size());
    TFastBMP view(work.memory.data(), kW, kH, work.stride);
    QElapsedTimer t;
    const double c0 = threadCpuMs();
    t.start();
    drawEffectFrame(view, e, &clip);
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    cpu.push_back(threadCpuMs() - c0);
  }
  if (cpuMs) *cpuMs = median(cpu);
  return median(ms);
}

// Milliseconds per frame of one FFmpeg filter on frames of the given pixel format.
double timeFilter(const char *filter, AVPixelFormat format, const std::vector<Frame> &frames) {
  AVFilterGraph *graph = avfilter_graph_alloc();
  graph->nb_threads = 1; // one thread, as our drawing runs per frame
  AVFilterContext *src = nullptr, *sink = nullptr;
  char args[256];
  std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kW, kH,
                int(format));
  avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph);
  avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph);
  AVFilterInOut *outputs = avfilter_inout_alloc(), *inputs = avfilter_inout_alloc();
  outputs->name = av_strdup("in");
  outputs->filter_ctx = src;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = sink;
  if (avfilter_graph_parse_ptr(graph, filter, &inputs, &outputs, nullptr) < 0 ||
      avfilter_graph_config(graph, nullptr) < 0) {
    std::fprintf(stderr, "cannot build %s\n", filter);
    return -1;
  }
  avfilter_inout_free(&inputs);
  avfilter_inout_free(&outputs);
  // The same pictures, converted once to the filter's input format outside the timing.
  std::vector<AVFrame *> prepared;
  SwsContext *sws =
      sws_getContext(kW, kH, AV_PIX_FMT_BGR24, kW, kH, format, SWS_POINT, nullptr, nullptr, nullptr);
  for (const Frame &f : frames) {
    AVFrame *fr = av_frame_alloc();
    fr->width = kW;
    fr->height = kH;
    fr->format = format;
    av_frame_get_buffer(fr, 0);
    const uint8_t *srcData[1] = {f.memory.data()};
    const int srcStride[1] = {f.stride};
    sws_scale(sws, srcData, srcStride, 0, kH, fr->data, fr->linesize);
    prepared.push_back(fr);
  }
  sws_freeContext(sws);
  std::vector<double> ms;
  AVFrame *out = av_frame_alloc();
  for (int i = 0; i < kFrames; ++i) {
    AVFrame *in = av_frame_clone(prepared[size_t(i) % prepared.size()]);
    av_frame_make_writable(in);
    in->pts = i;
    QElapsedTimer t;
    t.start();
    if (av_buffersrc_add_frame(src, in) < 0) return -1;
    while (av_buffersink_get_frame(sink, out) >= 0)
      av_frame_unref(out);
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
    av_frame_free(&in);
  }
  av_frame_free(&out);
  for (AVFrame *fr : prepared)
    av_frame_free(&fr);
  avfilter_graph_free(&graph);
  return median(ms);
}

// Runs a conversion of `input` through the encoder with the drawing in the frame hook; milliseconds per
// hook call (median) for each edit.
void hookRun(const QString &input) {
  QTemporaryDir dir;
  for (const char *name : {"Blur", "Highlight", "OldFilm", "Rotate90"}) {
    const FrameEdit e = edit(name);
    std::vector<double> ms;
    int width = 0;
    media::FFEncoder encoder;
    encoder.setVideoInputHook([&](int, QImage &frame, qint64) {
      FrameEdit local = e;
      local.EffectRegion = {0, frame.width(), 0, frame.height()};
      width = frame.width();
      QElapsedTimer t;
      t.start();
      drawEffectFrame(frame, local, nullptr);
      ms.push_back(double(t.nsecsElapsed()) / 1e6);
    });
    const int task = encoder.AddTask(input);
    encoder.SetOutput(task, dir.filePath(QStringLiteral("out.avi")), QStringLiteral("-an -c:v mpeg4 -q:v 31"),
                      0, true, true);
    QEventLoop loop;
    QObject::connect(&encoder, &media::FFEncoder::terminated, &loop,
                     [&](int t, bool, bool failed, const QString &m) {
                       if (failed) std::fprintf(stderr, "hook run: %s\n", qPrintable(m));
                       if (t < 0) loop.quit();
                     });
    encoder.Start(1);
    loop.exec();
    if (ms.empty()) {
      std::printf("hook %-10s no frames\n", name);
      continue;
    }
    std::printf("hook %-10s %4d frames of width %d: %6.2f ms per frame (median)\n", name, int(ms.size()),
                width, median(ms));
  }
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  std::vector<Frame> frames;
  for (int i = 0; i < 4; ++i)
    frames.emplace_back(i * 17);

  if (argc > 2 && QByteArray(argv[1]) == "--only") {
    const QList<QByteArray> names = QByteArray(argv[2]).split(',');
    const int rounds = argc > 4 && QByteArray(argv[3]) == "--rounds" ? std::max(1, atoi(argv[4])) : 5;
    for (const QByteArray &name : names) {
      std::vector<double> runs, cpuRuns;
      for (int r = 0; r < rounds; ++r) {
        double cpu = 0;
        runs.push_back(timeDrawing(edit(name.constData()), frames, &cpu));
        cpuRuns.push_back(cpu);
      }
      std::printf(
          "  %-10s wall %6.2f ms (fastest round %6.2f), thread CPU %6.2f ms, %d rounds of %d frames\n",
          name.constData(), median(runs), *std::min_element(runs.begin(), runs.end()), median(cpuRuns),
          rounds, kFrames);
    }
    return 0;
  }

  std::printf("Our drawing, 1920x1080 B,G,R, one thread, whole frame (median of %d):\n", kFrames);
  for (const char *name : kNames)
    std::printf("  %-10s %7.2f ms\n", name, timeDrawing(edit(name), frames));

  struct Pair {
    const char *ours, *filter;
  };
  const Pair pairs[] = {{"Highlight", "eq=brightness=0.2:contrast=1.5"},
                        {"Darken", "eq=brightness=-0.3"},
                        {"Blur", "boxblur=2:1"},
                        {"Grayscale", "hue=s=0"},
                        {"Bright", "hue=s=1.5"}};
  std::printf("\nFFmpeg's filters on the same frames (median of %d), single-threaded graph:\n", kFrames);
  std::printf("  %-10s %-34s %9s %9s %9s\n", "ours", "filter", "ours ms", "yuv420p", "bgr24 in");
  for (const Pair &p : pairs) {
    const double ours = timeDrawing(edit(p.ours), frames);
    const double yuv = timeFilter(p.filter, AV_PIX_FMT_YUV420P, frames);
    const double bgr = timeFilter(p.filter, AV_PIX_FMT_BGR24, frames);
    std::printf("  %-10s %-34s %9.2f %9.2f %9.2f\n", p.ours, p.filter, ours, yuv, bgr);
  }
  if (argc > 1) {
    std::printf("\nIn the encoder's frame hook on %s:\n", argv[1]);
    hookRun(QString::fromLocal8Bit(argv[1]));
  }
  return 0;
}
