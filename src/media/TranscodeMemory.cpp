// What a task may hold in memory at once, estimated from its plan before it runs: the frames its
// decoders, filters, frame hook and encoders keep, and the bounds of the runner's own queues.
#include "media/internal/TranscodeStages.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/pixdesc.h>
}

namespace media {

namespace {

constexpr int64_t kMiB = int64_t(1) << 20;
// Contexts, tables, packets and the muxer's buffers of any task.
constexpr int64_t kTaskOverhead = 48 * kMiB;

// Bytes of a frame of `width` x `height` in `format` (4:2:0 at 8 bits when unknown); 0 for frames the
// decoder refuses, which are never held.
double frameBytes(int64_t width, int64_t height, int format) {
  if (width <= 0 || height <= 0 || width * height > kMaxFramePixels) return 0;
  const AVPixFmtDescriptor *desc = format >= 0 ? av_pix_fmt_desc_get(AVPixelFormat(format)) : nullptr;
  const int bits = desc ? std::max(av_get_padded_bits_per_pixel(desc), 8) : 12;
  return double(width) * double(height) * bits / 8;
}

// The value of an encoder option of the plan, if it was given.
const QByteArray *optionOf(const StreamPlan &sp, const char *name) {
  const QByteArray *found = nullptr;
  for (const auto &[k, v] : sp.encoderOptions)
    if (k == name) found = &v;
  return found;
}

int intOption(const StreamPlan &sp, const char *name, int fallback) {
  const QByteArray *v = optionOf(sp, name);
  bool ok = false;
  const int n = v ? v->toInt(&ok) : 0;
  return ok && n >= 0 ? n : fallback;
}

// "key=value" out of an x264/x265 parameter list ("a=1:b=2").
int paramOf(const StreamPlan &sp, const char *list, const char *key, int fallback) {
  const QByteArray *v = optionOf(sp, list);
  if (!v) return fallback;
  for (const QByteArray &item : v->split(':')) {
    const qsizetype eq = item.indexOf('=');
    if (eq > 0 && item.left(eq) == key) {
      bool ok = false;
      const int n = item.mid(eq + 1).toInt(&ok);
      if (ok && n >= 0) return n;
    }
  }
  return fallback;
}

// Threads a codec's "auto" gives: one more than the processors, at most 16 (the libraries' rule).
int autoThreads(int cores) { return std::clamp(cores + 1, 1, 16); }

int threadsOf(const StreamPlan &sp, int autoCount) {
  const QByteArray *v = optionOf(sp, "threads");
  bool ok = false;
  const int n = v ? v->toInt(&ok) : 0;
  return ok && n > 0 ? n : autoCount;
}

// Look-ahead, B-frames and references of an x264 or x265 preset ("medium" when none is named).
struct PresetHold {
  const char *name;
  int lookahead, bframes, refs;
};
PresetHold presetOf(const StreamPlan &sp, const PresetHold *table, size_t count) {
  const QByteArray *v = optionOf(sp, "preset");
  for (size_t i = 0; v && i < count; ++i)
    if (*v == table[i].name) return table[i];
  for (size_t i = 0; i < count; ++i)
    if (!strcmp(table[i].name, "medium")) return table[i];
  return table[0];
}

// Frames (in units of one frame of the encoder's input) an encoder keeps: its look-ahead, B-frames,
// references and frame threads. Measured against the encoders (peak memory at 4K and 8000x8000):
// x264 keeps each frame with its quarter-size look-ahead copy and half-pel planes (about twice a
// frame) and four frames a thread; x265 about three times a frame, two a frame thread.
double encoderFrames(const StreamPlan &sp, int cores) {
  const QByteArray name = sp.encoder ? QByteArray(sp.encoder->name) : QByteArray();
  const QByteArray *tune = optionOf(sp, "tune");
  const bool zeroLatency = tune && tune->contains("zerolatency");
  if (name == "libx264" || name == "libx264rgb") {
    static const PresetHold presets[] = {
        {"ultrafast", 0, 0, 1},  {"superfast", 0, 3, 1}, {"veryfast", 10, 3, 1}, {"faster", 20, 3, 2},
        {"fast", 30, 3, 2},      {"medium", 40, 3, 3},   {"slow", 50, 3, 5},     {"slower", 60, 3, 8},
        {"veryslow", 60, 8, 16}, {"placebo", 60, 16, 16}};
    const PresetHold p = presetOf(sp, presets, std::size(presets));
    const char *params = optionOf(sp, "x264-params") ? "x264-params" : "x264opts";
    int lookahead = paramOf(sp, params, "rc-lookahead", intOption(sp, "rc-lookahead", p.lookahead));
    int bframes = paramOf(sp, params, "bframes", intOption(sp, "bf", p.bframes));
    if (zeroLatency) lookahead = bframes = 0;
    const int refs = paramOf(sp, params, "ref", intOption(sp, "refs", p.refs));
    const int threads = threadsOf(sp, std::max(1, cores * 3 / 2));
    return 2.0 * (lookahead + bframes + refs + 4 * threads + 8);
  }
  if (name == "libx265") {
    static const PresetHold presets[] = {
        {"ultrafast", 5, 3, 1}, {"superfast", 10, 3, 1}, {"veryfast", 15, 4, 2}, {"faster", 15, 4, 2},
        {"fast", 15, 4, 3},     {"medium", 20, 4, 3},    {"slow", 25, 4, 4},     {"slower", 40, 8, 5},
        {"veryslow", 40, 8, 5}, {"placebo", 60, 8, 5}};
    const PresetHold p = presetOf(sp, presets, std::size(presets));
    int lookahead = paramOf(sp, "x265-params", "rc-lookahead", p.lookahead);
    int bframes = paramOf(sp, "x265-params", "bframes", p.bframes);
    if (zeroLatency) lookahead = bframes = 0;
    const int refs = paramOf(sp, "x265-params", "ref", p.refs);
    const int frameThreads = paramOf(sp, "x265-params", "frame-threads",
                                     cores >= 32   ? 6
                                     : cores >= 16 ? 5
                                     : cores >= 8  ? 3
                                     : cores >= 4  ? 2
                                                   : 1);
    return 3.0 * (lookahead + bframes + refs + 2 * frameThreads + 8);
  }
  if (name.startsWith("libvpx") || name.startsWith("libaom") || name.startsWith("libsvtav1")) {
    const int lag = intOption(sp, "lag-in-frames", name.startsWith("libvpx") ? 25 : 48);
    return 2.0 * (lag + threadsOf(sp, autoThreads(cores)) + 8);
  }
  // Other encoders keep a frame per thread, their B-frames and a few references.
  return 1.5 * (threadsOf(sp, autoThreads(cores)) + intOption(sp, "bf", 2) + 6);
}

// The format the encoder is given: the one asked for, the source's when the encoder takes it, else
// the encoder's first.
int encoderFormat(const StreamPlan &sp, int sourceFormat) {
  if (sp.pixFmt != AV_PIX_FMT_NONE) return sp.pixFmt;
  const AVPixelFormat *formats = sp.encoder ? sp.encoder->pix_fmts : nullptr;
  if (!formats) return sourceFormat;
  for (const AVPixelFormat *f = formats; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == sourceFormat) return sourceFormat;
  return formats[0];
}

} // namespace

int64_t estimateTaskMemory(const std::vector<std::unique_ptr<TaskInput>> &inputs, const OutputPlan &plan,
                           bool videoInputHook) {
  const int cores = std::max(1, av_cpu_count());
  double bytes = double(kTaskOverhead + kHeaderQueueBytes);
  // Each decoded video stream once, however many outputs it feeds.
  std::set<std::pair<int, int>> decoded;
  const AVCodecParameters *largest = nullptr;
  bool hookTaken = false;
  auto decode = [&](int file, int stream, bool queued) {
    const AVStream *st = inputs[file]->ctx->streams[stream];
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) return;
    const double frame = frameBytes(par->width, par->height, par->format);
    if (!largest || int64_t(par->width) * par->height > int64_t(largest->width) * largest->height)
      largest = par;
    if (!decoded.insert({file, stream}).second) return;
    // The decoder: a frame per thread and its reference and reordering frames.
    const AVCodecDescriptor *desc = avcodec_descriptor_get(par->codec_id);
    const bool intraOnly = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
    int threads = autoThreads(cores);
    for (const AvOption &a : inputs[file]->options.codecOptions)
      if (a.name == "threads" && a.value.toInt() > 0) threads = a.value.toInt();
    bytes += frame * (threads + (intraOnly ? 2 : 8));
    // Conversions ahead of the graphs, the deinterlacer's three frames, the graph's own buffers.
    bytes += frame * (2 + (plan.options.deinterlace ? 3 : 0));
    if (videoInputHook && !hookTaken) {
      // The hook's 24-bit frame and the picture drawn into it.
      hookTaken = true;
      bytes += 2 * frameBytes(par->width, par->height, AV_PIX_FMT_BGR24);
    }
    if (queued) bytes += frame * kQueuedVideoFrames;
  };
  const bool complexQueues = plan.complexInputs.size() > 1;
  for (const ComplexInput &ci : plan.complexInputs)
    decode(ci.file, ci.stream, complexQueues);
  for (const StreamPlan &sp : plan.streams)
    if (sp.kind == MediaKind::Video && sp.file >= 0 && !sp.copy) decode(sp.file, sp.stream, false);
  const bool subPictures =
      std::any_of(plan.complexInputs.begin(), plan.complexInputs.end(), [&](const auto &ci) {
        return inputs[ci.file]->ctx->streams[ci.stream]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
      });
  // Subtitle pictures are drawn on a canvas of the video's size.
  if (subPictures && largest) bytes += 2 * frameBytes(largest->width, largest->height, AV_PIX_FMT_RGB32);

  for (const StreamPlan &sp : plan.streams) {
    if (sp.kind != MediaKind::Video || sp.copy) continue;
    const AVCodecParameters *src =
        sp.file >= 0 ? inputs[sp.file]->ctx->streams[sp.stream]->codecpar : largest;
    if (!src) continue;
    // A size asked for is the encoder's; otherwise the source's is taken (a scale inside -vf is
    // not read, so the larger of the two counts).
    const bool sized = sp.width > 0 && sp.height > 0;
    const int64_t width = sized ? sp.width : src->width;
    const int64_t height = sized ? sp.height : src->height;
    if (int64_t(src->width) * src->height > kMaxFramePixels) continue; // refused before decoding
    if (width * height > kMaxFramePixels) return std::numeric_limits<int64_t>::max();
    const double frame = frameBytes(width, height, encoderFormat(sp, src->format));
    // The scaler's output and the frame kept for repeats, then what the encoder holds.
    bytes += frame * (2 + encoderFrames(sp, cores));
  }
  return bytes >= double(std::numeric_limits<int64_t>::max() / 2) ? std::numeric_limits<int64_t>::max()
                                                                  : int64_t(bytes);
}

int64_t planMemoryEstimate(const OutputPlan &plan) { return plan.memoryEstimate; }

} // namespace media
