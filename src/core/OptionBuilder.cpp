#include "core/OptionBuilder.h"

#include "core/ChoiceTexts.h"
#include "core/EncoderFamily.h"
#include "core/NewTaskDefaults.h"
#include "core/TextHelpers.h"
#include "media/CodecLookup.h"
#include "media/OptionText.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Nearest integer, halves to the even neighbour; NaN gives 0, the result stays within int range.
int64_t roundEven(long double value) {
  if (std::isnan(value)) return 0;
  const long double rounded = std::nearbyint(value);
  constexpr long double lowest = std::numeric_limits<int>::min();
  constexpr long double highest = std::numeric_limits<int>::max();
  if (rounded <= lowest) return std::numeric_limits<int>::min();
  if (rounded >= highest) return std::numeric_limits<int>::max();
  return static_cast<int64_t>(rounded);
}

// The even number at or below `value`.
int64_t floorEven(int64_t value) { return value - (((value % 2) + 2) % 2); }

QString num(int64_t value) { return QString::number(value); }

// An aspect text "16:9" (4:3 when unreadable) or a plain number.
double aspectValue(const QString &text, double def) {
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) return ReadNumber(text, def);
  bool widthOk = false, heightOk = false;
  int across = text.left(colon).trimmed().toInt(&widthOk);
  int down = text.mid(colon + 1).trimmed().toInt(&heightOk);
  if (!widthOk || !heightOk) {
    across = 4;
    down = 3;
  }
  return down != 0 ? double(across) / down : def;
}

// The builder's own short video names and the encoders they stand for.
QString videoAlias(const QString &codec) {
  if (codec == QLatin1String("ogv")) return QStringLiteral("theora");
  if (codec == QLatin1String("xvid")) return QStringLiteral("libxvid");
  if (codec == QLatin1String("x264") || codec == QLatin1String("h264")) return QStringLiteral("libx264");
  if (codec == QLatin1String("x265") || codec == QLatin1String("h265")) return QStringLiteral("libx265");
  if (codec == QLatin1String("vp9")) return QStringLiteral("libvpx-vp9");
  if (codec == QLatin1String("divx")) return QStringLiteral("mpeg4");
  return codec;
}

QString audioAlias(const QString &codec) {
  if (codec == QLatin1String("mp3")) return QStringLiteral("libmp3lame");
  if (codec == QLatin1String("dts")) return QStringLiteral("dca");
  return codec;
}

bool isPlainName(const QString &name) {
  if (name.isEmpty() || name.size() > 64) return false;
  for (const QChar ch : name) {
    const char16_t code = ch.unicode();
    const bool ok = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
                    (code >= '0' && code <= '9') || code == '_' || code == '-';
    if (!ok) return false;
  }
  return true;
}

// The part of a track entry's text that numbers its stream: the last two characters, a leading
// "," dropped; 0 when unreadable.
int trackNumber(const QString &entry) {
  QString tail = entry.right(2);
  if (tail.startsWith(u',')) tail = tail.mid(1);
  bool ok = false;
  const int number = tail.trimmed().toInt(&ok);
  return ok && number >= 0 ? number : 0;
}

// Value of an option that the normaliser tidies: digits, ":" and "/" stay, the first other character
// becomes the decimal point, later ones go.
QString normaliseNumber(const QString &value) {
  QString out;
  bool pointSeen = false;
  for (const QChar ch : value.trimmed()) {
    if (ch.isDigit() && ch.unicode() < 128)
      out += ch;
    else if (ch == u':' || ch == u'/')
      out += ch;
    else if (!pointSeen) {
      out += u'.';
      pointSeen = true;
    }
  }
  return out;
}

// The effects the video input hook draws (`t` is the task): all but the flips.
bool hookOn(const TDVDItem &t) {
  return t.Crop || t.light != 0 || t.Contrast != 0 || t.Saturation != 0 || t.MSC != 0 || t.BLUR != 0 ||
         t.RH != 0 || t.FD != 0 || t.NOISE != 0 || t.OLD != 0 || t.RED != 0 || t.GREEN != 0 || t.BLUE != 0 ||
         t.pen || t.cw90 != 0;
}

// Any effect on the picture, the flips of the -vf chain included.
bool effectOn(const TDVDItem &t) { return hookOn(t) || t.vflip || t.hflip; }

bool hasSourceVideo(const TDVDItem &t) { return t.S_WIDTH > 0 && t.S_HEIGHT > 0; }

// Sources of the audio file types are read without their video (input option -vn): a picture they
// carry is a cover, and a stream disabled so can never be mapped.
bool readWithoutVideo(const TDVDItem &t) {
  static const QStringList audioOnly = {QStringLiteral("aac"),  QStringLiteral("ac3"), QStringLiteral("mp2"),
                                        QStringLiteral("mp3"),  QStringLiteral("wav"), QStringLiteral("wma"),
                                        QStringLiteral("mka"),  QStringLiteral("au"),  QStringLiteral("aiff"),
                                        QStringLiteral("flac"), QStringLiteral("dts"), QStringLiteral("m4b"),
                                        QStringLiteral("m4r")};
  return audioOnly.contains(QFileInfo(t.S_file).suffix().toLower());
}

// The source's rotation turns the output upright unless the task turns the picture a quarter itself.
bool exchangesSides(const TDVDItem &t) {
  const int64_t angle = roundEven(t.Angle);
  const bool quarter = angle == 90 || angle == -90 || angle == 270 || angle == -270;
  return quarter && t.cw90 % 180 == 0;
}

// The copy rule with the values already worked out: `targetVideo` is the encoder the output would
// use, `ext` the output extension, `noEncoder` whether the task names no video encoder.
bool copyRule(const TDVDItem &task, int width, int height, const QString &ext, const QString &targetVideo,
              bool noEncoder, const OptionSettings &settings) {
  if (task.Angle != 0 || task.Subtitle_index != 0 || task.Clip || settings.deinterlace || task.Merge ||
      task.Effect)
    return false;
  if (task.Video_Bitrate != -1 && task.Video_Bitrate != task.s_Video_Bitrate) return false;
  if (!(task.Frame_Rate < 0 || task.Frame_Rate == task.s_Frame_Rate)) return false;
  if (width != task.S_WIDTH || height != task.S_HEIGHT) return false;
  if (settings.compressEnabled && settings.compressDown && settings.compressPercent != 100) return false;
  const QString sourceCodec = task.s_VideoEncoder.section(u'(', 0, 0).trimmed();
  const QString sourceExt = QLatin1Char('.') + task.S_EXT.toLower();
  if (!sourceCodec.isEmpty() && !targetVideo.isEmpty()) {
    if (sourceCodec == targetVideo && sourceExt == ext) return true;
    if (FindOutputCodecName(QStringLiteral("aaa.") + sourceCodec, ftVideo) == targetVideo) return true;
  }
  return sourceExt == ext && noEncoder;
}

// The working values of one output build. Texts are option values as they will be written; an
// empty text writes no option.
struct BuildContext {
  // A working copy: the build changes it and hands some fields back. The stages call it `t`.
  TDVDItem task;
  QStringList opts;
  // The output extension; the container rules and the norm turn it into the whole name suffix
  // ("_psp.mp4", "_pal_vcd.mpg").
  QString ext;
  bool ringtone = false;                                      // ".m4r": written as ".m4r.m4a", 40 seconds
  QString channels, sampleRate, frameRate, aspect, frameSize; // -ac, -ar, -r, -aspect, -s ("640x480")
  QString videoCodec, audioCodec;                             // -c:v, -c:a
  QString targetVideo, targetAudio;    // the encoders the output uses: the task's or the extension's default
  QString filters;                     // the -vf chain
  int64_t outWidth = 0, outHeight = 0; // the output frame
  // The reference frame the output frame is compared with: the source, or the crop rectangle.
  int64_t refWidth = 0, refHeight = 0;
  bool sized = false;      // the task has a picture to encode (Width + Height > 0)
  bool aspectDone = false; // a disc target wrote its own aspect
  QString subtitleEntry;   // the chosen subtitle track's list text
  OptionBuild out;
};

// One output build on a working copy of the task: the stages run in the order their options are
// written.
class Builder {
public:
  Builder(const TDVDItem &task, const OptionSettings &settings, const QSet<QString> &reserved)
      : settings(settings), reserved(reserved) {
    ctx.task = task;
  }

  OptionBuild run();

private:
  // Appends one option; -r, -aspect and -t get their number tidied.
  void add(const QString &name, const QString &value = QString()) {
    ctx.opts << name;
    if (value.isNull()) return;
    if (name == QLatin1String("-r") || name == QLatin1String("-aspect") || name == QLatin1String("-t"))
      ctx.opts << normaliseNumber(value);
    else
      ctx.opts << value;
  }
  void addFilter(const QString &filter) {
    if (filter.isEmpty()) return;
    ctx.filters = ctx.filters.isEmpty() ? filter : ctx.filters + QLatin1Char(',') + filter;
  }
  bool hasPair(const QString &name, const QString &value) const {
    for (qsizetype i = 0; i + 1 < ctx.opts.size(); ++i)
      if (ctx.opts[i] == name && ctx.opts[i + 1] == value) return true;
    return false;
  }
  void removeOption(const QString &name) {
    const qsizetype i = ctx.opts.indexOf(name);
    if (i < 0) return;
    ctx.opts.remove(i, i + 1 < ctx.opts.size() ? 2 : 1);
  }
  void exchangeSides(bool withAspect) {
    std::swap(ctx.task.Width, ctx.task.Height);
    std::swap(ctx.outWidth, ctx.outHeight);
    std::swap(ctx.refWidth, ctx.refHeight);
    if (!ctx.frameSize.isEmpty() && ctx.outWidth > 0 && ctx.outHeight > 0)
      ctx.frameSize = num(ctx.outWidth) + QLatin1Char('x') + num(ctx.outHeight);
    if (withAspect && ctx.outWidth > 0 && ctx.outHeight > 0)
      ctx.aspect = FloatToDotStr(double(ctx.outWidth) / ctx.outHeight);
  }

  // Task: the dialog's custom size and frame rate, the source's values for -1, usable encoder names.
  void settingsIntoTask();
  // Target: extension, reference frame and the extension's default encoders.
  void target();
  // Stream parameters: channels, sample rate, frame size, frame rate, aspect.
  void streamParameters();
  void channelCount();
  // Video: the bitrate (or VBR quality), the encoder or stream copy.
  void videoBitrate();
  void audioBitrate();
  void videoEncoderChoice();
  // Audio: the encoder, pass-through of the source's audio, the volume.
  void audioEncoderChoice();
  void volume();
  // Container rules: what each output extension asks for.
  void containerRules();
  void discTarget();
  void dvdTarget();
  // "-target" with `target` ("pal-vcd", "ntsc-dvd", ...) and the source's aspect.
  void writeTarget(const QString &target);
  void writeAudioOptions();
  void writeVideoEncoder();
  // Names: the norm in the suffix, the output file, the duration.
  void normInName();
  QString outputFileName();
  void outputFileAndDuration();
  // Filters: crop, rotation, output frame size, subtitles and stream maps, flips.
  void cropAndRotation();
  void aspectAndSize();
  void subtitlesAndMaps();
  // Threads, hooks and the closing options.
  void threads();
  void hooks();
  OptionBuild finish();

  const OptionSettings &settings;
  const QSet<QString> &reserved;
  BuildContext ctx;
};

void Builder::settingsIntoTask() {
  TDVDItem &t = ctx.task;
  // The dialog's custom size by the settings pass's rule; odd sides grow by one.
  if (settings.customSize) {
    t.Width = int(EvenFrameSide(CustomFrameSide(settings.customWidth, t.S_WIDTH, kMaxCustomWidth)));
    t.Height = int(EvenFrameSide(CustomFrameSide(settings.customHeight, t.S_HEIGHT, kMaxCustomHeight)));
  }
  if (settings.customFrameRate) t.Frame_Rate = ReadNumber(settings.customFps, t.s_Frame_Rate);
  if (t.Width == -1) t.Width = t.S_WIDTH;
  if (t.Height == -1) t.Height = t.S_HEIGHT;
  // Names in upper case; a name the linked FFmpeg cannot use counts as none.
  if (t.VideoEncoder != SmartFitText) t.VideoEncoder = t.VideoEncoder.toUpper();
  if (t.AudioEncoder != SmartFitText) t.AudioEncoder = t.AudioEncoder.toUpper();
  if (!IsNoEncoderName(t.VideoEncoder) && !IsUsableEncoderName(t.VideoEncoder.toLower(), true))
    t.VideoEncoder.clear();
  if (!IsNoEncoderName(t.AudioEncoder) && !IsUsableEncoderName(t.AudioEncoder.toLower(), false))
    t.AudioEncoder.clear();
  ctx.out.fields.Width = t.Width;
  ctx.out.fields.Height = t.Height;
}

void Builder::target() {
  const TDVDItem &t = ctx.task;
  ctx.ext = t.EXT.toLower();
  ctx.ringtone = ctx.ext == QLatin1String(".m4r");
  if (ctx.ext == QLatin1String(".m4b")) ctx.ext = QStringLiteral(".m4b.m4a");
  if (ctx.ringtone) ctx.ext = QStringLiteral(".m4a");
  if (hasSourceVideo(t)) {
    ctx.refWidth = t.S_WIDTH;
    ctx.refHeight = t.S_HEIGHT;
  }
  ctx.targetVideo = FindOutputCodecName(ctx.ext, ftVideo);
  ctx.targetAudio = FindOutputCodecName(ctx.ext, ftAudio);
}

void Builder::channelCount() {
  const TDVDItem &t = ctx.task;
  // More than two channels stay six only with an encoder that carries them.
  QString encoder = t.AudioEncoder;
  if (IsNoEncoderName(encoder) && ctx.ext != QLatin1String(".mpg")) encoder = ctx.targetAudio;
  encoder = encoder.toLower();
  if (encoder.contains(QLatin1String("ac3"))) encoder = QStringLiteral("ac3");
  if (encoder.contains(QLatin1String("aac"))) encoder = QStringLiteral("aac");
  if (encoder.contains(QLatin1String("dts"))) encoder = QStringLiteral("dts");
  const bool surround =
      encoder == QLatin1String("ac3") || encoder == QLatin1String("aac") || encoder == QLatin1String("dts");
  const QString many = surround ? QStringLiteral("6") : QStringLiteral("2");
  if (t.Channels < 1) {
    if (t.s_Channels > 2)
      ctx.channels = many;
    else if (t.s_Channels == 1 || t.s_Channels == 2)
      ctx.channels = num(t.s_Channels);
  } else if (t.Channels <= 2) {
    ctx.channels = num(t.Channels);
  } else {
    ctx.channels = many;
  }
  if (ctx.channels == QLatin1String("6")) ctx.audioCodec = encoder;
}

void Builder::streamParameters() {
  channelCount();
  const TDVDItem &t = ctx.task;
  if (t.Sample_Rate > 0)
    ctx.sampleRate = num(t.Sample_Rate);
  else
    ctx.sampleRate = t.s_Sample_Rate < 44100 ? QStringLiteral("44100") : num(t.s_Sample_Rate);
  ctx.sized = int64_t(t.Width) + t.Height > 0;
  if (t.Width > 0 && t.Height > 0) {
    ctx.frameSize = num(t.Width) + QLatin1Char('x') + num(t.Height);
    ctx.outWidth = t.Width;
    ctx.outHeight = t.Height;
  }
  if (ctx.sized) {
    if (t.Frame_Rate > 0)
      ctx.frameRate = FloatToDotStr(t.Frame_Rate);
    else if (t.s_Frame_Rate >= 12 && t.s_Frame_Rate < 30)
      ctx.frameRate = FloatToDotStr(std::trunc(t.s_Frame_Rate * 100) / 100);
    else
      ctx.frameRate = QStringLiteral("23.976");
  }
  if (ctx.ext == QLatin1String(".mpg")) {
    const double fps = t.Frame_Rate != -1 ? t.Frame_Rate : t.s_Frame_Rate;
    ctx.frameRate = fps > 29.97   ? QStringLiteral("29.97")
                    : fps < 23.97 ? QStringLiteral("23.97")
                                  : FloatToDotStr(fps);
  } else if (ctx.ext == QLatin1String(".vcd")) {
    ctx.frameRate.clear();
  }
  if (!t.AspectRatio.isEmpty() && t.AspectRatio != AutoText)
    ctx.aspect = t.AspectRatio;
  else if (hasSourceVideo(t))
    ctx.aspect = t.s_AspectRatio;
  if (!ctx.aspect.isEmpty() && !(aspectValue(ctx.aspect, 0) > 0)) ctx.aspect.clear();
}

void Builder::videoBitrate() {
  const TDVDItem &t = ctx.task;
  if (settings.vbr) {
    // The quality goes by the scale of the encoder the output will use.
    const VbrOption quality = VbrQualityOption(
        IsNoEncoderName(t.VideoEncoder) ? ctx.targetVideo : t.VideoEncoder, settings.vbrIndex);
    add(quality.name, quality.value);
    return;
  }
  if (t.Video_Bitrate > 0) {
    add(QStringLiteral("-b:v"), num(t.Video_Bitrate / 1000) + QLatin1Char('k'));
    return;
  }
  TFormat profile;
  profile.Width = t.Width;
  profile.Height = t.Height;
  profile.VideoEncoder = t.VideoEncoder;
  EstimateSwitches switches;
  switches.lossless = settings.best;
  switches.compress = settings.compressEnabled && settings.compressDown;
  switches.compressPercent = settings.compressPercent;
  const int64_t bitrate = EstimateVideoBitrate(t, profile, switches, ctx.targetVideo);
  add(QStringLiteral("-b:v"), num(roundEven(static_cast<long double>(bitrate) / 1000)) + QLatin1Char('k'));
}

void Builder::audioBitrate() {
  TDVDItem &t = ctx.task;
  // DTS needs at least 384 kbit/s.
  if (t.AudioEncoder.compare(QLatin1String("DTS"), Qt::CaseInsensitive) == 0) {
    if (t.Audio_Bitrate < 384000) t.Audio_Bitrate = 384000;
    add(QStringLiteral("-b:a"), num(t.Audio_Bitrate / 1000) + QLatin1Char('k'));
  } else if (t.Audio_Bitrate != -1 && t.Audio_Bitrate / 1000 > 0) {
    add(QStringLiteral("-b:a"), num(t.Audio_Bitrate / 1000) + QLatin1Char('k'));
  }
}

void Builder::videoEncoderChoice() {
  TDVDItem &t = ctx.task;
  if (IsNoEncoderName(t.VideoEncoder)) t.VideoEncoder.clear();
  if (IsNoEncoderName(t.AudioEncoder)) t.AudioEncoder.clear();
  t.VideoEncoder = t.VideoEncoder.toLower();
  t.AudioEncoder = t.AudioEncoder.toLower();
  if (!t.VideoEncoder.isEmpty()) ctx.videoCodec = ctx.targetVideo = t.VideoEncoder;
  t.Effect = effectOn(t);
  if (copyRule(t, t.Width, t.Height, ctx.ext, ctx.targetVideo, t.VideoEncoder.isEmpty(), settings))
    ctx.videoCodec = QStringLiteral("copy");
}

void Builder::audioEncoderChoice() {
  const TDVDItem &t = ctx.task;
  if (!t.AudioEncoder.isEmpty())
    ctx.audioCodec = ctx.targetAudio = t.AudioEncoder;
  else if (ctx.ext == QLatin1String(".mkv"))
    ctx.audioCodec = ctx.targetAudio = QStringLiteral("ac3");
  // Unchanged audio that the target already carries is passed through by the muxer's default.
  if (!t.Clip && t.S_EXT != QLatin1String("TREC") && !t.Merge && t.Audio_Volume == -1 &&
      (t.Audio_Bitrate == -1 || t.Audio_Bitrate == t.s_Audio_Bitrate) &&
      (t.Channels == -1 || t.Channels == t.s_Channels) &&
      (t.Sample_Rate == -1 || t.Sample_Rate == t.s_Sample_Rate)) {
    const QString sourceCodec = t.s_AudioEncoder.section(u'(', 0, 0).trimmed();
    if (sourceCodec == QLatin1String("ac3") && ctx.audioCodec.isEmpty() && ctx.ext == QLatin1String(".mp4"))
      ctx.targetAudio = QStringLiteral("ac3");
    if (!sourceCodec.isEmpty() && !ctx.targetAudio.isEmpty() &&
        (sourceCodec == ctx.targetAudio ||
         FindOutputCodecName(QStringLiteral("aaa.") + sourceCodec, ftAudio) == ctx.targetAudio))
      ctx.audioCodec.clear();
    if (QLatin1Char('.') + t.S_EXT.toLower() == ctx.ext && t.AudioEncoder.isEmpty()) ctx.audioCodec.clear();
  }
  if (ctx.channels == QLatin1String("6") && ctx.audioCodec != QLatin1String("ac3") &&
      ctx.audioCodec != QLatin1String("aac") && ctx.audioCodec != QLatin1String("dts"))
    ctx.channels = QStringLiteral("2");
}

void Builder::volume() {
  TDVDItem &t = ctx.task;
  // 100 % (or -1) is the source's level; 2.5 % per dB.
  if (t.Audio_Volume < 0) t.Audio_Volume = -1;
  if (t.Audio_Volume > 200) t.Audio_Volume = 200;
  if (ctx.audioCodec != QLatin1String("copy") && t.Audio_Volume != -1 && t.Audio_Volume != 100)
    add(QStringLiteral("-af"),
        QStringLiteral("volume=") + num(roundEven((t.Audio_Volume - 100) / 2.5L)) + QStringLiteral("dB"));
  if (t.Audio_Volume == 0 || settings.audioMuted) add(QStringLiteral("-an"));
}

void Builder::discTarget() {
  QString target = ctx.ext == QLatin1String(".vcd")    ? QStringLiteral("vcd")
                   : ctx.ext == QLatin1String(".svcd") ? QStringLiteral("svcd")
                                                       : QStringLiteral("dvd");
  if (target == QLatin1String("dvd") && ctx.audioCodec == QLatin1String("mp2"))
    ctx.audioCodec = QStringLiteral("aac");
  ctx.frameRate.clear();
  const bool pal = settings.normIndex == 1;
  // The standard's own frame size; for svcd too, so that "-s" never contradicts the target.
  if (target == QLatin1String("vcd")) {
    ctx.outWidth = 352;
    ctx.outHeight = pal ? 288 : 240;
  } else if (target == QLatin1String("svcd")) {
    ctx.outWidth = 480;
    ctx.outHeight = pal ? 576 : 480;
  } else {
    ctx.outWidth = 720;
    ctx.outHeight = pal ? 576 : 480;
  }
  if (ctx.ext == QLatin1String(".vcd")) removeOption(QStringLiteral("-b:v"));
  writeTarget((pal ? QStringLiteral("pal-") : QStringLiteral("ntsc-")) + target);
}

void Builder::dvdTarget() {
  ctx.frameRate.clear();
  if (ctx.audioCodec == QLatin1String("mp2")) ctx.audioCodec = QStringLiteral("ac3");
  writeTarget(settings.normIndex == 1 ? QStringLiteral("pal-dvd") : QStringLiteral("ntsc-dvd"));
}

void Builder::writeTarget(const QString &target) {
  // The target's preset chooses the encoders, the frame size and the rate; the aspect is the
  // source's.
  ctx.frameSize.clear();
  ctx.aspect.clear();
  ctx.audioCodec.clear();
  ctx.videoCodec.clear();
  add(QStringLiteral("-target"), target);
  if (!ctx.task.s_AspectRatio.isEmpty())
    add(QStringLiteral("-aspect"), ctx.task.s_AspectRatio);
  else if (ctx.refWidth > 0 && ctx.refHeight > 0)
    add(QStringLiteral("-aspect"), FloatToDotStr(double(ctx.refWidth) / ctx.refHeight));
  ctx.aspectDone = true;
}

void Builder::containerRules() {
  const QString copy = QStringLiteral("copy");
  auto setUnlessCopy = [&](QString &field, const QString &value) {
    if (field != copy) field = value;
  };
  // Flash takes only 11025, 22050 and 44100 Hz.
  auto flashRate = [&] {
    if (ctx.sampleRate != QLatin1String("11025") && ctx.sampleRate != QLatin1String("22050") &&
        ctx.sampleRate != QLatin1String("44100"))
      ctx.sampleRate = QStringLiteral("44100");
  };
  const QString aac = GetAACEncoderName();
  const QString &ext = ctx.ext;
  if (ext == QLatin1String(".flv") || ext == QLatin1String(".swf")) {
    flashRate();
  } else if (ext == QLatin1String(".f4v")) {
    add(QStringLiteral("-f"), QStringLiteral("f4v"));
    flashRate();
  } else if (ext == QLatin1String(".trp")) {
    add(QStringLiteral("-f"), QStringLiteral("mpegts"));
  } else if (ext == QLatin1String(".ogg")) {
    setUnlessCopy(ctx.audioCodec, QStringLiteral("libvorbis"));
    setUnlessCopy(ctx.videoCodec, QStringLiteral("libtheora"));
  } else if (ext == QLatin1String(".psp")) {
    add(QStringLiteral("-f"), QStringLiteral("psp"));
    setUnlessCopy(ctx.videoCodec, QStringLiteral("mpeg4"));
    setUnlessCopy(ctx.audioCodec, aac);
    ctx.frameSize = QStringLiteral("320x240");
    ctx.outWidth = 320;
    ctx.outHeight = 240;
    ctx.sampleRate = QStringLiteral("24000");
    ctx.frameRate = QStringLiteral("15000/1001");
    ctx.ext = QStringLiteral("_psp.mp4");
  } else if (ext == QLatin1String(".ipod")) {
    setUnlessCopy(ctx.videoCodec, QStringLiteral("mpeg4"));
    setUnlessCopy(ctx.audioCodec, aac);
    ctx.frameSize = QStringLiteral("320x240");
    ctx.outWidth = 320;
    ctx.outHeight = 240;
    if (ctx.frameRate.isEmpty()) ctx.frameRate = QStringLiteral("15000/1001");
    ctx.ext = QStringLiteral("_ipod.mp4");
  } else if (ext == QLatin1String(".mp4")) {
    if (ctx.audioCodec.isEmpty() || ctx.audioCodec == QLatin1String("aac")) ctx.audioCodec = aac;
    if (ctx.videoCodec.isEmpty()) ctx.videoCodec = QStringLiteral("libx264");
  } else if (ext == QLatin1String(".m4v")) {
    setUnlessCopy(ctx.audioCodec, aac);
  } else if (ext == QLatin1String(".avi")) {
    if (ctx.audioCodec.isEmpty()) ctx.audioCodec = QStringLiteral("mp3");
  } else if (ext == QLatin1String(".mov")) {
    if (settings.audioEncoderFirstItem) setUnlessCopy(ctx.audioCodec, aac);
  } else if (ext == QLatin1String(".rm10")) {
    setUnlessCopy(ctx.videoCodec, QStringLiteral("rv10"));
    ctx.ext = QStringLiteral("_rv10.rm");
  } else if (ext == QLatin1String(".rm")) {
    setUnlessCopy(ctx.videoCodec, QStringLiteral("rv20"));
    ctx.ext = QStringLiteral("_rv20.rm");
  } else if (ext == QLatin1String(".webm")) {
    add(QStringLiteral("-f"), QStringLiteral("webm"));
    setUnlessCopy(ctx.videoCodec, QStringLiteral("libvpx"));
    setUnlessCopy(ctx.audioCodec, QStringLiteral("libvorbis"));
  } else if (ext == QLatin1String(".ogv")) {
    setUnlessCopy(ctx.videoCodec, QStringLiteral("theora"));
    setUnlessCopy(ctx.audioCodec, QStringLiteral("libvorbis"));
  } else if (ext == QLatin1String(".wmv")) {
    setUnlessCopy(ctx.videoCodec, QStringLiteral("wmv2"));
    setUnlessCopy(ctx.audioCodec, QStringLiteral("wmav2"));
  } else if (ext == QLatin1String(".mkv")) {
    // Matroska keeps H.265 and VP9 video by any encoder of theirs; everything else becomes H.264.
    const QString family = VideoEncoderFamily(ctx.videoCodec);
    if (ctx.videoCodec != copy && family != QLatin1String("vp9") && family != QLatin1String("h265"))
      ctx.videoCodec = QStringLiteral("libx264");
  } else if (ext == QLatin1String(".wma")) {
    add(QStringLiteral("-vn"));
    setUnlessCopy(ctx.audioCodec, QStringLiteral("wmav2"));
  } else if (ext == QLatin1String(".3gp") || ext == QLatin1String(".3g2")) {
    ctx.channels = QStringLiteral("1");
    ctx.sampleRate = QStringLiteral("8000");
    add(QStringLiteral("-b:a"), QStringLiteral("12.2k"));
  } else if (ext == QLatin1String(".dv")) {
  } else if (ext.size() > 1 && QStringLiteral(".vcd.svcd").contains(ext)) {
    discTarget();
  } else if (ext == QLatin1String(".vob")) {
    dvdTarget();
  }
}

void Builder::writeAudioOptions() {
  auto meaningful = [](const QString &v) {
    return !v.isEmpty() && v != QLatin1String("0") && v != QLatin1String("-1");
  };
  if (meaningful(ctx.channels)) add(QStringLiteral("-ac"), ctx.channels);
  if (meaningful(ctx.sampleRate)) add(QStringLiteral("-ar"), ctx.sampleRate);
  if (meaningful(ctx.frameRate)) add(QStringLiteral("-r"), ctx.frameRate);
  // Six channels need an encoder that carries them.
  if (ctx.channels == QLatin1String("6") && ctx.audioCodec != QLatin1String("copy") &&
      ctx.audioCodec != QLatin1String("aac"))
    ctx.audioCodec = QStringLiteral("ac3");
  if (ctx.audioCodec == QLatin1String("dts")) {
    ctx.audioCodec = QStringLiteral("dca");
    add(QStringLiteral("-astrict"), QStringLiteral("experimental"));
  }
  if (ctx.audioCodec == QLatin1String("mp3")) ctx.audioCodec = QStringLiteral("libmp3lame");
  if (!ctx.audioCodec.isEmpty()) add(QStringLiteral("-c:a"), ctx.audioCodec);
  if (ctx.audioCodec == QLatin1String("aac")) add(QStringLiteral("-astrict"), QStringLiteral("experimental"));
}

void Builder::writeVideoEncoder() {
  QString &codec = ctx.videoCodec;
  if (codec != QLatin1String("divx")) codec = videoAlias(codec);
  // A merge part larger than full HD is not given to libx264.
  if ((ctx.task.Width > 1920 || ctx.task.Height > 1080) && codec == QLatin1String("libx264") &&
      ctx.task.Merge)
    codec = QStringLiteral("mpeg4");
  // The GPU box takes the hardware encoder that is present, NVENC first.
  if (settings.gpu) {
    if (codec == QLatin1String("libx265")) {
      if (settings.hasHEVCNVENC)
        codec = QStringLiteral("hevc_nvenc");
      else if (settings.hasHEVCQSV)
        codec = QStringLiteral("hevc_qsv");
    } else if (codec == QLatin1String("libx264")) {
      if (settings.hasH264NVENC)
        codec = QStringLiteral("h264_nvenc");
      else if (settings.hasH264QSV)
        codec = QStringLiteral("h264_qsv");
    }
  }
  if (codec == QLatin1String("divx")) {
    codec.clear();
    ctx.opts << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-tag:v")
             << QStringLiteral("DIVX") << QStringLiteral("-vstrict") << QStringLiteral("unofficial");
    if (ctx.frameRate.isEmpty()) add(QStringLiteral("-r"), QStringLiteral("15000/1001"));
  }
  // The QSV settings go only with the encoder whose flag says it works.
  if (settings.gpu && codec == QLatin1String("h264_qsv")) {
    add(QStringLiteral("-c:v"), QStringLiteral("h264_qsv"));
    add(QStringLiteral("-look_ahead"), QStringLiteral("0"));
    add(QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"));
  } else if (!codec.isEmpty()) {
    add(QStringLiteral("-c:v"), codec);
  }
}

void Builder::normInName() {
  // Disc outputs carry the norm's letters in their name: "_pal_vcd.mpg", "_ntsc_dvd.vob".
  auto normLetters = [&] {
    QString norm;
    for (const QChar ch : settings.normText.toLower())
      if (ch.isLetterOrNumber()) norm += ch;
    return norm;
  };
  const QString &ext = ctx.ext;
  if (ext.size() > 1 && QStringLiteral(".vcd.svcd").contains(ext))
    ctx.ext = QLatin1Char('_') + normLetters() + QLatin1Char('_') + ext.mid(1) + QStringLiteral(".mpg");
  else if (ext.size() > 1 && QStringLiteral(".dvd").contains(ext) && ext != QLatin1String(".dv"))
    ctx.ext = QLatin1Char('_') + normLetters() + QLatin1Char('_') + ext.mid(1) + QStringLiteral(".vob");
}

void Builder::cropAndRotation() {
  const TDVDItem &t = ctx.task;
  const QString crop = t.Crop ? GetCropFilter(t) : QString();
  if (!crop.isEmpty()) {
    addFilter(crop);
    const double sourceAspect = ctx.refHeight > 0 ? double(ctx.refWidth) / ctx.refHeight : 0;
    ctx.refWidth = floorEven(int64_t(t.right) - t.left);
    ctx.refHeight = floorEven(int64_t(t.bottom) - t.top);
    ctx.outWidth = ctx.refWidth;
    ctx.outHeight = ctx.refHeight;
    if (exchangesSides(t)) exchangeSides(false);
    // The crop keeps the source's display aspect: the width stretches by the aspect's change.
    double displayAspect = ReadNumber(t.s_AspectRatio, 0);
    if (displayAspect == 0 && ctx.refHeight > 0) displayAspect = double(ctx.refWidth) / ctx.refHeight;
    if (sourceAspect > 0 && displayAspect > 0) {
      const int64_t width =
          floorEven(roundEven(ctx.outWidth * (displayAspect - sourceAspect) + ctx.outWidth));
      if (width >= 2) ctx.outWidth = width;
    }
    ctx.frameSize = num(ctx.outWidth) + QLatin1Char('x') + num(ctx.outHeight);
    if (ctx.outHeight > 0) ctx.aspect = FloatToDotStr(double(ctx.outWidth) / ctx.outHeight);
  }
  if (exchangesSides(t)) exchangeSides(true);
}

void Builder::aspectAndSize() {
  if (!ctx.aspectDone && ctx.outHeight > 0 && ctx.outWidth > 0 && ctx.aspect.isEmpty())
    ctx.aspect = FloatToDotStr(double(ctx.outWidth) / ctx.outHeight);
  // A changed frame takes its height from the width and the aspect, except where the target's
  // standard fixes the height.
  static const QStringList keepHeight = {QStringLiteral(".3gp"),          QStringLiteral(".dv"),
                                         QStringLiteral(".mpg"),          QStringLiteral(".vob"),
                                         QStringLiteral("_ntsc_dvd.vob"), QStringLiteral("_pal_dvd.vob")};
  if ((ctx.outWidth != ctx.refWidth || ctx.outHeight != ctx.refHeight ||
       ctx.videoCodec == QLatin1String("libxvid")) &&
      !keepHeight.contains(ctx.ext)) {
    if (!ctx.aspect.isEmpty()) {
      if (ctx.aspect.contains(u':')) ctx.aspect = FloatToDotStr(aspectValue(ctx.aspect, 0));
      const double aspect = ReadNumber(ctx.aspect, 1.77777);
      if (aspect > 0) {
        ctx.outHeight = floorEven(roundEven(ctx.outWidth / aspect));
        if (ctx.outWidth > 0 && ctx.outHeight < 2) ctx.outHeight = 2;
      }
    }
    ctx.frameSize = num(ctx.outWidth) + QLatin1Char('x') + num(ctx.outHeight);
  }
  if (int64_t(ctx.task.Width) + ctx.task.Height == 0) add(QStringLiteral("-vn"));
  if (!ctx.aspect.isEmpty() && !ctx.aspectDone) add(QStringLiteral("-aspect"), ctx.aspect);
  if (!ctx.frameSize.isEmpty() && ctx.videoCodec != QLatin1String("copy")) {
    // Any size given to the encoder is even, the source's own odd size (720x405) too.
    if (ctx.outWidth > 0 && ctx.outHeight > 0) {
      ctx.outWidth = EvenFrameSide(ctx.outWidth);
      ctx.outHeight = EvenFrameSide(ctx.outHeight);
      ctx.frameSize = num(ctx.outWidth) + QLatin1Char('x') + num(ctx.outHeight);
    }
    add(QStringLiteral("-s"), ctx.frameSize);
  }
}

QString Builder::outputFileName() {
  const TDVDItem &t = ctx.task;
  QString folder, name;
  if (t.Merge) {
    // A merge part waits in the data folder for its join.
    name = QStringLiteral("Merge_Temp") + num(int64_t(t.Merge_index) + 1) + QLatin1Char('-') +
           num(settings.mergePartNumber);
    folder = settings.dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    folder += QStringLiteral("MergeVideo/");
  } else {
    name = QFileInfo(t.OUTPUT).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
      name = QStringLiteral("output");
    if (ctx.ringtone) ctx.ext = QStringLiteral(".m4r") + ctx.ext;
    folder = settings.outputFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  }
  return UniqueOutputName(folder, name, ctx.ext, reserved);
}

void Builder::outputFileAndDuration() {
  const TDVDItem &t = ctx.task;
  ctx.out.output.FileName = outputFileName();
  ctx.out.mergePart = t.Merge;
  if (ctx.ringtone) {
    // A ringtone lasts at most 40 seconds; a shorter trim range is kept.
    const int64_t length = OutputLength(t);
    if (t.Clip && length > 0 && length < RingtoneLengthLimit)
      add(QStringLiteral("-t"), FloatToDotStr(double(length) / 1000000));
    else
      add(QStringLiteral("-t"), QStringLiteral("40"));
  } else if (t.Clip && t.EndTime > t.StartTime) {
    add(QStringLiteral("-t"), FloatToDotStr(double(t.EndTime - t.StartTime) / 1000000));
  }
}

void Builder::subtitlesAndMaps() {
  const TDVDItem &t = ctx.task;
  if (t.Subtitle_index == 0)
    add(QStringLiteral("-sn"));
  else if (ctx.ext == QLatin1String(".mkv"))
    add(QStringLiteral("-c:s"), QStringLiteral("copy"));
  ctx.subtitleEntry = t.Subtitle_index >= 0 && t.Subtitle_index < t.Subtitle_list.size()
                          ? t.Subtitle_list[t.Subtitle_index]
                          : QString();
  const QString &subtitle = ctx.subtitleEntry;
  if (t.VideoStreamCount > 0) {
    // A DVB subtitle track is a picture stream: overlaid on the video instead of the -vf chain. A
    // source read without its video has none to overlay or map.
    const bool videoRead = !readWithoutVideo(t);
    if (videoRead && !subtitle.isEmpty() && subtitle != QStringLiteral("なし") &&
        !subtitle.startsWith(u'*') && subtitle.contains(QLatin1String("dvb_"))) {
      ctx.filters.clear();
      add(QStringLiteral("-filter_complex"),
          QStringLiteral("[0:v][0:%1]overlay[v]").arg(trackNumber(subtitle)));
      add(QStringLiteral("-map"), QStringLiteral("[v]"));
    } else if (videoRead && t.FirstVideoStream >= 0) {
      add(QStringLiteral("-map"), QStringLiteral("0:") + num(t.FirstVideoStream));
    }
    const QString audio =
        t.Audio_index >= 0 && t.Audio_index < t.Audio_list.size() ? t.Audio_list[t.Audio_index] : QString();
    if (!audio.isEmpty() && audio != QStringLiteral("なし") && audio != QLatin1String("Default"))
      add(QStringLiteral("-map"), QStringLiteral("0:") + num(trackNumber(audio)));
  }
  if (t.hflip) addFilter(QStringLiteral("hflip"));
  if (t.vflip) addFilter(QStringLiteral("vflip"));
  if (!ctx.filters.isEmpty()) add(QStringLiteral("-vf"), ctx.filters);
}

void Builder::threads() {
  // ComboBox4's item 0 is automatic; item k asks for k + 1 threads.
  const int threadChoice = std::max(0, settings.threadIndex);
  const TDVDItem &t = ctx.task;
  if (t.Width > 1920 || t.Height > 1080) {
    add(QStringLiteral("-threads"), QStringLiteral("1"));
    ctx.out.previewOff = true;
  } else if (ctx.outWidth > 1920 && ctx.outHeight > 1080) {
    add(QStringLiteral("-threads"), QStringLiteral("1"));
  } else if ((ctx.videoCodec == QLatin1String("libx264") || ctx.videoCodec == QLatin1String("libx265") ||
              ctx.videoCodec == QLatin1String("libvpx-vp9")) &&
             threadChoice > 0) {
    add(QStringLiteral("-threads"), num(threadChoice + 1));
    ctx.out.threads += threadChoice + 1;
  }
  if ((ctx.ext == QLatin1String(".mkv") || ctx.ext == QLatin1String(".mov") ||
       ctx.ext == QLatin1String(".m4v")) &&
      ctx.videoCodec != QLatin1String("mpeg4"))
    ctx.out.threads += threadChoice + 1;
}

void Builder::hooks() {
  if (!ctx.sized) return;
  ctx.out.output.VideoInputHook = hookOn(ctx.task);
  // Text subtitles are drawn into the frames by the input hook.
  if (ctx.task.Subtitle_index > 0 && !ctx.subtitleEntry.contains(QLatin1String("dvb_"))) {
    ctx.out.output.BurnSubtitles = true;
    ctx.out.output.VideoInputHook = true;
  }
}

OptionBuild Builder::finish() {
  const TDVDItem &t = ctx.task;
  OptionBuild &out = ctx.out;
  out.writeBack = true;
  out.fields.Frame_Rate = t.Frame_Rate;
  out.fields.VideoEncoder = t.VideoEncoder;
  out.fields.AudioEncoder = t.AudioEncoder;
  out.fields.Audio_Bitrate = t.Audio_Bitrate;
  out.fields.Audio_Volume = t.Audio_Volume;
  out.fields.Effect = t.Effect;
  if (ctx.opts.isEmpty()) return out;
  if (ctx.videoCodec == QLatin1String("libx264")) add(QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"));
  if (hasPair(QStringLiteral("-c:v"), QStringLiteral("copy"))) out.previewOff = true;
  if (settings.deinterlace) add(QStringLiteral("-deinterlace"));
  add(QStringLiteral("-map_metadata"), QStringLiteral("0:g"));
  if ((ctx.ext == QLatin1String(".mpg") || ctx.ext == QLatin1String(".vob")) &&
      !hasPair(QStringLiteral("-f"), QStringLiteral("dvd")))
    add(QStringLiteral("-f"), QStringLiteral("dvd"));
  out.output.Options = ctx.opts;
  out.built = true;
  return out;
}

OptionBuild Builder::run() {
  settingsIntoTask();
  target();
  streamParameters();
  if (ctx.sized) videoBitrate();
  audioBitrate();
  videoEncoderChoice();
  audioEncoderChoice();
  volume();
  containerRules();
  writeAudioOptions();
  writeVideoEncoder();
  normInName();
  cropAndRotation();
  aspectAndSize();
  outputFileAndDuration();
  subtitlesAndMaps();
  threads();
  hooks();
  return finish();
}

} // namespace

bool FindOutputFormatCodec(const QString &name, TFindType kind, QString *error, QString *longName,
                           QString *shortName) {
  const QString ext = QLatin1Char('.') + QFileInfo(name).suffix();
  auto fail = [&](const QString &text) {
    if (error) *error = text;
    return false;
  };
  if (kind == ftFormat) {
    const media::MuxerFacts muxer = media::muxerFor(name);
    if (!muxer.found) return fail(QStringLiteral("Unable to find a suitable output format for ") + ext);
    if (shortName) *shortName = muxer.name;
    if (longName) *longName = muxer.longName;
    return true;
  }
  const QString word = kind == ftVideo ? QStringLiteral("video") : QStringLiteral("audio");
  const media::DefaultEncoder enc =
      media::defaultEncoderFor(name, kind == ftVideo ? media::MediaKind::Video : media::MediaKind::Audio);
  using R = media::DefaultEncoder::Result;
  if (enc.result == R::NoMuxer)
    return fail(QStringLiteral("Unable to find a suitable output format for ") + ext);
  if (enc.result == R::NoStream) return fail(QStringLiteral("No %1 stream for %2").arg(word, ext));
  if (enc.result == R::NoEncoder)
    return fail(QStringLiteral("Unable to find %1 codec(encoder) for %2").arg(word, ext));
  // MPEG program streams are written as DVD-style MPEG-2 with AC-3.
  if (name == QLatin1String(".mpg")) {
    if (shortName) *shortName = kind == ftVideo ? QStringLiteral("mpeg2video") : QStringLiteral("ac3");
    if (longName) *longName = kind == ftVideo ? QStringLiteral("mpeg-2 video") : QStringLiteral("ac3");
    return true;
  }
  if (shortName) *shortName = enc.name;
  if (longName) *longName = enc.longName;
  return true;
}

QString FindOutputCodecName(const QString &name, TFindType kind) {
  QString shortName;
  if (!FindOutputFormatCodec(name, kind, nullptr, nullptr, &shortName)) return QString();
  return shortName;
}

int LogicalCpuCount() { return std::max(1, QThread::idealThreadCount()); }

QString GetAACEncoderName() {
  return media::encoderFacts(QStringLiteral("libfaac")).found ? QStringLiteral("libfaac")
                                                              : QStringLiteral("aac");
}

bool IsUsableEncoderName(const QString &name, bool video) {
  if (!isPlainName(name)) return false;
  const QString lower = name.toLower();
  if (lower == QLatin1String("copy")) return true;
  const QString mapped = video ? videoAlias(lower) : audioAlias(lower);
  return media::hasEncoder(mapped, video ? media::MediaKind::Video : media::MediaKind::Audio);
}

void OptionSettings::takeDialog(const SettingsDialogValues &dialog) {
  customSize = dialog.customSize;
  customWidth = dialog.customWidth;
  customHeight = dialog.customHeight;
  customFrameRate = dialog.customRate;
  customFps = dialog.customFps;
  vbr = dialog.vbr;
  vbrIndex = std::max(0, dialog.vbrIndex);
  best = dialog.best;
  deinterlace = dialog.deinterlace;
  normIndex = dialog.norm.value_or(-1);
  normText = dialog.normText;
  audioEncoderFirstItem = dialog.audioEncoderFirstItem;
}

void TaskWriteBack::applyTo(TDVDItem &task) const {
  task.Width = Width;
  task.Height = Height;
  task.Frame_Rate = Frame_Rate;
  task.VideoEncoder = VideoEncoder;
  task.AudioEncoder = AudioEncoder;
  task.Audio_Bitrate = Audio_Bitrate;
  task.Audio_Volume = Audio_Volume;
  task.Effect = Effect;
}

InputRecord InputOptions(const TDVDItem &task, const OptionSettings &settings) {
  InputRecord in;
  in.FileName = task.S_file;
  if (isPlainName(settings.forcedInputFormat))
    in.Options << QStringLiteral("-f") << settings.forcedInputFormat;
  if (readWithoutVideo(task)) in.Options << QStringLiteral("-vn");
  if (task.StartTime > 0)
    in.Options << QStringLiteral("-ss") << FloatToDotStr(double(task.StartTime) / 1000000);
  return in;
}

OptionBuild OutputOptions(const TDVDItem &task, const OptionSettings &settings,
                          const QSet<QString> &reserved) {
  if (task.PROFILE == QLatin1String("---") || task.State == QLatin1String("Done")) return OptionBuild();
  return Builder(task, settings, reserved).run();
}

OptionBuild OptionTask(const TDVDItem &task, const OptionSettings &settings, const QSet<QString> &reserved) {
  OptionBuild build = OutputOptions(task, settings, reserved);
  build.input = InputOptions(task, settings);
  return build;
}

QString GetCropFilter(const TDVDItem &task) {
  if (!(task.top > 0 || task.bottom < task.S_HEIGHT || task.left > 0 || task.right < task.S_WIDTH))
    return QString();
  const int64_t w = int64_t(task.right) - task.left;
  const int64_t h = int64_t(task.bottom) - task.top;
  // A rectangle with no area or outside the frame is no crop.
  if (w < 2 || h < 2 || task.left < 0 || task.top < 0) return QString();
  return QStringLiteral("crop=%1:%2:%3:%4").arg(w).arg(h).arg(task.left).arg(task.top);
}

bool isCopy(TDVDItem &task, const QString &extension, const OptionSettings &settings) {
  task.Effect = effectOn(task);
  // The encoder is compared in lower case; the task keeps the name as the user chose it.
  const QString &encoder = task.VideoEncoder;
  const QString ext = extension.toLower();
  const QString targetVideo =
      IsNoEncoderName(encoder) ? FindOutputCodecName(ext, ftVideo) : encoder.toLower();
  const int width = task.Width == -1 ? task.S_WIDTH : task.Width;
  const int height = task.Height == -1 ? task.S_HEIGHT : task.Height;
  const bool noEncoder = encoder.isEmpty() || encoder == SmartFitText;
  return copyRule(task, width, height, ext, targetVideo, noEncoder, settings);
}

QString UniqueOutputName(const QString &folder, const QString &name, const QString &extension,
                         const QSet<QString> &reserved) {
  // The extension comes from profile texts (the catalogue, a user profile): whatever they hold, the
  // file stays in the folder under a name of its own.
  QString ext = extension;
  ext.replace(u'/', u'_');
  ext.remove(QChar(0));
  auto taken = [&](const QString &path) {
    if (reserved.contains(path)) return true;
    const QFileInfo fi(path);
    return fi.exists() && (fi.isDir() || fi.size() > 0);
  };
  QString path = folder + name + ext;
  for (int k = 1; taken(path); ++k)
    path = folder + name + QLatin1Char('_') + QString::number(k) + ext;
  return path;
}
