/*
 * Fills a task's output settings from a profile and estimates its video bitrate and output size.
 * `ApplyNewTaskDefaults` copies the profile; `CompleteNewTaskDefaults` then sets the trim range,
 * asks `EstimateVideoBitrate` for a rate if the profile's is -1, and turns rates and length into a
 * size text. The order matters, since the size depends on the extension set by the first and the
 * trim range set by the second. Source sizes, source bitrates and `FDuration` must already be in
 * the task. Results live in the task and the return values; no state is kept between calls.
 */
#include "core/NewTaskDefaults.h"

#include "core/ChoiceTexts.h"
#include "core/TextHelpers.h"
#include "media/CodecLookup.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Nearest integer, halves to the even neighbour, kept inside the 64-bit range.
int64_t roundEven(long double v) {
  // Converting NaN or an out-of-range value to an integer is undefined, so both are caught before
  // the cast. In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The upper limit is half
  // the 64-bit maximum.
  if (std::isnan(v)) return 0;
  const long double r = std::nearbyint(v);
  constexpr long double lo = static_cast<long double>(std::numeric_limits<int64_t>::min());
  constexpr long double hi = static_cast<long double>(std::numeric_limits<int64_t>::max() / 2);
  if (r <= lo) return std::numeric_limits<int64_t>::min();
  if (r >= hi) return std::numeric_limits<int64_t>::max() / 2;
  return static_cast<int64_t>(r);
}

// A number rounded half away from zero, shown with `decimals` and the locale's separator.
QString localNumber(long double v, int decimals) {
  const long double scale = decimals > 0 ? std::pow(10.0L, decimals) : 1.0L;
  // Rounding happens before formatting, so that halves go away from zero: 0.25 with one decimal
  // becomes 2.5, then 3, then 0.3.
  const long double r = std::round(v * scale) / scale;
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(double(r), 'f', decimals);
}

} // namespace

// Pixels divided by this value give kbit/s: 1920 x 1080 is 2073600 pixels, so 7200 for h264 and
// 3600 for h265.
double OutputCodecDivisor(const QString &codec, bool lossless) {
  static const struct {
    const char *name;
    double divisor;
  } table[] = {
      {"h264", 288},    {"libx264", 288},      {"avc1", 288},         {"h265", 576},      {"libx265", 576},
      {"vp9", 576},     {"libvpx-vp9", 576},   {"mpeg4", 172.8},      {"xvid", 172.8},    {"divx", 172.8},
      {"wmv1", 172.8},  {"wmv2", 172.8},       {"wmv3", 172.8},       {"msmpeg4", 172.8}, {"mpeg1", 115.2},
      {"mpeg2", 115.2}, {"mpeg1video", 115.2}, {"mpeg2video", 115.2},
  };
  for (const auto &row : table)
    if (codec == QLatin1String(row.name)) return row.divisor;
  return lossless ? 160 : 300;
}

int SourceCodecWeight(const QString &sourceCodec) {
  static const struct {
    const char *part;
    int weight;
  } table[] = {
      {"vp9", 576},  {"h265", 576}, {"h264", 288},       {"mpeg4", 173},
      {"divx", 173}, {"xvid", 173}, {"mpeg1video", 115}, {"mpeg2video", 115},
  };
  // The loop has no early exit, which is what lets a later row override an earlier one. Matching
  // by substring also covers longer names: "msmpeg4" contains "mpeg4" and gets 173.
  int z = 160;
  for (const auto &row : table)
    if (sourceCodec.contains(QLatin1String(row.part))) z = row.weight;
  return z;
}

bool IsFloorCodec(const QString &codec) {
  static const char *const floor[] = {"msmpeg4", "mpeg4", "xvid", "divx", "wmv1", "wmv2", "wmv3"};
  for (const char *name : floor)
    if (codec == QLatin1String(name)) return true;
  return false;
}

QString DefaultVideoEncoderName(const QString &name) {
  const media::DefaultEncoder enc = media::defaultEncoderFor(name, media::MediaKind::Video);
  if (enc.result != media::DefaultEncoder::Result::Found) return QString();
  // Asked only after the lookup succeeded, so even ".mpg" yields an empty name when no encoder is
  // found.
  if (name == QLatin1String(".mpg")) return QStringLiteral("mpeg2video");
  return enc.name;
}

void ApplyNewTaskDefaults(TDVDItem &task, const NewTaskInputs &inputs) {
  const TFormat &p = inputs.profile;
  task.Index = inputs.profileIndex;
  task.PROFILE = p.Name;
  task.FourCC = p.FourCC;
  task.EXT = p.Format;
  task.Width = p.Width;
  task.Height = p.Height;
  task.Video_Bitrate = p.Video_Bitrate;
  task.Frame_Rate = p.Frame_Rate;
  task.Sample_Rate = p.Sample_Rate;
  task.Audio_Bitrate = p.Audio_Bitrate;
  task.Channels = p.Channels;
  task.Interpolation = p.Interpolation;
  task.ResizeStyle = p.ResizeStyle;
  task.Zoom = p.Zoom;
  task.AudioEncoder = p.AudioEncoder;
  task.VideoEncoder = p.VideoEncoder;
  task.Norm = p.Norm;
  task.Formate = p.Formate;

  // Position 10 is stored as -1 rather than 100; the others are multiplied by ten, so 0 gives 0
  // and 20 gives 200.
  task.Audio_Volume = inputs.volumePosition == 10 ? -1 : inputs.volumePosition * 10;

  task.Progress = 0;
  task._converter = QStringLiteral("0");
  task.TimeString.clear();
  task.CurrentDuration = 0;
  task.TotalDuration = 0;
  task.DVDMAIN = false;
  task.MergeItem.clear();
  task.Merge = false;
}

int64_t EstimateVideoBitrate(const TDVDItem &task, const TFormat &profile, const EstimateSwitches &switches,
                             const QString &foundCodecName, CompressionState *compression) {
  // Each side falls back to the source on its own: a 1280 x -1 profile with a 1920 x 1080 source
  // is reckoned as 1280 x 1080.
  const int64_t w = profile.Width == -1 ? task.S_WIDTH : profile.Width;
  const int64_t h = profile.Height == -1 ? task.S_HEIGHT : profile.Height;
  const int64_t pixels = w * h;

  const QString encoder = profile.VideoEncoder;
  const QString codec = !IsNoEncoderName(encoder) ? encoder.toLower() : foundCodecName;

  int64_t v = 0;
  if (switches.lossless) {
    const long double z = SourceCodecWeight(task.s_VideoEncoder);
    // In kbit/s, with 2000 standing in for an unknown rate. An h264 source of 8000 at 1920 x 1080,
    // going to libx265 at 1280 x 720, scales to 3556 by area, then 3556 / 576 * 288 * 1000 gives
    // 1778000 bit/s.
    int64_t k = task.s_Video_Bitrate / 1000;
    if (k <= 0) k = 2000;
    const int64_t sourcePixels = int64_t(task.S_WIDTH) * int64_t(task.S_HEIGHT);
    // A source without a frame size (no video) keeps its rate unscaled.
    if (task.S_WIDTH > 0 && task.S_HEIGHT > 0)
      k = roundEven(static_cast<long double>(k) / sourcePixels * static_cast<long double>(pixels));
    v = roundEven(static_cast<long double>(k) / OutputCodecDivisor(codec, true) * z * 1000);
  } else {
    v = roundEven(static_cast<long double>(pixels) / OutputCodecDivisor(codec, false) * 1000);
  }
  // Applied before the floor, so compression can't push a floor codec below it. For mpeg4 at 640 x
  // 480, 10 percent of 1777778 is 177778, which the floor lifts to 333913.
  if (switches.compress) v = roundEven(static_cast<long double>(v) * switches.compressPercent / 100);
  if (IsFloorCodec(codec)) {
    const int64_t f = roundEven(static_cast<long double>(pixels) / 920 * 1000);
    if (v < f) v = f;
  }
  // One negative side makes the pixel count negative; the result is then 0.
  if (v < 0) v = 0;

  if (compression) {
    compression->switchEnabled = true;
    compression->buttonEnabled = switches.compress;
  }
  return v;
}

int64_t OutputLength(const TDVDItem &task) {
  // An end at or before the start counts as an empty span, never a negative one.
  const int64_t span = task.EndTime > task.StartTime ? task.EndTime - task.StartTime : 0;
  if (task.EXT.compare(QLatin1String(".m4r"), Qt::CaseInsensitive) == 0)
    return std::min(span, RingtoneLengthLimit);
  return span;
}

QString EstimateOutputSize(const TDVDItem &task, int64_t audioBitrate, int64_t videoBitrate) {
  const long double a = audioBitrate > 0 ? audioBitrate : 0;
  const long double v = videoBitrate > 0 ? videoBitrate : 0;
  // Units of 1024 here, units of 1000 in `EstimateSectionSize`. For 60 s at 7200000 plus 128000
  // bit/s this one shows "52 MB" and the other "55 MB".
  const long double rate = a / 1024 / 8 + v / 1024 / 8; // kilobytes per second
  const long double seconds = static_cast<long double>(OutputLength(task)) / 1000000;
  const long double megabytes = seconds * rate / 1024;
  if (megabytes >= 1024) return localNumber(megabytes / 1024, 1) + QStringLiteral(" GB");
  return localNumber(megabytes, 0) + QStringLiteral(" MB");
}

QString EstimateSectionSize(int64_t audioBitrate, int64_t videoBitrate, int64_t length) {
  const long double rate = static_cast<long double>(audioBitrate) / 1000 / 8 +
                           static_cast<long double>(videoBitrate) / 1000 / 8; // kilobytes per second
  const long double megabytes = rate * (static_cast<long double>(length) / 1000000) / 1000;
  if (megabytes >= 1000) return localNumber(megabytes / 1000, 1) + QStringLiteral(" GB");
  return localNumber(megabytes, 0) + QStringLiteral(" MB");
}

CompressionState CompleteNewTaskDefaults(TDVDItem &task, const NewTaskInputs &inputs) {
  const TFormat &p = inputs.profile;

  task.length = FormatPlayTime(task.FDuration);
  // Must be set before `EstimateOutputSize` runs, which takes its length from the trim range.
  task.EndTime = task.FDuration;
  task.StartTime = 0;
  task.Clip = false;
  task.Merge = false;

  const int64_t audio = p.Audio_Bitrate == -1 ? task.s_Audio_Bitrate : p.Audio_Bitrate;
  // Stays all false when the profile has a fixed bitrate, because only `EstimateVideoBitrate`
  // fills it.
  CompressionState compression;
  int64_t video = p.Video_Bitrate;
  if (video == -1) {
    const QString found =
        inputs.defaultVideoEncoder ? inputs.defaultVideoEncoder(p.Format) : DefaultVideoEncoderName(p.Format);
    video = EstimateVideoBitrate(task, p, inputs.switches, found, &compression);
  }
  task.Size_t = EstimateOutputSize(task, audio, video);

  task.State = QStringLiteral("Ready");
  // A copied stream keeps its source rate, so the source's size text replaces the estimate.
  if (inputs.isCopy && inputs.isCopy(task, task.EXT)) task.Size_t = task.Size_s;

  task.light = task.MSC = task.Contrast = task.Saturation = task.BLUR = task.RH = task.FD = 0;
  task.NOISE = task.OLD = task.RED = task.GREEN = task.BLUE = task.cw90 = 0;
  task.vflip = task.hflip = task.pen = task.Crop = false;
  task.x1 = task.y1 = task.x2 = task.y2 = 0;
  task.cx1 = task.cx2 = task.cy1 = task.cy2 = 0;
  task.csx1 = task.csx2 = task.csy1 = task.csy2 = 0;
  return compression;
}
