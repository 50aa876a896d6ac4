#include "core/OptionBuilder.h"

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

const QString kSmartFit = QStringLiteral("スマートフィット");

bool isPlaceholder(const QString &name) {
  return name.isEmpty() || name == QLatin1String("-1") || name == kSmartFit;
}

// Nearest integer, halves to the even neighbour; NaN gives 0, the result stays within int range.
int64_t roundEven(long double v) {
  if (std::isnan(v)) return 0;
  const long double r = std::nearbyint(v);
  constexpr long double lo = std::numeric_limits<int>::min();
  constexpr long double hi = std::numeric_limits<int>::max();
  if (r <= lo) return std::numeric_limits<int>::min();
  if (r >= hi) return std::numeric_limits<int>::max();
  return static_cast<int64_t>(r);
}

int64_t floorEven(int64_t v) { return v - (((v % 2) + 2) % 2); }

QString num(int64_t v) { return QString::number(v); }

// An aspect text "16:9" (4:3 when unreadable) or a plain number.
double aspectValue(const QString &text, double def) {
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) return ReadNumber(text, def);
  bool okA = false, okB = false;
  int a = text.left(colon).trimmed().toInt(&okA);
  int b = text.mid(colon + 1).trimmed().toInt(&okB);
  if (!okA || !okB) {
    a = 4;
    b = 3;
  }
  return b != 0 ? double(a) / b : def;
}

// The builder's own short video names and the encoders they stand for.
QString videoAlias(const QString &vc) {
  if (vc == QLatin1String("ogv")) return QStringLiteral("theora");
  if (vc == QLatin1String("xvid")) return QStringLiteral("libxvid");
  if (vc == QLatin1String("x264") || vc == QLatin1String("h264")) return QStringLiteral("libx264");
  if (vc == QLatin1String("x265") || vc == QLatin1String("h265")) return QStringLiteral("libx265");
  if (vc == QLatin1String("vp9")) return QStringLiteral("libvpx-vp9");
  if (vc == QLatin1String("divx")) return QStringLiteral("mpeg4");
  return vc;
}

QString audioAlias(const QString &ac) {
  if (ac == QLatin1String("mp3")) return QStringLiteral("libmp3lame");
  if (ac == QLatin1String("dts")) return QStringLiteral("dca");
  return ac;
}

bool isPlainName(const QString &name) {
  if (name.isEmpty() || name.size() > 64) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok =
        (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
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
  const int n = tail.trimmed().toInt(&ok);
  return ok && n >= 0 ? n : 0;
}

// Value of an option that the normaliser tidies: digits, ":" and "/" stay, the first other character
// becomes the decimal point, later ones go.
QString normaliseNumber(const QString &value) {
  const QString v = value.trimmed();
  QString out;
  bool pointSeen = false;
  for (const QChar c : v) {
    if (c.isDigit() && c.unicode() < 128)
      out += c;
    else if (c == u':' || c == u'/')
      out += c;
    else if (!pointSeen) {
      out += u'.';
      pointSeen = true;
    }
  }
  return out;
}

bool effectOn(const TDVDItem &t) {
  return t.Crop || t.light != 0 || t.Contrast != 0 || t.Saturation != 0 || t.MSC != 0 || t.BLUR != 0 ||
         t.RH != 0 || t.FD != 0 || t.NOISE != 0 || t.OLD != 0 || t.RED != 0 || t.GREEN != 0 || t.BLUE != 0 ||
         t.pen || t.vflip || t.hflip || t.cw90 != 0;
}

bool hookOn(const TDVDItem &t) {
  return t.Crop || t.light != 0 || t.Contrast != 0 || t.Saturation != 0 || t.MSC != 0 || t.BLUR != 0 ||
         t.RH != 0 || t.FD != 0 || t.NOISE != 0 || t.OLD != 0 || t.RED != 0 || t.GREEN != 0 || t.BLUE != 0 ||
         t.pen || t.cw90 != 0;
}

bool hasSourceVideo(const TDVDItem &t) { return t.S_WIDTH > 0 && t.S_HEIGHT > 0; }

// The source's rotation turns the output upright unless the task turns the picture a quarter itself.
bool exchangesSides(const TDVDItem &t) {
  const int64_t a = roundEven(t.Angle);
  const bool quarter = a == 90 || a == -90 || a == 270 || a == -270;
  return quarter && t.cw90 % 180 == 0;
}

// The copy rule with the values already worked out: DV the target's video encoder, X the output
// extension, `noEncoder` whether the task names no video encoder.
bool copyRule(const TDVDItem &t, int width, int height, const QString &X, const QString &DV, bool noEncoder,
              const OptionSettings &s) {
  if (t.Angle != 0 || t.Subtitle_index != 0 || t.Clip || s.deinterlace || t.Merge || t.Effect) return false;
  if (t.Video_Bitrate != -1 && t.Video_Bitrate != t.s_Video_Bitrate) return false;
  if (!(t.Frame_Rate < 0 || t.Frame_Rate == t.s_Frame_Rate)) return false;
  if (width != t.S_WIDTH || height != t.S_HEIGHT) return false;
  if (s.compressEnabled && s.compressDown && s.compressPercent != 100) return false;
  const QString c = t.s_VideoEncoder.section(u'(', 0, 0).trimmed();
  const QString E = QLatin1Char('.') + t.S_EXT.toLower();
  if (!c.isEmpty() && !DV.isEmpty()) {
    if (c == DV && E == X) return true;
    if (FindOutputCodecName(QStringLiteral("aaa.") + c, ftVideo) == DV) return true;
  }
  return E == X && noEncoder;
}

// One output build on a working copy of the task.
class Builder {
public:
  Builder(const TDVDItem &task, const OptionSettings &settings, const QSet<QString> &reserved)
      : t(task), s(settings), reserved(reserved) {}

  OptionBuild run();

private:
  // Appends one option; -r, -aspect and -t get their number tidied.
  void add(const QString &name, const QString &value = QString()) {
    opts << name;
    if (value.isNull()) return;
    if (name == QLatin1String("-r") || name == QLatin1String("-aspect") || name == QLatin1String("-t"))
      opts << normaliseNumber(value);
    else
      opts << value;
  }
  void addFilter(const QString &f) {
    if (f.isEmpty()) return;
    FL = FL.isEmpty() ? f : FL + QLatin1Char(',') + f;
  }
  bool hasPair(const QString &a, const QString &b) const {
    for (qsizetype i = 0; i + 1 < opts.size(); ++i)
      if (opts[i] == a && opts[i + 1] == b) return true;
    return false;
  }
  void removeOption(const QString &name) {
    const qsizetype i = opts.indexOf(name);
    if (i < 0) return;
    opts.remove(i, i + 1 < opts.size() ? 2 : 1);
  }
  void exchangeSides(bool withAspect) {
    std::swap(t.Width, t.Height);
    std::swap(M, N);
    std::swap(R, Q);
    if (!SZ.isEmpty() && M > 0 && N > 0) SZ = num(M) + QLatin1Char('x') + num(N);
    if (withAspect && M > 0 && N > 0) ASP = FloatToDotStr(double(M) / N);
  }
  void containerRules();
  void discTarget();
  void dvdTarget();
  void videoBitrate();
  QString outputFileName();

  TDVDItem t;
  const OptionSettings &s;
  const QSet<QString> &reserved;
  QStringList opts;
  QString X, AC, AR, FR, ASP, SZ, VC, ACD, DV, DA, FL;
  int64_t M = 0, N = 0, R = 0, Q = 0;
  bool ring = false;
  bool aspectDone = false; // a disc target wrote its own aspect
  OptionBuild out;
};

void Builder::videoBitrate() {
  if (s.vbr) {
    static const char *const q[] = {"0.01", "4", "100"};
    add(QStringLiteral("-qscale"), QLatin1String(q[std::clamp(s.vbrIndex, 0, 2)]));
    return;
  }
  if (t.Video_Bitrate > 0) {
    add(QStringLiteral("-b:v"), num(t.Video_Bitrate / 1000) + QLatin1Char('k'));
    return;
  }
  TFormat p;
  p.Width = t.Width;
  p.Height = t.Height;
  p.VideoEncoder = t.VideoEncoder;
  EstimateSwitches sw;
  sw.lossless = s.best;
  sw.compress = s.compressEnabled && s.compressDown;
  sw.compressPercent = s.compressPercent;
  const int64_t v = EstimateVideoBitrate(t, p, sw, DV);
  add(QStringLiteral("-b:v"), num(roundEven(static_cast<long double>(v) / 1000)) + QLatin1Char('k'));
}

void Builder::discTarget() {
  QString T = X == QLatin1String(".vcd")    ? QStringLiteral("vcd")
              : X == QLatin1String(".svcd") ? QStringLiteral("svcd")
                                            : QStringLiteral("dvd");
  if (T == QLatin1String("dvd") && ACD == QLatin1String("mp2")) ACD = QStringLiteral("aac");
  FR.clear();
  const bool pal = s.normIndex == 1;
  // The standard's own frame size; for svcd too, so that "-s" never contradicts the target.
  if (T == QLatin1String("vcd")) {
    M = 352;
    N = pal ? 288 : 240;
  } else if (T == QLatin1String("svcd")) {
    M = 480;
    N = pal ? 576 : 480;
  } else {
    M = 720;
    N = pal ? 576 : 480;
  }
  T = (pal ? QStringLiteral("pal-") : QStringLiteral("ntsc-")) + T;
  SZ.clear();
  ASP.clear();
  ACD.clear();
  VC.clear();
  if (X == QLatin1String(".vcd")) removeOption(QStringLiteral("-b:v"));
  add(QStringLiteral("-target"), T);
  if (!t.s_AspectRatio.isEmpty())
    add(QStringLiteral("-aspect"), t.s_AspectRatio);
  else if (R > 0 && Q > 0)
    add(QStringLiteral("-aspect"), FloatToDotStr(double(R) / Q));
  aspectDone = true;
}

void Builder::dvdTarget() {
  FR.clear();
  if (ACD == QLatin1String("mp2")) ACD = QStringLiteral("ac3");
  const QString T = s.normIndex == 1 ? QStringLiteral("pal-dvd") : QStringLiteral("ntsc-dvd");
  SZ.clear();
  ASP.clear();
  ACD.clear();
  VC.clear();
  add(QStringLiteral("-target"), T);
  if (!t.s_AspectRatio.isEmpty())
    add(QStringLiteral("-aspect"), t.s_AspectRatio);
  else if (R > 0 && Q > 0)
    add(QStringLiteral("-aspect"), FloatToDotStr(double(R) / Q));
  aspectDone = true;
}

void Builder::containerRules() {
  const QString copy = QStringLiteral("copy");
  auto setUnlessCopy = [&](QString &field, const QString &value) {
    if (field != copy) field = value;
  };
  auto flashRate = [&] {
    if (AR != QLatin1String("11025") && AR != QLatin1String("22050") && AR != QLatin1String("44100"))
      AR = QStringLiteral("44100");
  };
  const QString aac = GetAACEncoderName();
  if (X == QLatin1String(".flv") || X == QLatin1String(".swf")) {
    flashRate();
  } else if (X == QLatin1String(".f4v")) {
    add(QStringLiteral("-f"), QStringLiteral("f4v"));
    flashRate();
  } else if (X == QLatin1String(".trp")) {
    add(QStringLiteral("-f"), QStringLiteral("mpegts"));
  } else if (X == QLatin1String(".ogg")) {
    setUnlessCopy(ACD, QStringLiteral("libvorbis"));
    setUnlessCopy(VC, QStringLiteral("libtheora"));
  } else if (X == QLatin1String(".psp")) {
    add(QStringLiteral("-f"), QStringLiteral("psp"));
    setUnlessCopy(VC, QStringLiteral("mpeg4"));
    setUnlessCopy(ACD, aac);
    SZ = QStringLiteral("320x240");
    M = 320;
    N = 240;
    AR = QStringLiteral("24000");
    FR = QStringLiteral("15000/1001");
    X = QStringLiteral("_psp.mp4");
  } else if (X == QLatin1String(".ipod")) {
    setUnlessCopy(VC, QStringLiteral("mpeg4"));
    setUnlessCopy(ACD, aac);
    SZ = QStringLiteral("320x240");
    M = 320;
    N = 240;
    if (FR.isEmpty()) FR = QStringLiteral("15000/1001");
    X = QStringLiteral("_ipod.mp4");
  } else if (X == QLatin1String(".mp4")) {
    if (ACD.isEmpty() || ACD == QLatin1String("aac")) ACD = aac;
    if (VC.isEmpty()) VC = QStringLiteral("libx264");
  } else if (X == QLatin1String(".m4v")) {
    setUnlessCopy(ACD, aac);
  } else if (X == QLatin1String(".avi")) {
    if (ACD.isEmpty()) ACD = QStringLiteral("mp3");
  } else if (X == QLatin1String(".mov")) {
    if (s.audioEncoderFirstItem) setUnlessCopy(ACD, aac);
  } else if (X == QLatin1String(".rm10")) {
    setUnlessCopy(VC, QStringLiteral("rv10"));
    X = QStringLiteral("_rv10.rm");
  } else if (X == QLatin1String(".rm")) {
    setUnlessCopy(VC, QStringLiteral("rv20"));
    X = QStringLiteral("_rv20.rm");
  } else if (X == QLatin1String(".webm")) {
    add(QStringLiteral("-f"), QStringLiteral("webm"));
    setUnlessCopy(VC, QStringLiteral("libvpx"));
    setUnlessCopy(ACD, QStringLiteral("libvorbis"));
  } else if (X == QLatin1String(".ogv")) {
    setUnlessCopy(VC, QStringLiteral("theora"));
    setUnlessCopy(ACD, QStringLiteral("libvorbis"));
  } else if (X == QLatin1String(".wmv")) {
    setUnlessCopy(VC, QStringLiteral("wmv2"));
    setUnlessCopy(ACD, QStringLiteral("wmav2"));
  } else if (X == QLatin1String(".mkv")) {
    if (VC != copy && VC != QLatin1String("vp9") && VC != QLatin1String("h265"))
      VC = QStringLiteral("libx264");
  } else if (X == QLatin1String(".wma")) {
    add(QStringLiteral("-vn"));
    setUnlessCopy(ACD, QStringLiteral("wmav2"));
  } else if (X == QLatin1String(".3gp") || X == QLatin1String(".3g2")) {
    AC = QStringLiteral("1");
    AR = QStringLiteral("8000");
    add(QStringLiteral("-b:a"), QStringLiteral("12.2k"));
  } else if (X == QLatin1String(".dv")) {
  } else if (X.size() > 1 && QStringLiteral(".vcd.svcd").contains(X)) {
    discTarget();
  } else if (X == QLatin1String(".vob")) {
    dvdTarget();
  }
}

QString Builder::outputFileName() {
  QString folder, name;
  if (t.Merge) {
    name = QStringLiteral("Merge_Temp") + num(int64_t(t.Merge_index) + 1) + QLatin1Char('-') +
           num(s.mergePartNumber);
    folder = s.dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    folder += QStringLiteral("MergeVideo/");
  } else {
    name = QFileInfo(t.OUTPUT).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
      name = QStringLiteral("output");
    if (ring) X = QStringLiteral(".m4r") + X;
    folder = s.outputFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  }
  return UniqueOutputName(folder, name, X, reserved);
}

OptionBuild Builder::run() {
  // 1-3: custom size and frame rate, source values for -1.
  if (s.customSize) {
    bool ok = false;
    int w = s.customWidth.trimmed().toInt(&ok);
    if (!ok) w = t.S_WIDTH;
    int h = s.customHeight.trimmed().toInt(&ok);
    if (!ok) h = t.S_HEIGHT;
    if (w % 2 != 0) ++w;
    if (h % 2 != 0) ++h;
    t.Width = w;
    t.Height = h;
  }
  if (s.customFrameRate) t.Frame_Rate = ReadNumber(s.customFps, t.s_Frame_Rate);
  if (t.Width == -1) t.Width = t.S_WIDTH;
  if (t.Height == -1) t.Height = t.S_HEIGHT;
  // 4: names in upper case; a name the linked FFmpeg cannot use counts as none.
  if (t.VideoEncoder != kSmartFit) t.VideoEncoder = t.VideoEncoder.toUpper();
  if (t.AudioEncoder != kSmartFit) t.AudioEncoder = t.AudioEncoder.toUpper();
  if (!isPlaceholder(t.VideoEncoder) && !IsUsableEncoderName(t.VideoEncoder.toLower(), true))
    t.VideoEncoder.clear();
  if (!isPlaceholder(t.AudioEncoder) && !IsUsableEncoderName(t.AudioEncoder.toLower(), false))
    t.AudioEncoder.clear();
  out.fields.Width = t.Width;
  out.fields.Height = t.Height;

  // 5: extension, reference size, the extension's default encoders.
  X = t.EXT.toLower();
  ring = X == QLatin1String(".m4r");
  if (X == QLatin1String(".m4b")) X = QStringLiteral(".m4b.m4a");
  if (ring) X = QStringLiteral(".m4a");
  if (hasSourceVideo(t)) {
    R = t.S_WIDTH;
    Q = t.S_HEIGHT;
  }
  DV = FindOutputCodecName(X, ftVideo);
  DA = FindOutputCodecName(X, ftAudio);

  // 6: channels.
  QString G = t.AudioEncoder;
  if (isPlaceholder(G) && X != QLatin1String(".mpg")) G = DA;
  G = G.toLower();
  if (G.contains(QLatin1String("ac3"))) G = QStringLiteral("ac3");
  if (G.contains(QLatin1String("aac"))) G = QStringLiteral("aac");
  if (G.contains(QLatin1String("dts"))) G = QStringLiteral("dts");
  const bool surround = G == QLatin1String("ac3") || G == QLatin1String("aac") || G == QLatin1String("dts");
  const QString many = surround ? QStringLiteral("6") : QStringLiteral("2");
  if (t.Channels < 1) {
    if (t.s_Channels > 2)
      AC = many;
    else if (t.s_Channels == 1 || t.s_Channels == 2)
      AC = num(t.s_Channels);
  } else if (t.Channels <= 2) {
    AC = num(t.Channels);
  } else {
    AC = many;
  }
  if (AC == QLatin1String("6")) ACD = G;

  // 7-11: sample rate, size, frame rate, aspect.
  if (t.Sample_Rate > 0)
    AR = num(t.Sample_Rate);
  else
    AR = t.s_Sample_Rate < 44100 ? QStringLiteral("44100") : num(t.s_Sample_Rate);
  const bool sized = int64_t(t.Width) + t.Height > 0;
  if (t.Width > 0 && t.Height > 0) {
    SZ = num(t.Width) + QLatin1Char('x') + num(t.Height);
    M = t.Width;
    N = t.Height;
  }
  if (sized) {
    if (t.Frame_Rate > 0)
      FR = FloatToDotStr(t.Frame_Rate);
    else if (t.s_Frame_Rate >= 12 && t.s_Frame_Rate < 30)
      FR = FloatToDotStr(std::trunc(t.s_Frame_Rate * 100) / 100);
    else
      FR = QStringLiteral("23.976");
  }
  if (X == QLatin1String(".mpg")) {
    const double f = t.Frame_Rate != -1 ? t.Frame_Rate : t.s_Frame_Rate;
    FR = f > 29.97 ? QStringLiteral("29.97") : f < 23.97 ? QStringLiteral("23.97") : FloatToDotStr(f);
  } else if (X == QLatin1String(".vcd")) {
    FR.clear();
  }
  if (!t.AspectRatio.isEmpty() && t.AspectRatio != QStringLiteral("オート"))
    ASP = t.AspectRatio;
  else if (hasSourceVideo(t))
    ASP = t.s_AspectRatio;
  if (!ASP.isEmpty() && !(aspectValue(ASP, 0) > 0)) ASP.clear();

  // 12-13: bitrates.
  if (sized) videoBitrate();
  if (t.AudioEncoder.compare(QLatin1String("DTS"), Qt::CaseInsensitive) == 0) {
    if (t.Audio_Bitrate < 384000) t.Audio_Bitrate = 384000;
    add(QStringLiteral("-b:a"), num(t.Audio_Bitrate / 1000) + QLatin1Char('k'));
  } else if (t.Audio_Bitrate != -1 && t.Audio_Bitrate / 1000 > 0) {
    add(QStringLiteral("-b:a"), num(t.Audio_Bitrate / 1000) + QLatin1Char('k'));
  }

  // 14-16: encoder names, effect, stream copy.
  if (isPlaceholder(t.VideoEncoder)) t.VideoEncoder.clear();
  if (isPlaceholder(t.AudioEncoder)) t.AudioEncoder.clear();
  t.VideoEncoder = t.VideoEncoder.toLower();
  t.AudioEncoder = t.AudioEncoder.toLower();
  if (!t.VideoEncoder.isEmpty()) VC = DV = t.VideoEncoder;
  t.Effect = effectOn(t);
  if (copyRule(t, t.Width, t.Height, X, DV, t.VideoEncoder.isEmpty(), s)) VC = QStringLiteral("copy");

  // 17-19: audio encoder, pass-through.
  if (!t.AudioEncoder.isEmpty())
    ACD = DA = t.AudioEncoder;
  else if (X == QLatin1String(".mkv"))
    ACD = DA = QStringLiteral("ac3");
  if (!t.Clip && t.S_EXT != QLatin1String("TREC") && !t.Merge && t.Audio_Volume == -1 &&
      (t.Audio_Bitrate == -1 || t.Audio_Bitrate == t.s_Audio_Bitrate) &&
      (t.Channels == -1 || t.Channels == t.s_Channels) &&
      (t.Sample_Rate == -1 || t.Sample_Rate == t.s_Sample_Rate)) {
    const QString c = t.s_AudioEncoder.section(u'(', 0, 0).trimmed();
    if (c == QLatin1String("ac3") && ACD.isEmpty() && X == QLatin1String(".mp4")) DA = QStringLiteral("ac3");
    if (!c.isEmpty() && !DA.isEmpty() &&
        (c == DA || FindOutputCodecName(QStringLiteral("aaa.") + c, ftAudio) == DA))
      ACD.clear();
    if (QLatin1Char('.') + t.S_EXT.toLower() == X && t.AudioEncoder.isEmpty()) ACD.clear();
  }
  if (AC == QLatin1String("6") && ACD != QLatin1String("ac3") && ACD != QLatin1String("aac") &&
      ACD != QLatin1String("dts"))
    AC = QStringLiteral("2");

  // 20: volume.
  if (t.Audio_Volume < 0) t.Audio_Volume = -1;
  if (t.Audio_Volume > 200) t.Audio_Volume = 200;
  if (ACD != QLatin1String("copy") && t.Audio_Volume != -1 && t.Audio_Volume != 100)
    add(QStringLiteral("-af"),
        QStringLiteral("volume=") + num(roundEven((t.Audio_Volume - 100) / 2.5L)) + QStringLiteral("dB"));
  if (t.Audio_Volume == 0 || s.audioMuted) add(QStringLiteral("-an"));

  // 21-23: container rules, stream parameters, audio encoder.
  containerRules();
  auto meaningful = [](const QString &v) {
    return !v.isEmpty() && v != QLatin1String("0") && v != QLatin1String("-1");
  };
  if (meaningful(AC)) add(QStringLiteral("-ac"), AC);
  if (meaningful(AR)) add(QStringLiteral("-ar"), AR);
  if (meaningful(FR)) add(QStringLiteral("-r"), FR);
  if (AC == QLatin1String("6") && ACD != QLatin1String("copy") && ACD != QLatin1String("aac"))
    ACD = QStringLiteral("ac3");
  if (ACD == QLatin1String("dts")) {
    ACD = QStringLiteral("dca");
    add(QStringLiteral("-astrict"), QStringLiteral("experimental"));
  }
  if (ACD == QLatin1String("mp3")) ACD = QStringLiteral("libmp3lame");
  if (!ACD.isEmpty()) add(QStringLiteral("-c:a"), ACD);
  if (ACD == QLatin1String("aac")) add(QStringLiteral("-astrict"), QStringLiteral("experimental"));

  // 24-28: video encoder.
  if (VC != QLatin1String("divx")) VC = videoAlias(VC);
  if ((t.Width > 1920 || t.Height > 1080) && VC == QLatin1String("libx264") && t.Merge)
    VC = QStringLiteral("mpeg4");
  if (s.gpu) {
    if (VC == QLatin1String("libx265")) {
      if (s.hasHEVCNVENC)
        VC = QStringLiteral("hevc_nvenc");
      else if (s.hasHEVCQSV)
        VC = QStringLiteral("hevc_qsv");
    } else if (VC == QLatin1String("libx264")) {
      if (s.hasH264NVENC)
        VC = QStringLiteral("h264_nvenc");
      else if (s.hasH264QSV)
        VC = QStringLiteral("h264_qsv");
    }
  }
  if (VC == QLatin1String("divx")) {
    VC.clear();
    opts << QStringLiteral("-c:v") << QStringLiteral("mpeg4") << QStringLiteral("-tag:v")
         << QStringLiteral("DIVX") << QStringLiteral("-vstrict") << QStringLiteral("unofficial");
    if (FR.isEmpty()) add(QStringLiteral("-r"), QStringLiteral("15000/1001"));
  }
  // The QSV settings go only with the encoder whose flag says it works.
  if (s.gpu && VC == QLatin1String("h264_qsv")) {
    add(QStringLiteral("-c:v"), QStringLiteral("h264_qsv"));
    add(QStringLiteral("-look_ahead"), QStringLiteral("0"));
    add(QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"));
  } else if (!VC.isEmpty()) {
    add(QStringLiteral("-c:v"), VC);
  }

  // 29: the norm in the name.
  if (X.size() > 1 && QStringLiteral(".vcd.svcd").contains(X)) {
    QString norm;
    for (const QChar c : s.normText.toLower())
      if (c.isLetterOrNumber()) norm += c;
    X = QLatin1Char('_') + norm + QLatin1Char('_') + X.mid(1) + QStringLiteral(".mpg");
  } else if (X.size() > 1 && QStringLiteral(".dvd").contains(X) && X != QLatin1String(".dv")) {
    QString norm;
    for (const QChar c : s.normText.toLower())
      if (c.isLetterOrNumber()) norm += c;
    X = QLatin1Char('_') + norm + QLatin1Char('_') + X.mid(1) + QStringLiteral(".vob");
  }

  // 30-31: crop and the source's rotation.
  const QString crop = t.Crop ? GetCropFilter(t) : QString();
  if (!crop.isEmpty()) {
    addFilter(crop);
    const double A0 = Q > 0 ? double(R) / Q : 0;
    R = floorEven(int64_t(t.right) - t.left);
    Q = floorEven(int64_t(t.bottom) - t.top);
    M = R;
    N = Q;
    if (exchangesSides(t)) exchangeSides(false);
    double D = ReadNumber(t.s_AspectRatio, 0);
    if (D == 0 && Q > 0) D = double(R) / Q;
    if (A0 > 0 && D > 0) {
      const int64_t m = floorEven(roundEven(M * (D - A0) + M));
      if (m >= 2) M = m;
    }
    SZ = num(M) + QLatin1Char('x') + num(N);
    if (N > 0) ASP = FloatToDotStr(double(M) / N);
  }
  if (exchangesSides(t)) exchangeSides(true);

  // 32-36: aspect and size.
  if (!aspectDone && N > 0 && M > 0 && ASP.isEmpty()) ASP = FloatToDotStr(double(M) / N);
  static const QStringList keepHeight = {QStringLiteral(".3gp"),          QStringLiteral(".dv"),
                                         QStringLiteral(".mpg"),          QStringLiteral(".vob"),
                                         QStringLiteral("_ntsc_dvd.vob"), QStringLiteral("_pal_dvd.vob")};
  if ((M != R || N != Q || VC == QLatin1String("libxvid")) && !keepHeight.contains(X)) {
    if (!ASP.isEmpty()) {
      if (ASP.contains(u':')) ASP = FloatToDotStr(aspectValue(ASP, 0));
      const double a = ReadNumber(ASP, 1.77777);
      if (a > 0) {
        N = floorEven(roundEven(M / a));
        if (M > 0 && N < 2) N = 2;
      }
    }
    SZ = num(M) + QLatin1Char('x') + num(N);
  }
  if (int64_t(t.Width) + t.Height == 0) add(QStringLiteral("-vn"));
  if (!ASP.isEmpty() && !aspectDone) add(QStringLiteral("-aspect"), ASP);
  if (!SZ.isEmpty() && VC != QLatin1String("copy")) add(QStringLiteral("-s"), SZ);

  // 37-38: output file, duration.
  out.output.FileName = outputFileName();
  out.mergePart = t.Merge;
  if (ring) {
    add(QStringLiteral("-t"), QStringLiteral("40"));
  } else if (t.Clip && t.EndTime > t.StartTime) {
    add(QStringLiteral("-t"), FloatToDotStr(double(t.EndTime - t.StartTime) / 1000000));
  }

  // 39-41: subtitles, stream maps, flips.
  if (t.Subtitle_index == 0)
    add(QStringLiteral("-sn"));
  else if (X == QLatin1String(".mkv"))
    add(QStringLiteral("-c:s"), QStringLiteral("copy"));
  const QString S = t.Subtitle_index >= 0 && t.Subtitle_index < t.Subtitle_list.size()
                        ? t.Subtitle_list[t.Subtitle_index]
                        : QString();
  if (t.VideoStreamCount > 0) {
    if (!S.isEmpty() && S != QStringLiteral("なし") && !S.startsWith(u'*') &&
        S.contains(QLatin1String("dvb_"))) {
      FL.clear();
      add(QStringLiteral("-filter_complex"), QStringLiteral("[0:v][0:%1]overlay[v]").arg(trackNumber(S)));
      add(QStringLiteral("-map"), QStringLiteral("[v]"));
    } else if (t.FirstVideoStream >= 0) {
      add(QStringLiteral("-map"), QStringLiteral("0:") + num(t.FirstVideoStream));
    }
    const QString A =
        t.Audio_index >= 0 && t.Audio_index < t.Audio_list.size() ? t.Audio_list[t.Audio_index] : QString();
    if (!A.isEmpty() && A != QStringLiteral("なし") && A != QLatin1String("Default"))
      add(QStringLiteral("-map"), QStringLiteral("0:") + num(trackNumber(A)));
  }
  if (t.hflip) addFilter(QStringLiteral("hflip"));
  if (t.vflip) addFilter(QStringLiteral("vflip"));
  if (!FL.isEmpty()) add(QStringLiteral("-vf"), FL);

  // 42: threads.
  const int k = std::max(0, s.threadIndex);
  if (t.Width > 1920 || t.Height > 1080) {
    add(QStringLiteral("-threads"), QStringLiteral("1"));
    out.previewOff = true;
  } else if (M > 1920 && N > 1080) {
    add(QStringLiteral("-threads"), QStringLiteral("1"));
  } else if ((VC == QLatin1String("libx264") || VC == QLatin1String("libx265") ||
              VC == QLatin1String("libvpx-vp9")) &&
             k > 0) {
    add(QStringLiteral("-threads"), num(k + 1));
    out.threads += k + 1;
  }
  if ((X == QLatin1String(".mkv") || X == QLatin1String(".mov") || X == QLatin1String(".m4v")) &&
      VC != QLatin1String("mpeg4"))
    out.threads += k + 1;

  // 43: hooks and the subtitle burn-in.
  if (sized) {
    out.output.VideoInputHook = hookOn(t);
    if (t.Subtitle_index > 0 && !S.contains(QLatin1String("dvb_"))) {
      out.output.BurnSubtitles = true;
      out.output.VideoInputHook = true;
    }
  }

  // 44: final pieces.
  out.writeBack = true;
  out.fields.Frame_Rate = t.Frame_Rate;
  out.fields.VideoEncoder = t.VideoEncoder;
  out.fields.AudioEncoder = t.AudioEncoder;
  out.fields.Audio_Bitrate = t.Audio_Bitrate;
  out.fields.Audio_Volume = t.Audio_Volume;
  out.fields.Effect = t.Effect;
  if (opts.isEmpty()) return out;
  if (VC == QLatin1String("libx264")) add(QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"));
  if (hasPair(QStringLiteral("-c:v"), QStringLiteral("copy"))) out.previewOff = true;
  if (s.deinterlace) add(QStringLiteral("-deinterlace"));
  add(QStringLiteral("-map_metadata"), QStringLiteral("0:g"));
  if ((X == QLatin1String(".mpg") || X == QLatin1String(".vob")) &&
      !hasPair(QStringLiteral("-f"), QStringLiteral("dvd")))
    add(QStringLiteral("-f"), QStringLiteral("dvd"));
  out.output.Options = opts;
  out.built = true;
  return out;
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
      media::defaultEncoderFor(name, kind == ftVideo ? media::StreamKind::Video : media::StreamKind::Audio);
  using R = media::DefaultEncoder::Result;
  if (enc.result == R::NoMuxer) return fail(QStringLiteral("Unable to find a suitable output format for ") + ext);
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
  return media::hasEncoderNamed(QStringLiteral("libfaac")) ? QStringLiteral("libfaac") : QStringLiteral("aac");
}

bool IsUsableEncoderName(const QString &name, bool video) {
  if (!isPlainName(name)) return false;
  const QString lower = name.toLower();
  if (lower == QLatin1String("copy")) return true;
  const QString mapped = video ? videoAlias(lower) : audioAlias(lower);
  return media::hasEncoder(mapped, video ? media::StreamKind::Video : media::StreamKind::Audio);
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
  static const QStringList audioOnly = {QStringLiteral("aac"),  QStringLiteral("ac3"), QStringLiteral("mp2"),
                                        QStringLiteral("mp3"),  QStringLiteral("wav"), QStringLiteral("wma"),
                                        QStringLiteral("mka"),  QStringLiteral("au"),  QStringLiteral("aiff"),
                                        QStringLiteral("flac"), QStringLiteral("dts"), QStringLiteral("m4b"),
                                        QStringLiteral("m4r")};
  if (audioOnly.contains(QFileInfo(task.S_file).suffix().toLower())) in.Options << QStringLiteral("-vn");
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
  if (task.VideoEncoder != kSmartFit) task.VideoEncoder = task.VideoEncoder.toUpper();
  const QString X = extension.toLower();
  QString DV = FindOutputCodecName(X, ftVideo);
  const QString ve = task.VideoEncoder.toLower();
  if (!isPlaceholder(task.VideoEncoder)) DV = ve;
  const int w = task.Width == -1 ? task.S_WIDTH : task.Width;
  const int h = task.Height == -1 ? task.S_HEIGHT : task.Height;
  const bool noEncoder = task.VideoEncoder.isEmpty() || task.VideoEncoder == kSmartFit;
  return copyRule(task, w, h, X, DV, noEncoder, settings);
}

QString UniqueOutputName(const QString &folder, const QString &name, const QString &ext,
                         const QSet<QString> &reserved) {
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

QString JoinOptionTokens(const QStringList &tokens) {
  QStringList parts;
  for (QString token : tokens) {
    token.remove(u'"'); // cannot be written in option text; the builder never emits one
    if (token.isEmpty() || token.contains(u' ') || token.contains(u'\t'))
      parts << QLatin1Char('"') + token + QLatin1Char('"');
    else
      parts << token;
  }
  return parts.join(u' ');
}
