/*
 * Reads the settings dialog's texts into typed choices, writes a profile or those choices into the
 * task list, and refreshes the size estimates. Text that cannot be read gives a
 * default-constructed choice or a fallback number instead of an error. `ProfilePass` and
 * `DialogPass` walk the list the same way: null and `isDown` entries are skipped, and a merge
 * group's members are written and estimated before the group, because `MergeGroupTotals` adds up
 * the members' `Size_t` texts. Both return a `PassResult` for the dialog, in which later tasks
 * overwrite what earlier ones left.
 */
#include "core/SettingsPasses.h"

#include "core/ChoiceTexts.h"

#include <QLocale>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Upper bound for a typed custom rate in `DialogPass`: 240 becomes 160.
constexpr double kMaxCustomFps = 160;

// Nearest integer, halves to the even neighbour.
long double roundEven(long double v) { return std::isfinite(v) ? std::nearbyint(v) : 0; }

// The text before the first blank (the whole text when there is none).
QString beforeBlank(const QString &text) {
  // "128 kbps" gives "128".
  const qsizetype blank = text.indexOf(QLatin1Char(' '));
  return blank < 0 ? text : text.left(blank);
}

// The text up to the first character that is neither a digit nor ".".
QString cut(const QString &text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // `isDigit` also accepts digits of other scripts, so the range check limits it to ASCII.
    // "29.97 fps" is cut to "29.97".
    if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.')) return text.left(i);
  }
  return text;
}

std::optional<int64_t> readInteger(const QString &text) {
  bool ok = false;
  // The whole text must be a number: "128 kbps" and "12.5" both fail, which is why callers cut the
  // unit off first.
  const qlonglong v = text.trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return int64_t(v);
}

std::optional<double> readDecimal(const QString &text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok); // always "." as the decimal point
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// A whole number within int range.
std::optional<int> readInt(const QString &text) {
  const auto v = readInteger(text);
  if (v && *v >= INT_MIN && *v <= INT_MAX) return int(*v);
  return std::nullopt;
}

// The whole trimmed text has to match, unlike the size reader, which looks for the words anywhere
// in its text.
bool isSmartFit(const QString &text) { return text.trimmed() == SmartFitText; }

QString localNumber(long double v, int decimals) {
  QLocale locale;
  // `SizeTextToMB` reads these texts back and takes a single comma for a decimal point, so a
  // grouped "1,000 MB" would count as 1 MB.
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(double(v), 'f', decimals);
}

// The values every task and every merge member takes from the dialog.
void applyCommonValues(TDVDItem &task, const SettingsDialogValues &values) {
  values.videoBitrate.writeInto(task.Video_Bitrate);
  values.audioBitrate.writeInto(task.Audio_Bitrate);
  task.VideoEncoder = values.videoEncoder;
  task.AudioEncoder = values.audioEncoder;
  task.AspectRatio = values.aspectRatio;
  // Without a chosen norm the task keeps its own.
  if (values.norm) task.Norm = *values.norm;
  values.sampleRate.writeInto(task.Sample_Rate);
  values.channels.writeInto(task.Channels);
  // Slider positions 0 to 20 become 0 to 200 in steps of ten; a position of 25 is held at 200.
  task.Audio_Volume = std::clamp(values.volumePosition, 0, 20) * 10;
}

void writeProfileValues(TDVDItem &task, const TFormat &f, int p, bool withSize) {
  task.Index = p;
  task.PROFILE = f.Name;
  task.FourCC = f.FourCC;
  task.EXT = f.Format;
  // Without `withSize` the task's frame size stays as it was, which `ProfilePass` uses for merge
  // groups.
  if (withSize) {
    task.Width = f.Width;
    task.Height = f.Height;
  }
  task.Video_Bitrate = f.Video_Bitrate;
  task.Frame_Rate = f.Frame_Rate;
  task.Sample_Rate = f.Sample_Rate;
  task.Audio_Bitrate = f.Audio_Bitrate;
  task.Channels = f.Channels;
  task.Interpolation = f.Interpolation;
  task.ResizeStyle = f.ResizeStyle;
  task.Zoom = f.Zoom;
  task.AudioEncoder = f.AudioEncoder;
  task.VideoEncoder = f.VideoEncoder;
  task.Norm = f.Norm;
  task.Formate = f.Formate;
}

const QString kReady = QStringLiteral("Ready");

// The sides of a size choice that it sets.
void applySize(TDVDItem &task, const FrameSizeChoice &size) {
  // A side that was not read leaves the task's current value.
  if (size.width) task.Width = *size.width;
  if (size.height) task.Height = *size.height;
}

} // namespace

FrameSizeChoice FrameSizeChoiceFromText(const QString &text) {
  const QString t = text.trimmed();
  FrameSizeChoice choice;
  if (t.contains(SmartFitText) || t.contains(KeepOriginalText)) return FrameSizeChoice::source();
  const qsizetype star = t.indexOf(QLatin1Char('*'));
  if (star < 0) return choice;
  // The sides are read separately, so "1280*" sets the width alone and still counts as a size.
  choice.width = readInt(t.left(star));
  choice.height = readInt(t.mid(star + 1));
  if (choice.width || choice.height) choice.kind = FrameSizeChoice::Kind::Size;
  return choice;
}

BitrateChoice VideoBitrateChoiceFromText(const QString &text) {
  if (isSmartFit(text)) return BitrateChoice::source();
  const auto kbps = readInteger(beforeBlank(text.trimmed()));
  // The upper bound is checked before multiplying, so the product fits in 64 bits. "1500 kbps"
  // gives 1500000.
  if (kbps && *kbps >= 0 && *kbps <= INT_MAX) return BitrateChoice::of(*kbps * 1000);
  return {};
}

BitrateChoice AudioBitrateChoiceFromText(const QString &text) {
  if (isSmartFit(text)) return BitrateChoice::source();
  const auto kbps = readDecimal(beforeBlank(text.trimmed()));
  // Fractions are kept here, unlike for video: "127.5 kbps" gives 127500.
  if (kbps && *kbps >= 0 && *kbps <= INT_MAX) return BitrateChoice::of(int64_t(roundEven(*kbps * 1000)));
  return {};
}

FrameRateChoice FrameRateChoiceFromText(const QString &text) {
  if (isSmartFit(text)) return FrameRateChoice::source();
  // A text with two dots such as "1.2.3" passes `cut` whole, fails as a number and gives the
  // default choice.
  const auto fps = readDecimal(cut(text.trimmed()));
  if (fps && *fps >= 0) return FrameRateChoice::of(*fps);
  return {};
}

SampleRateChoice SampleRateChoiceFromText(const QString &text) {
  if (isSmartFit(text)) return SampleRateChoice::source();
  // `cut` keeps dots, so "44100 Hz" gives 44100 while "44.1 kHz" fails as an integer and gives the
  // default choice.
  const auto rate = readInteger(cut(text.trimmed()));
  if (rate && *rate >= 0) return SampleRateChoice::of(*rate);
  return {};
}

ChannelsChoice ChannelsChoiceFromText(const QString &text) {
  if (isSmartFit(text)) return ChannelsChoice::source();
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  const QChar first = t.at(0);
  if (!first.isDigit() || first.unicode() >= 128) return {};
  const int channels = first.unicode() - '0';
  // Just the first digit is used, and 5 or more means six channels: "5.1" gives 6, "2" gives 2.
  return ChannelsChoice::of(channels > 4 ? 6 : channels);
}

int CustomFrameSide(const QString &text, int source, int max) {
  const auto read = readInteger(text);
  // The 64-bit value lets an oversized entry reach the cap without overflow. Unreadable text, zero
  // and negatives fall back to the source side, which is then capped as well.
  int64_t side = read ? *read : 0;
  if (side < 1) side = source;
  if (side > max) side = max;
  return int(side);
}

double SizeTextToMB(const QString &text) {
  const QString t = text.trimmed();
  const qsizetype blank = t.indexOf(QLatin1Char(' '));
  // The blank separates number from unit and is required: "700MB" counts as 0.
  if (blank <= 0) return 0;
  QString number = t.left(blank);
  const QString unit = t.mid(blank + 1).trimmed();
  // Our own size texts carry the locale's decimal separator.
  const QString localPoint = QLocale().decimalPoint();
  // The separator is replaced only when it occurs once and no dot is present, since several would
  // be group marks.
  if (localPoint != QLatin1String(".") && number.count(localPoint) == 1 && !number.contains(QLatin1Char('.')))
    number.replace(localPoint, QStringLiteral("."));
  // A single comma is a decimal point in other locales too: "1,5 GB" gives 1536.
  if (number.count(QLatin1Char(',')) == 1 && !number.contains(QLatin1Char('.')))
    number.replace(QLatin1Char(','), QLatin1Char('.'));
  const auto v = readDecimal(number);
  if (!v) return 0;
  // "512 KB" gives 0.5. A unit that is neither KB nor GB is taken as megabytes.
  if (unit.compare(QLatin1String("KB"), Qt::CaseInsensitive) == 0) return *v / 1024;
  if (unit.compare(QLatin1String("GB"), Qt::CaseInsensitive) == 0) return *v * 1024;
  return *v;
}

CompressionState EstimateTask(TDVDItem &task, const EstimateContext &context, bool streamCopyRule) {
  // -1 stands for the source's own bitrate.
  const int64_t audio = task.Audio_Bitrate == -1 ? task.s_Audio_Bitrate : task.Audio_Bitrate;
  CompressionState state; // a fixed bitrate disables both controls
  int64_t video = task.Video_Bitrate;
  if (video == -1) {
    // The estimator takes a profile, so one is built from the task's current format, size and
    // encoder; these must be written to the task before this call.
    TFormat target;
    target.Format = task.EXT;
    target.Width = task.Width;
    target.Height = task.Height;
    target.VideoEncoder = task.VideoEncoder;
    const QString found = context.defaultVideoEncoder ? context.defaultVideoEncoder(task.EXT)
                                                      : DefaultVideoEncoderName(task.EXT);
    EstimateSwitches switches = context.switches;
    // Clamped on a local copy, so the caller's context keeps its percentage.
    if (switches.compress) switches.compressPercent = std::clamp(switches.compressPercent, 1, 100);
    video = EstimateVideoBitrate(task, target, switches, found, &state);
    // If compression alone takes the estimate to zero or below, 1 is used, so the result still
    // counts as a known bitrate. The second call passes no state, which leaves the controls as the
    // first call set them.
    if (switches.compress && video <= 0) {
      EstimateSwitches plain = switches;
      plain.compress = false;
      if (EstimateVideoBitrate(task, target, plain, found) > 0) video = 1;
    }
  }
  task.Size_t = EstimateOutputSize(task, audio, video);
  // Comes last because a copied stream keeps its source size, whatever the bitrates suggest.
  if (streamCopyRule && context.isCopy && context.isCopy(task)) task.Size_t = task.Size_s;
  return state;
}

QString MegabytesText(long double megabytes) {
  // 1536 gives 1.5 GB with the locale's decimal separator; 1000 stays "1000" in MB.
  return megabytes >= 1024 ? localNumber(roundEven(megabytes / 1024 * 10) / 10, 1) + QStringLiteral(" GB")
                           : localNumber(roundEven(megabytes), 0) + QStringLiteral(" MB");
}

void MergeGroupTotals(TDVDItem &group) {
  long double total = 0;
  // `minH` starts above normal frame heights so that the first member with a picture replaces it.
  int maxW = 0, maxH = 0, minH = 100000;
  for (const PDVDItem &member : group.MergeItem) {
    if (!member) continue;
    // Reads the text `EstimateTask` left in the member, so members must be estimated first.
    // Unreadable texts add 0.
    total += SizeTextToMB(member->Size_t);
    maxW = std::max(maxW, member->S_WIDTH);
    maxH = std::max(maxH, member->S_HEIGHT);
    // A member without a picture has height 0 and would otherwise pull the average down.
    if (member->S_HEIGHT > 0) minH = std::min(minH, member->S_HEIGHT);
  }

  if (total > 0)
    group.Size_t = MegabytesText(total);
  else
    group.Size_t = group.Size_s;

  // No member with a picture: there is no frame size to work out.
  if (maxH <= 0) return;
  // The height is the mean of the tallest and the lowest member, and the largest width is scaled
  // to match. Members of 1920 x 1080 and 1280 x 720 give a height of 900 and a width of 1920 * 900
  // / 1080 = 1600.
  const long double h = roundEven((static_cast<long double>(maxH) + minH) / 2);
  const long double w = roundEven(static_cast<long double>(maxW) * h / maxH);
  // Integer division drops an odd pixel: 853 becomes 852.
  group.Width = int(w) / 2 * 2;
  group.Height = int(h) / 2 * 2;
}

PassResult ProfilePass(TaskList &tasks, const std::vector<TFormat> &formats, int p, ProfilePassKind kind,
                       const EstimateContext &context) {
  PassResult result;
  // An index outside the list leaves the tasks untouched and returns an empty result.
  if (p < 0 || p >= int(formats.size())) return result;
  const TFormat &profile = formats[size_t(p)];
  const bool isDefault = kind == ProfilePassKind::Default;

  for (const PDVDItem &item : tasks) {
    if (!item || item->isDown) continue;
    TDVDItem &task = *item;
    if (task.Merge) {
      for (const PDVDItem &member : task.MergeItem) {
        if (!member) continue;
        writeProfileValues(*member, profile, p, true);
        if (isDefault) member->Audio_Volume = -1;
        // Members are estimated without the stream copy rule. The compression state is overwritten
        // on each round, so the last estimated task decides it.
        result.compression = EstimateTask(*member, context, false);
        member->State = kReady;
      }
      // Must run after the members' estimates and before the profile is written, as a profile with
      // a fixed size replaces the frame size worked out here.
      MergeGroupTotals(task);
      // A profile that follows the source size leaves the group the size of its totals.
      writeProfileValues(task, profile, p, profile.Width != -1);
    } else {
      writeProfileValues(task, profile, p, true);
    }
    if (isDefault) task.Audio_Volume = -1;
    // A group already has its size from the totals. The stream copy rule applies to single tasks
    // in the default pass alone.
    if (!task.Merge) result.compression = EstimateTask(task, context, isDefault);
    task.State = kReady;
  }
  return result;
}

PassResult DialogPass(TaskList &tasks, const SettingsDialogValues &values, const EstimateContext &context) {
  PassResult result;
  const FrameSizeChoice &size = values.videoSize;
  // Both fields must be filled; if one is blank, the size from the list is used.
  const bool customSize = values.customSize && !values.customWidth.trimmed().isEmpty() &&
                          !values.customHeight.trimmed().isEmpty();
  const bool customRate = values.customRate && !values.customFps.trimmed().isEmpty();

  for (const PDVDItem &item : tasks) {
    if (!item || item->isDown) continue;
    TDVDItem &task = *item;

    if (task.Merge) {
      for (const PDVDItem &member : task.MergeItem) {
        if (!member) continue;
        applySize(*member, size);
        applyCommonValues(*member, values);
        values.frameRate.writeInto(member->Frame_Rate);
        result.compression = EstimateTask(*member, context, false);
        member->State = kReady;
      }
      // Sets the group's size text and a first frame size, which the size choice below may
      // replace.
      MergeGroupTotals(task);
    }

    result.qualityPosition = QualityPositionFromSize(size);

    if (customSize) {
      const int w = CustomFrameSide(values.customWidth, task.S_WIDTH, kMaxCustomWidth);
      const int h = CustomFrameSide(values.customHeight, task.S_HEIGHT, kMaxCustomHeight);
      task.Width = w;
      task.Height = h;
      // Filled only when the typed text does not match the value used, so a typed "0" comes back
      // as the source width.
      if (QString::number(w) != values.customWidth.trimmed()) result.customWidth = QString::number(w);
      if (QString::number(h) != values.customHeight.trimmed()) result.customHeight = QString::number(h);
    } else {
      // A group keeps the frame size from `MergeGroupTotals`, while a single task goes back to its
      // own source size.
      if (!task.Merge && size.followsSource()) {
        task.Width = task.S_WIDTH;
        task.Height = task.S_HEIGHT;
      }
      applySize(task, size);
    }

    applyCommonValues(task, values);

    if (customRate) {
      const auto read = readDecimal(values.customFps);
      double fps = read ? *read : 0;
      // Unreadable, zero or negative input takes the source rate, or -1 when that is unknown too.
      // The cap below also limits a source rate taken this way.
      if (fps <= 0) fps = task.s_Frame_Rate > 0 ? task.s_Frame_Rate : -1.0;
      if (fps > kMaxCustomFps) fps = kMaxCustomFps;
      task.Frame_Rate = fps;
      // Only a changed value is written back ("30.0" stays as typed).
      if (!read || *read != fps) result.customFps = QString::number(fps);
    } else {
      // Without a custom rate, or with a blank field, the list's choice applies.
      values.frameRate.writeInto(task.Frame_Rate);
    }

    // Runs after size, bitrates and encoder are written, because the estimate reads them from the
    // task. For a group the state of its last estimated member stands.
    if (!task.Merge) result.compression = EstimateTask(task, context, true);
    task.State = kReady;
  }
  return result;
}

int QualityPositionFromSize(const FrameSizeChoice &size) {
  static const int sizes[][2] = {{720, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}};
  // The position is the table index plus one, so 1280 x 720 gives 2; 0 means no match.
  for (int i = 0; i < 4; ++i)
    if (size.isSize(sizes[i][0], sizes[i][1])) return i + 1;
  return 0;
}

int QualityPositionFromSizeText(const QString &sizeText) {
  return QualityPositionFromSize(FrameSizeChoiceFromText(sizeText));
}

int QualityPositionFromTaskSize(int width, int height) {
  int position = 0;
  if (width == 720 && height == 480) position = 1;
  if (width == 1280 && height == 720) position = 2;
  if (width == 1920 && height == 1080) position = 3;
  // The top position accepts a range where the others need an exact match, so a 4096 x 2160 task
  // gives 4 here although `QualityPositionFromSize` gives 0 for that size.
  if (width > 3000 && height > 2000) position = 4;
  return position;
}
