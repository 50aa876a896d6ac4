/*
 * Checks the step that turns a task and the settings into FFmpeg-style input and output options, a
 * file name and the values written back to the task. The fixture's build calls OptionTask and then
 * sends the resulting options through the media parsers, so most tests here also prove that the
 * text can be read again. Tests start from one typical task and change a few fields, which makes
 * the difference in the options the thing under test. The settings object is shared by the rows
 * inside a test, so a row must set what an earlier one changed. The last test runs the profiles of
 * the shipped catalogue through the same path.
 */
#include "core/OptionBuilder.h"

#include "core/FormatCatalog.h"
#include "core/NewTaskDefaults.h"
#include "media/OptionText.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A probed 1280 x 720 H.264/AAC clip at 25 fps with the MP4 profile that keeps everything.
TDVDItem typicalTask() {
  TDVDItem t;
  t.S_file = QStringLiteral("/media/clip.mov");
  t.S_EXT = QStringLiteral("MOV");
  t.OUTPUT = QStringLiteral("clip");
  t.S_WIDTH = 1280;
  t.S_HEIGHT = 720;
  t.s_Frame_Rate = 25;
  t.s_Video_Bitrate = 4000000;
  t.s_VideoEncoder = QStringLiteral("h264");
  t.s_AudioEncoder = QStringLiteral("aac");
  t.s_Sample_Rate = 48000;
  t.s_Audio_Bitrate = 128000;
  t.s_Channels = 2;
  t.s_AspectRatio = QStringLiteral("1.77778");
  t.VideoStreamCount = 1;
  t.AudioStreamCount = 1;
  t.FirstVideoStream = 0;
  // The number after the comma is the stream's index in the source; it becomes -map 0:1.
  t.Audio_list = {QStringLiteral("aac 2ch,1")};
  // The first entry means no subtitle and the last one is the menu entry for adding a file, so
  // real subtitles sit between them.
  t.Subtitle_list = {QStringLiteral("なし"), QStringLiteral("サブタイトルの追加")};
  // Times are in microseconds, so the clip lasts 10 seconds and the trim range covers it fully.
  t.FDuration = t.EndTime = 10000000;
  t.PROFILE = QStringLiteral("MP4");
  // OptionTask builds a task in this state; with Done it returns without building.
  t.State = QStringLiteral("Ready");
  t.EXT = QStringLiteral(".mp4");
  // From here on -1 means keep what the source has, or let the rules choose.
  t.Width = t.Height = -1;
  t.Video_Bitrate = t.Sample_Rate = t.Audio_Bitrate = -1;
  t.Frame_Rate = -1;
  t.Channels = -1;
  t.Audio_Volume = -1;
  t.VideoEncoder = QStringLiteral("h264");
  t.AudioEncoder = QStringLiteral("aac");
  return t;
}

OptionSettings settingsIn(const QString &folder) {
  OptionSettings s;
  s.outputFolder = folder;
  // The trailing slash is needed because the merge folder's name is appended directly to this
  // path.
  s.dataFolder = folder + QStringLiteral("/data/");
  return s;
}

// The value after the last occurrence of option `name`; null when absent.
QString valueOf(const QStringList &opts, const QString &name) {
  // Taking the last occurrence matches a parser in which a later option overrides an earlier one.
  // An absent option gives a null string, which compares equal to an empty one, so a check against
  // "" also passes when the option is missing. Tests that care about duplicates count the option
  // separately.
  const qsizetype i = opts.lastIndexOf(name);
  if (i < 0 || i + 1 >= opts.size()) return QString();
  return opts[i + 1];
}

bool hasSequence(const QStringList &opts, const QStringList &seq) {
  // The tokens must stand next to each other in this order. A sequence longer than the options
  // never enters the loop, because the sizes are signed and the condition is false at once.
  for (qsizetype i = 0; i + seq.size() <= opts.size(); ++i)
    if (opts.mid(i, seq.size()) == seq) return true;
  return false;
}

// The tokens are joined into one text and parsed again, so quoting is checked together with the
// options. The checks do not stop the test, which lets a table report more than one bad row.
void expectParses(const OptionBuild &b, const QString &what) {
  QString error;
  media::OutputOptions out;
  EXPECT_TRUE(media::parseOutputOptions(media::joinOptionTokens(b.output.Options), &out, &error))
      << qPrintable(what) << ": " << qPrintable(error) << " in " << qPrintable(b.output.Options.join(u' '));
  media::InputOptions in;
  EXPECT_TRUE(media::parseInputOptions(media::joinOptionTokens(b.input.Options), &in, &error))
      << qPrintable(what) << ": " << qPrintable(error);
}

class OptionBuilderTest : public ::testing::Test {
protected:
  // Members are initialised in the order they are declared, so the folder has to stand before the
  // settings that take its path.
  QTemporaryDir dir;
  OptionSettings s = settingsIn(dir.path());
  OptionBuild build(const TDVDItem &t, const QSet<QString> &reserved = {}) {
    // The task is passed as constant, so changes the builder makes to its values come back in the
    // result's fields and not in the task.
    const OptionBuild b = OptionTask(t, s, reserved);
    EXPECT_TRUE(b.built);
    expectParses(b, t.EXT);
    return b;
  }
};

} // namespace

TEST_F(OptionBuilderTest, TypicalTaskTokensInOrder) {
  const OptionBuild b = build(typicalTask());
  // The rate comes from 1280 * 720 / 288 = 3200 kbit/s, the sample rate, channels and frame rate
  // are the source's, and h264 has been resolved to libx264. The maps take the first video stream
  // and the number from the audio list.
  const QStringList expected = {
      "-b:v",    "3200k",   "-ac",      "2",        "-ar",           "48000", "-r",
      "25",      "-c:a",    "aac",      "-astrict", "experimental",  "-c:v",  "libx264",
      "-aspect", "1.77778", "-s",       "1280x720", "-sn",           "-map",  "0:0",
      "-map",    "0:1",     "-pix_fmt", "yuv420p",  "-map_metadata", "0:g"};
  // The whole list is compared, so an option that is added, dropped or moved anywhere in the
  // builder has to be changed here too.
  EXPECT_EQ(b.output.Options, expected);
  EXPECT_EQ(b.output.FileName, dir.path() + "/clip.mp4");
  EXPECT_EQ(b.input.FileName, "/media/clip.mov");
  EXPECT_TRUE(b.input.Options.isEmpty());
  EXPECT_FALSE(b.output.VideoInputHook);
  EXPECT_TRUE(b.writeBack);
  EXPECT_EQ(b.fields.Width, 1280);
  EXPECT_EQ(b.fields.Height, 720);
  // The written-back name is still the task's h264, although the options name libx264.
  EXPECT_EQ(b.fields.VideoEncoder, "h264");
}

TEST_F(OptionBuilderTest, VideoBitrateRules) {
  // Index 0 is the best quality, 1 the middle and 2 the lowest. The scale's direction depends on
  // the encoder: for H.264 and mpeg4 a small -qscale is better, theora runs the other way from 10
  // down to 0, and AV1 uses -crf instead.
  struct Row {
    const char *what;
    int64_t taskBitrate;
    bool vbr, best, switchDown;
    int percent, vbrIndex;
    int w, h;
    const char *encoder;
    const char *option, *value;
  } rows[] = {
      {"pixel rule", -1, false, false, false, 100, 0, -1, -1, "h264", "-b:v", "3200k"},
      {"compressed", -1, false, false, true, 50, 0, -1, -1, "h264", "-b:v", "1600k"},
      {"switch up keeps the rate", -1, false, false, false, 50, 0, -1, -1, "h264", "-b:v", "3200k"},
      {"fixed bitrate", 2500000, false, false, true, 50, 0, -1, -1, "h264", "-b:v", "2500k"},
      {"vbr middle", -1, true, false, false, 100, 1, -1, -1, "h264", "-qscale", "4"},
      {"vbr best", -1, true, false, false, 100, 0, -1, -1, "h264", "-qscale", "0.01"},
      {"vbr lowest mpeg4", -1, true, false, false, 100, 2, -1, -1, "mpeg4", "-qscale", "100"},
      {"vbr best theora", -1, true, false, false, 100, 0, -1, -1, "libtheora", "-qscale", "10"},
      {"vbr lowest theora", -1, true, false, false, 100, 2, -1, -1, "libtheora", "-qscale", "0"},
      {"vbr best av1", -1, true, false, false, 100, 0, -1, -1, "libsvtav1", "-crf", "10"},
      {"vbr lowest av1", -1, true, false, false, 100, 2, -1, -1, "libsvtav1", "-crf", "63"},
      {"lossless to 1080p", -1, false, true, false, 100, 0, 1920, 1080, "libx264", "-b:v", "9000k"},
      {"lossless mpeg4", -1, false, true, false, 100, 0, 1920, 1080, "mpeg4", "-b:v", "15000k"},
      {"other codec", -1, false, false, false, 100, 0, 1920, 1080, "mjpeg", "-b:v", "6912k"},
  };
  for (const Row &r : rows) {
    // The lossless rows start from the source's 4000 kbit/s: 2.25 times the pixels give 9000k for
    // libx264, and mpeg4 needs 288 / 172.8 times that, 15000k. For mjpeg the divisor for other
    // codecs applies: 2073600 / 300 = 6912k.
    TDVDItem t = typicalTask();
    t.Video_Bitrate = r.taskBitrate;
    t.Width = r.w;
    t.Height = r.h;
    t.VideoEncoder = r.encoder;
    // These settings outlive a row, so each is written again, or the VBR choice of one row would
    // carry over into the next.
    s.vbr = r.vbr;
    s.vbrIndex = r.vbrIndex;
    s.best = r.best;
    s.compressEnabled = true;
    s.compressDown = r.switchDown;
    s.compressPercent = r.percent;
    const OptionBuild b = build(t);
    EXPECT_EQ(valueOf(b.output.Options, r.option), r.value) << r.what;
    // A second copy of the option would go unnoticed in the line above, which reads just the last
    // one.
    EXPECT_EQ(b.output.Options.count(r.option), 1) << r.what;
  }
}

// Encoders get even frame sides, the source's own odd size too; a copied stream gets no size.
TEST_F(OptionBuilderTest, OddFrameSidesGrowToEven) {
  struct Row {
    const char *what;
    int sourceWidth, sourceHeight, width, height;
    const char *encoder, *sourceExt, *sourceCodec;
    const char *size;
  } rows[] = {
      {"odd source kept", 720, 405, -1, -1, "libx264", "MPG", "mpeg2video", "720x406"},
      {"odd source, odd width", 721, 405, -1, -1, "mpeg4", "MPG", "mpeg2video", "722x406"},
      {"even source", 720, 404, -1, -1, "libx264", "MPG", "mpeg2video", "720x404"},
      {"copied", 720, 405, -1, -1, "-1", "MP4", "h264", ""},
  };
  for (const Row &r : rows) {
    TDVDItem t = typicalTask();
    t.S_WIDTH = r.sourceWidth;
    t.S_HEIGHT = r.sourceHeight;
    // The typical aspect belongs to a 1280x720 picture and no longer describes the source once its
    // sides are replaced.
    t.s_AspectRatio.clear();
    t.Width = r.width;
    t.Height = r.height;
    t.VideoEncoder = r.encoder;
    t.S_EXT = r.sourceExt;
    t.s_VideoEncoder = r.sourceCodec;
    const OptionBuild b = build(t);
    // For the copied stream the expected text is empty, which the null string of a missing -s
    // equals.
    EXPECT_EQ(valueOf(b.output.Options, "-s"), QString::fromLatin1(r.size)) << r.what;
  }
}

TEST_F(OptionBuilderTest, FrameAndSampleRates) {
  // A source rate is kept when it suits the container and replaced otherwise: 60 becomes 23.976 in
  // .mp4 but 29.97 in .mpg, and 15 is raised to 23.97 there. A rate set in the task wins, so 50
  // stays 50. Audio follows the same idea: 22050 becomes 44100, and .flv turns 48000 into 44100.
  struct Row {
    const char *ext;
    double source, task;
    int64_t sourceRate, taskRate;
    const char *fr, *ar;
  } rows[] = {
      {".mp4", 60, -1, 22050, -1, "23.976", "44100"},      {".mp4", 25, -1, 48000, -1, "25", "48000"},
      {".mp4", 29.97, -1, 48000, 32000, "29.97", "32000"}, {".mp4", 23.976, 50, 48000, -1, "50", "48000"},
      {".mpg", 60, -1, 48000, -1, "29.97", "48000"},       {".mpg", 15, -1, 48000, -1, "23.97", "48000"},
      {".flv", 25, -1, 48000, -1, "25", "44100"},
  };
  for (const Row &r : rows) {
    TDVDItem t = typicalTask();
    t.EXT = r.ext;
    // With no encoder named, the container's own default is used, which lets one table cover .mp4,
    // .mpg and .flv.
    t.VideoEncoder.clear();
    t.s_Frame_Rate = r.source;
    t.Frame_Rate = r.task;
    t.s_Sample_Rate = r.sourceRate;
    t.Sample_Rate = r.taskRate;
    const OptionBuild b = build(t);
    EXPECT_EQ(valueOf(b.output.Options, "-r"), r.fr) << r.ext << " " << r.source;
    EXPECT_EQ(valueOf(b.output.Options, "-ar"), r.ar) << r.ext << " " << r.sourceRate;
  }
}

TEST_F(OptionBuilderTest, VolumeFilterAndMute) {
  // A percentage becomes decibels by (volume - 100) * 0.4: 150 gives 20, 55 gives -18 and 0 gives
  // -40. Volumes above 200 are cut to 200 and negative ones are stored as -1. Both -1 and 100 need
  // no filter, and 0 also switches the sound off with -an.
  struct Row {
    int volume;
    const char *filter; // null: none
    bool an;
    int stored;
  } rows[] = {{150, "volume=20dB", false, 150}, {0, "volume=-40dB", true, 0},
              {300, "volume=40dB", false, 200}, {-1, nullptr, false, -1},
              {100, nullptr, false, 100},       {-7, nullptr, false, -1},
              {55, "volume=-18dB", false, 55}};
  for (const Row &r : rows) {
    TDVDItem t = typicalTask();
    t.Audio_Volume = r.volume;
    const OptionBuild b = build(t);
    EXPECT_EQ(valueOf(b.output.Options, "-af"), r.filter ? QString(r.filter) : QString()) << r.volume;
    EXPECT_EQ(b.output.Options.contains("-an"), r.an) << r.volume;
    EXPECT_EQ(b.fields.Audio_Volume, r.stored) << r.volume;
  }
  // Muting in the settings gives -an although the task's own volume is unchanged.
  s.audioMuted = true;
  EXPECT_TRUE(build(typicalTask()).output.Options.contains("-an"));
}

TEST_F(OptionBuilderTest, DtsRaisesItsBitrate) {
  TDVDItem t = typicalTask();
  t.EXT = ".mkv";
  t.AudioEncoder = "dts";
  // The rate is below what the builder accepts for DTS, so it is raised to 384k and the raised
  // value is also written back. The name dts is replaced by dca, and the experimental flag stands
  // directly before the encoder.
  t.Audio_Bitrate = 192000;
  const OptionBuild b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-b:a"), "384k");
  EXPECT_EQ(valueOf(b.output.Options, "-c:a"), "dca");
  EXPECT_TRUE(hasSequence(b.output.Options, {"-astrict", "experimental", "-c:a", "dca"}));
  EXPECT_EQ(b.fields.Audio_Bitrate, 384000);
}

TEST_F(OptionBuilderTest, RingtoneName40SecondsBeforeMaps) {
  TDVDItem t = typicalTask();
  t.EXT = ".m4r";
  const OptionBuild b = build(t);
  // The name keeps .m4r and gets .m4a after it, so the written file ends in an extension that
  // belongs to an MP4 audio container.
  EXPECT_EQ(b.output.FileName, dir.path() + "/clip.m4r.m4a");
  EXPECT_TRUE(hasSequence(b.output.Options, {"-t", "40", "-sn", "-map", "0:0"}));

  // A trimmed ringtone keeps a trim range shorter than 40 seconds.
  const struct {
    bool clip;
    int64_t start, end; // seconds
    const char *length;
  } rows[] = {{true, 5, 15, "10"}, {true, 5, 100, "40"}, {true, 0, 40, "40"}, {false, 0, 10, "40"}};
  // The length is the smaller of the trim range and 40 seconds: 5 to 15 gives 10, while 5 to 100
  // would give 95 and is cut to 40. Without the trim flag the range is ignored, so 0 to 10 still
  // gives 40.
  for (const auto &r : rows) {
    // A duration of 200 seconds keeps the ranges of the table inside the clip.
    t.FDuration = 200000000;
    t.Clip = r.clip;
    t.StartTime = r.start * 1000000;
    t.EndTime = r.end * 1000000;
    const OptionBuild trimmed = build(t);
    EXPECT_TRUE(hasSequence(trimmed.output.Options, {"-t", r.length, "-sn"}))
        << r.start << ".." << r.end << ": " << qPrintable(trimmed.output.Options.join(u' '));
    // The trim and the ringtone limit both concern -t, and they must end up in a single option.
    EXPECT_EQ(trimmed.output.Options.count("-t"), 1);
  }
}

// Matroska keeps H.265 and VP9 by whichever encoder makes them; other video becomes H.264.
TEST_F(OptionBuilderTest, MatroskaKeepsH265AndVp9ByTheirFamily) {
  // Names are compared without regard to case, and short names lead to the encoder of their
  // family. The plain libvpx encoder makes VP8, not VP9, so it is replaced by libx264.
  const struct {
    const char *encoder, *written;
  } rows[] = {
      {"libx265", "libx265"}, {"libvpx-vp9", "libvpx-vp9"}, {"LIBX265", "libx265"}, {"h265", "libx265"},
      {"vp9", "libvpx-vp9"},  {"libx264", "libx264"},       {"mpeg4", "libx264"},   {"libvpx", "libx264"},
  };
  for (const auto &r : rows) {
    TDVDItem t = typicalTask();
    t.s_VideoEncoder = "mpeg4"; // a source the output cannot copy
    t.EXT = ".mkv";
    t.VideoEncoder = r.encoder;
    const OptionBuild b = build(t);
    EXPECT_EQ(valueOf(b.output.Options, "-c:v"), r.written) << r.encoder;
    expectParses(b, r.encoder);
  }
}

TEST_F(OptionBuilderTest, CustomSizeAndFrameRate) {
  s.customSize = true;
  s.customWidth = "1279";
  s.customHeight = "719";
  s.customFrameRate = true;
  // A decimal comma is accepted and written as a point, since the option needs one.
  s.customFps = "29,97";
  const OptionBuild b = build(typicalTask());
  EXPECT_EQ(valueOf(b.output.Options, "-s"), "1280x720");
  EXPECT_EQ(valueOf(b.output.Options, "-r"), "29.97");
  EXPECT_EQ(b.fields.Width, 1280);
  EXPECT_EQ(b.fields.Height, 720);
  EXPECT_DOUBLE_EQ(b.fields.Frame_Rate, 29.97);
  // An unreadable or empty side falls back to the source's side, so the same 1280x720 now arises
  // in another way than the rounding of 1279 and 719 above.
  s.customWidth = "abc";
  s.customHeight = "";
  EXPECT_EQ(valueOf(build(typicalTask()).output.Options, "-s"), "1280x720");
}

TEST_F(OptionBuilderTest, DialogSnapshotCustomSizeFollowsThePassRule) {
  struct Row {
    const char *width, *height, *size;
  };
  // The settings pass's rule for each side (source's side below 1 or unreadable, at most
  // 7680 x 4320); the builder then makes odd sides even.
  const Row rows[] = {{"1279", "719", "1280x720"},
                      {"abc", "", "1280x720"},
                      {"0", "-4", "1280x720"},
                      {" 640 ", "360", "640x360"},
                      {"9000", "5000", "7680x4320"},
                      {"2147483647", "2147483647", "7680x4320"},
                      {"99999999999999999999", "-2147483648", "1280x720"}};
  for (const Row &r : rows) {
    // Sizes pass through takeDialog here instead of being set in the settings directly, so the
    // limits are applied before the builder sees them. The largest int is cut to 7680 or 4320
    // first, and the twenty-digit number fits no int and counts as unreadable.
    SettingsDialogValues dialog;
    dialog.customSize = true;
    dialog.customWidth = r.width;
    dialog.customHeight = r.height;
    s.takeDialog(dialog);
    const OptionBuild b = build(typicalTask());
    EXPECT_EQ(valueOf(b.output.Options, "-s"), r.size) << r.width << " x " << r.height;
    // The value written back has to match the option, or the task would show another size than its
    // file has.
    EXPECT_EQ(QString::number(b.fields.Width) + "x" + QString::number(b.fields.Height), r.size);
  }
}

TEST_F(OptionBuilderTest, DialogSnapshotGivesTheDialogSettings) {
  SettingsDialogValues dialog;
  dialog.customRate = true;
  dialog.customFps = "29.97";
  dialog.vbr = true;
  // An index of -1 means that nothing is selected in the list. It is turned into 0, which is why
  // the options below carry the best quality, 0.01.
  dialog.vbrIndex = -1;
  dialog.best = true;
  dialog.deinterlace = true;
  dialog.norm = 1;
  dialog.normText = "PAL";
  dialog.audioEncoderFirstItem = true;
  s.takeDialog(dialog);
  EXPECT_FALSE(s.customSize);
  EXPECT_TRUE(s.customFrameRate);
  EXPECT_EQ(s.customFps, "29.97");
  EXPECT_TRUE(s.vbr);
  EXPECT_EQ(s.vbrIndex, 0); // no VBR item counts as the first
  EXPECT_TRUE(s.best);
  EXPECT_TRUE(s.deinterlace);
  EXPECT_EQ(s.normIndex, 1);
  EXPECT_EQ(s.normText, "PAL");
  EXPECT_TRUE(s.audioEncoderFirstItem);
  const OptionBuild b = build(typicalTask());
  EXPECT_TRUE(hasSequence(b.output.Options, {"-qscale", "0.01"}));
  EXPECT_EQ(valueOf(b.output.Options, "-r"), "29.97");
  EXPECT_TRUE(b.output.Options.contains("-deinterlace"));
  // The norm is optional in the dialog, and a missing one becomes index -1, distinct from 0, the
  // first norm.
  dialog.norm.reset();
  s.takeDialog(dialog);
  EXPECT_EQ(s.normIndex, -1);
}

TEST_F(OptionBuilderTest, HardwareEncodersFollowTheirFlags) {
  // The flags tell which hardware encoders exist. With both kinds present NVENC is preferred over
  // QSV, and with none the software encoder stays. The last column tells whether the pixel format
  // stands at its usual place directly before -map_metadata; for H.264 by QSV it follows the
  // encoder instead.
  struct Row {
    const char *what;
    const char *encoder;
    bool h264qsv, hevcqsv, h264nvenc, hevcnvenc;
    QStringList sequence;
    bool pixFmtLast;
  } rows[] = {
      {"no hardware keeps the software encoder",
       "h264",
       false,
       false,
       false,
       false,
       {"-c:v", "libx264"},
       true},
      {"qsv",
       "h264",
       true,
       false,
       false,
       false,
       {"-c:v", "h264_qsv", "-look_ahead", "0", "-pix_fmt", "yuv420p"},
       false},
      {"nvenc wins", "h264", true, false, true, false, {"-c:v", "h264_nvenc"}, false},
      {"hevc nvenc", "h265", false, true, false, true, {"-c:v", "hevc_nvenc"}, false},
      {"hevc qsv", "h265", false, true, false, false, {"-c:v", "hevc_qsv"}, false},
  };
  for (const Row &r : rows) {
    s.gpu = true;
    s.hasH264QSV = r.h264qsv;
    s.hasHEVCQSV = r.hevcqsv;
    s.hasH264NVENC = r.h264nvenc;
    s.hasHEVCNVENC = r.hevcnvenc;
    TDVDItem t = typicalTask();
    t.VideoEncoder = r.encoder;
    // The builder is called directly so that the parser's message can carry the row's name, as
    // most rows share one extension.
    const OptionBuild b = OptionTask(t, s, {});
    expectParses(b, r.what);
    EXPECT_TRUE(hasSequence(b.output.Options, r.sequence))
        << r.what << ": " << qPrintable(b.output.Options.join(' '));
    EXPECT_EQ(hasSequence(b.output.Options, {"-pix_fmt", "yuv420p", "-map_metadata"}), r.pixFmtLast)
        << r.what;
    EXPECT_EQ(b.output.Options.count("-c:v"), 1) << r.what;
  }
  // A present encoder is not enough: with the GPU setting off, libx264 is used in spite of the
  // NVENC flag.
  s.gpu = false;
  s.hasH264NVENC = true;
  EXPECT_EQ(valueOf(build(typicalTask()).output.Options, "-c:v"), "libx264");
}

TEST_F(OptionBuilderTest, DivxAndRateNormaliser) {
  TDVDItem t = typicalTask();
  t.EXT = ".avi";
  // DivX is written as mpeg4 with a DIVX tag, and the emptied audio encoder leaves the choice to
  // the .avi container, which gives libmp3lame.
  t.VideoEncoder = "divx";
  t.AudioEncoder.clear();
  OptionBuild b = build(t);
  EXPECT_TRUE(hasSequence(b.output.Options, {"-c:v", "mpeg4", "-tag:v", "DIVX", "-vstrict", "unofficial"}));
  EXPECT_EQ(valueOf(b.output.Options, "-c:a"), "libmp3lame");
  EXPECT_EQ(valueOf(b.output.Options, "-r"), "25");
  // Without a frame size there is no frame rate: the DivX rate follows, as written.
  t.Width = t.Height = 0;
  b = OptionTask(t, s, {});
  EXPECT_TRUE(hasSequence(b.output.Options, {"-vstrict", "unofficial", "-r", "15000/1001"}));
  // The aspect's ratio form passes the normaliser unchanged.
  t = typicalTask();
  // The aspect is written as a decimal number, and it changes the size too: the width of 640 is
  // kept and the height becomes 640 * 9 / 16 = 360 instead of 480.
  t.AspectRatio = "16:9";
  t.Width = 640;
  t.Height = 480;
  b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-aspect"), "1.77777777777778");
  EXPECT_EQ(valueOf(b.output.Options, "-s"), "640x360");
}

TEST_F(OptionBuilderTest, DiscTargetsAndPortableProfiles) {
  // The norm picks the target's prefix, its file name suffix and the fixed VCD height of 240 or
  // 288 lines. The portable sizes come from the width: 320 * 9 / 16 = 180.
  struct Row {
    const char *ext;
    int norm;
    const char *normText;
    QStringList present;
    const char *size; // null: no -s
    const char *file;
  } rows[] = {
      {".vcd", 0, "NTSC", {"-target", "ntsc-vcd"}, "352x240", "clip_ntsc_vcd.mpg"},
      {".vcd", 1, "PAL", {"-target", "pal-vcd"}, "352x288", "clip_pal_vcd.mpg"},
      {".svcd", 0, "NTSC", {"-target", "ntsc-svcd"}, "480x480", "clip_ntsc_svcd.mpg"},
      {".vob", 1, "PAL", {"-target", "pal-dvd"}, nullptr, "clip.vob"},
      // The portable sizes keep the source's aspect: the height follows the width.
      {".psp", 0, "NTSC", {"-f", "psp"}, "320x180", "clip_psp.mp4"},
      {".ipod", 0, "NTSC", {"-c:v", "mpeg4"}, "320x180", "clip_ipod.mp4"},
  };
  for (const Row &r : rows) {
    s.normIndex = r.norm;
    s.normText = r.normText;
    TDVDItem t = typicalTask();
    t.s_VideoEncoder = "vp8"; // never copied
    t.EXT = r.ext;
    t.VideoEncoder.clear();
    t.AudioEncoder.clear();
    const OptionBuild b = build(t);
    const QStringList &o = b.output.Options;
    EXPECT_TRUE(hasSequence(o, r.present)) << r.ext << ": " << qPrintable(o.join(' '));
    EXPECT_EQ(valueOf(o, "-s"), r.size ? QString(r.size) : QString()) << r.ext;
    EXPECT_EQ(b.output.FileName, dir.path() + "/" + r.file);
    // The ending vcd covers .svcd as well. For these targets FFmpeg's -target presets bring their
    // own codec and frame rate, so an explicit -r or -c:v would work against them. The aspect must
    // appear once with the source's value.
    if (QString(r.ext).endsWith("vcd") || QString(r.ext) == ".vob") {
      EXPECT_FALSE(o.contains("-r")) << r.ext;
      EXPECT_FALSE(o.contains("-c:v")) << r.ext;
      EXPECT_EQ(o.count("-aspect"), 1) << r.ext;
      EXPECT_EQ(valueOf(o, "-aspect"), "1.77778") << r.ext;
    }
    // Unlike the other two disc targets, VCD is also checked to carry no video bitrate of its own.
    if (QString(r.ext) == ".vcd") {
      EXPECT_FALSE(o.contains("-b:v"));
    }
    if (QString(r.ext) == ".vob") {
      EXPECT_EQ(valueOf(o, "-f"), "dvd");
    }
    if (QString(r.ext) == ".psp") {
      EXPECT_EQ(valueOf(o, "-ar"), "24000");
      // The rate has to stay a fraction: written as a decimal it would no longer be exactly
      // 15000/1001.
      EXPECT_EQ(valueOf(o, "-r"), "15000/1001");
      EXPECT_EQ(valueOf(o, "-c:v"), "mpeg4");
      EXPECT_EQ(valueOf(o, "-c:a"), GetAACEncoderName());
    }
  }
}

TEST_F(OptionBuilderTest, AudioProfiles) {
  TDVDItem t = typicalTask();
  t.EXT = ".mp3";
  t.Width = t.Height = 0;
  t.VideoEncoder.clear();
  t.AudioEncoder = "libmp3lame";
  OptionBuild b = build(t);
  // The source still has a picture, so size and aspect are written even for a sound file, as 0x0
  // and 1.77778, while -vn drops the video and no bitrate is given for it.
  EXPECT_TRUE(b.output.Options.contains("-vn"));
  EXPECT_EQ(valueOf(b.output.Options, "-s"), "0x0");
  EXPECT_EQ(valueOf(b.output.Options, "-aspect"), "1.77778");
  EXPECT_FALSE(b.output.Options.contains("-b:v"));
  EXPECT_FALSE(b.output.VideoInputHook);

  // An audio source: no size, no aspect, no hooks even with an effect set.
  t.S_WIDTH = t.S_HEIGHT = -1;
  t.s_AspectRatio = "1";
  t.VideoStreamCount = 0;
  // An effect normally asks for the video hook. With no video stream there is nothing to apply it
  // to, so it must be left off.
  t.light = 20;
  t.S_file = "/media/song.flac";
  b = build(t);
  EXPECT_TRUE(b.output.Options.contains("-vn"));
  EXPECT_FALSE(b.output.Options.contains("-s"));
  EXPECT_FALSE(b.output.Options.contains("-aspect"));
  EXPECT_FALSE(b.output.Options.contains("-b:v"));
  EXPECT_FALSE(b.output.VideoInputHook);
  // For a sound file the input is opened without video as well, so -vn appears on both sides.
  EXPECT_EQ(b.input.Options, QStringList{"-vn"});
}

// A source of an audio file type is read without its video (-vn): whatever video stream the task
// names, no build maps or overlays it, and the chosen sound is still mapped.
TEST_F(OptionBuilderTest, SourcesReadWithoutVideoMapNoVideo) {
  for (const char *ext : {".mp4", ".mp3"}) {
    TDVDItem t = typicalTask();
    t.S_file = QStringLiteral("/media/song.mp3");
    t.VideoStreamCount = 1;
    // The picture is stream 1 and the sound stream 0, the reverse of the typical clip, so a map of
    // 0:1 can come just from the video.
    t.FirstVideoStream = 1;
    t.Audio_list = {QStringLiteral("mp3 mono,0")};
    t.Subtitle_list = {QStringLiteral("なし"), QStringLiteral("dvb_subtitle Default,2"),
                       QStringLiteral("サブタイトルの追加")};
    // The chosen entry is a picture subtitle inside the source, which for a video file leads to an
    // overlay filter.
    t.Subtitle_index = 1;
    t.EXT = ext;
    const OptionBuild b = build(t);
    SCOPED_TRACE(ext);
    EXPECT_EQ(b.input.Options, QStringList{"-vn"});
    // The list is searched for a whole token, so this finds a map value of exactly 0:1.
    EXPECT_FALSE(b.output.Options.contains("0:1")) << b.output.Options.join(' ').toStdString();
    EXPECT_FALSE(b.output.Options.contains("-filter_complex"));
    EXPECT_TRUE(b.output.Options.join(' ').contains("-map 0:0")) << b.output.Options.join(' ').toStdString();
  }
}

TEST_F(OptionBuilderTest, RotationUsesTheTasksOwnTurn) {
  TDVDItem t = typicalTask();
  t.S_WIDTH = 1920;
  t.S_HEIGHT = 1080;
  // The source's own 90 degrees swap the sides, and the aspect becomes 1080 / 1920 = 0.5625. With
  // the user's 90 added the turn is 180, so the sides are back in place; with 180 added it is 270
  // and they are swapped again.
  t.Angle = 90;
  OptionBuild b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-s"), "1080x1920");
  EXPECT_EQ(valueOf(b.output.Options, "-aspect"), "0.5625");
  EXPECT_EQ(b.fields.Width, 1920); // the task keeps its own sides
  EXPECT_EQ(b.fields.Height, 1080);
  t.cw90 = 90; // the user's quarter turn puts the picture back on its side
  b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-s"), "1920x1080");
  EXPECT_TRUE(b.output.VideoInputHook);
  t.cw90 = 180;
  EXPECT_EQ(valueOf(build(t).output.Options, "-s"), "1080x1920");
}

TEST_F(OptionBuilderTest, CropFilterAndGuards) {
  TDVDItem t = typicalTask();
  t.Crop = true;
  // The rectangle is given by its edges, the filter by size and corner: 740 - 100 = 640 wide and
  // 420 - 60 = 360 high, starting at 100:60. Filters keep their order, crop before flip. As the
  // task names no size of its own, the cropped size becomes the output size.
  t.left = 100;
  t.right = 740;
  t.top = 60;
  t.bottom = 420;
  t.hflip = true;
  OptionBuild b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-vf"), "crop=640:360:100:60,hflip");
  EXPECT_EQ(valueOf(b.output.Options, "-s"), "640x360");
  EXPECT_TRUE(b.output.VideoInputHook);
  EXPECT_TRUE(b.fields.Effect);
  EXPECT_EQ(GetCropFilter(t), "crop=640:360:100:60");

  // A rectangle without area, a source without size, aspect or duration: nothing divides by zero.
  t.right = t.left;
  EXPECT_TRUE(GetCropFilter(t).isEmpty());
  b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-vf"), "hflip");
  t = typicalTask();
  t.S_WIDTH = t.S_HEIGHT = 0;
  t.s_AspectRatio.clear();
  t.s_Frame_Rate = 0;
  t.FDuration = t.EndTime = 0;
  t.Clip = true;
  t.Crop = true;
  t.left = t.top = 0;
  t.right = t.bottom = 0;
  // A fixed size is set because the source offers none that could be kept.
  t.Width = 640;
  t.Height = 480;
  b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-s"), "640x480");
  // The trim flag is set, but the range is empty, so no length is written.
  EXPECT_FALSE(b.output.Options.contains("-t"));
}

TEST_F(OptionBuilderTest, StreamCopyWhenNothingChanges) {
  TDVDItem t = typicalTask();
  // Without named encoders the container's defaults apply, and the source already has the matching
  // codecs and now also the same extension. That is what allows the video to be copied.
  t.VideoEncoder.clear();
  t.AudioEncoder.clear();
  t.S_EXT = "MP4";
  t.S_file = "/media/clip.mp4";
  OptionBuild b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-c:v"), "copy");
  EXPECT_FALSE(b.output.Options.contains("-s"));
  EXPECT_TRUE(b.previewOff);
  // The check runs on a copy because isCopy takes the task by reference and may change it, as the
  // Effect flag at the end of this test shows.
  TDVDItem probe = t;
  EXPECT_TRUE(isCopy(probe, ".mp4", s));
  probe.Width = 640;
  EXPECT_FALSE(isCopy(probe, ".mp4", s));
  // A flip changes the picture, so the frames have to be encoded again and the copy gives way to
  // libx264.
  t.vflip = true;
  b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-c:v"), "libx264");
  EXPECT_EQ(valueOf(b.output.Options, "-vf"), "vflip");
  probe = t;
  EXPECT_FALSE(isCopy(probe, ".mp4", s));
  EXPECT_TRUE(probe.Effect);
}

TEST_F(OptionBuilderTest, EncoderNamesMustBePlainAndKnown) {
  struct Row {
    const char *video, *audio;
    const char *vc, *ac;
  } rows[] = {
      {"libx264 -vf evil", "aac", "libx264", "aac"}, {"nosuchencoder", "aac", "libx264", "aac"},
      {"aac", "libx264", "libx264", "aac"},          {"x264", "mp3", "libx264", "libmp3lame"},
      {"mpeg4", "ac3;rm", "mpeg4", "aac"},
  };
  for (const Row &r : rows) {
    TDVDItem t = typicalTask();
    t.s_VideoEncoder = "vp8"; // a missing encoder falls back to the container's default, not a copy
    t.VideoEncoder = r.video;
    t.AudioEncoder = r.audio;
    const OptionBuild b = build(t);
    EXPECT_EQ(valueOf(b.output.Options, "-c:v"), r.vc) << r.video;
    EXPECT_EQ(valueOf(b.output.Options, "-c:a"), r.ac) << r.audio;
    // Text after the encoder's name must not turn into options of its own; the whole name is
    // rejected and the default is used.
    EXPECT_FALSE(b.output.Options.contains("-vf")) << r.video;
  }
  // The second argument asks for a video encoder, so libx264 is refused when sound is wanted. A
  // space or an empty name is refused too.
  EXPECT_TRUE(IsUsableEncoderName("libx264", true));
  EXPECT_TRUE(IsUsableEncoderName("ogv", true));
  EXPECT_FALSE(IsUsableEncoderName("libx264", false));
  EXPECT_FALSE(IsUsableEncoderName("lib x264", true));
  EXPECT_FALSE(IsUsableEncoderName("", true));
}

TEST_F(OptionBuilderTest, FileNamesNeverChangeOptions) {
  // Options of a task with a harmless name serve as the yardstick. File names travel in their own
  // field, so names that look like options, codecs or sizes must leave the option lists identical.
  const OptionBuild plain = build(typicalTask());
  for (const char *name : {"my -vf x264 1920x1080", "-c:v copy", "\"quoted\" -s 3840x2160", "h265 -r 60"}) {
    TDVDItem t = typicalTask();
    t.S_file = QStringLiteral("/media/") + name + ".mov";
    t.OUTPUT = name;
    const OptionBuild b = build(t);
    EXPECT_EQ(b.output.Options, plain.output.Options) << name;
    EXPECT_EQ(b.input.Options, plain.input.Options) << name;
    EXPECT_EQ(b.output.FileName, dir.path() + "/" + name + ".mp4");
    EXPECT_EQ(b.input.FileName, t.S_file);
  }
}

TEST_F(OptionBuilderTest, ProfileExtensionsNeverLeaveTheOutputFolder) {
  const struct {
    QString ext, file;
  } cases[] = {
      {"/../../escape.mp4", "clip_.._.._escape.mp4"},
      {"/tmp/elsewhere.mkv", "clip_tmp_elsewhere.mkv"},
      {".mp4/", "clip.mp4_"},
      {QString(".m") + QChar(0) + "/x.mp4", "clip.m_x.mp4"},
  };
  // Slashes become underscores, so the dots that remain are ordinary characters of one file name.
  // A zero character followed by a slash leaves a single underscore.
  for (const auto &c : cases) {
    TDVDItem t = typicalTask();
    t.EXT = c.ext;
    const OptionBuild b = build(t);
    EXPECT_EQ(b.output.FileName, dir.path() + "/" + c.file) << qPrintable(c.ext);
    // The folder part is checked on its own, because this is the rule that matters whatever the
    // name itself looks like.
    EXPECT_EQ(QFileInfo(b.output.FileName).absolutePath(), dir.path());
  }
}

TEST_F(OptionBuilderTest, UniqueOutputNames) {
  const QString folder = dir.path() + "/";
  QSet<QString> reserved;
  EXPECT_EQ(UniqueOutputName(folder, "clip", ".mp4", reserved), folder + "clip.mp4");
  // The merge's joined output takes its extension from the profile too.
  EXPECT_EQ(UniqueOutputName(folder, "clip", "/../../x.mp4", reserved), folder + "clip_.._.._x.mp4");
  QFile empty(folder + "clip.mp4");
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  EXPECT_EQ(UniqueOutputName(folder, "clip", ".mp4", reserved),
            folder + "clip.mp4"); // an empty file is overwritten
  // Both names now hold data, so the search goes on to _2. The files are closed at the end of each
  // round, which puts their content on disk before the size is looked at.
  for (const char *file : {"clip.mp4", "clip_1.mp4"}) {
    QFile f(folder + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
  }
  EXPECT_EQ(UniqueOutputName(folder, "clip", ".mp4", reserved), folder + "clip_2.mp4");
  // A reserved name counts as taken although no file exists yet, so the next number is 3.
  reserved.insert(folder + "clip_2.mp4");
  EXPECT_EQ(UniqueOutputName(folder, "clip", ".mp4", reserved), folder + "clip_3.mp4");

  // Two tasks of one run with the same name get two files.
  TDVDItem t = typicalTask();
  t.OUTPUT = "same";
  QSet<QString> run;
  const OptionBuild a = build(t, run);
  // The builder receives the set as constant, so the caller has to add the name it got before
  // building the next task. Without this line both tasks would be given same.mp4.
  run.insert(a.output.FileName);
  const OptionBuild b = build(t, run);
  EXPECT_EQ(a.output.FileName, folder + "same.mp4");
  EXPECT_EQ(b.output.FileName, folder + "same_1.mp4");
}

TEST_F(OptionBuilderTest, MergePartsThreadsAndInputs) {
  TDVDItem t = typicalTask();
  t.Merge = true;
  t.Merge_index = 2;
  s.mergePartNumber = 3;
  OptionBuild b = build(t);
  // Merge parts go to a folder below the data folder, not to the output folder, and get numbered
  // names. The number before the dash is the one the join step groups parts by.
  EXPECT_EQ(b.output.FileName, s.dataFolder + "MergeVideo/Merge_Temp3-3.mp4");
  EXPECT_TRUE(b.mergePart);

  s.threadIndex = 3;
  t = typicalTask();
  b = build(t);
  // One and the same index gives 4 threads for .mp4 and 8 for .mkv, and a 3840x2160 picture brings
  // it down to 1 and turns the preview off.
  EXPECT_EQ(valueOf(b.output.Options, "-threads"), "4");
  EXPECT_EQ(b.threads, 4);
  t.EXT = ".mkv";
  EXPECT_EQ(build(t).threads, 8);
  t.Width = 3840;
  t.Height = 2160;
  b = build(t);
  EXPECT_EQ(valueOf(b.output.Options, "-threads"), "1");
  EXPECT_TRUE(b.previewOff);

  t = typicalTask();
  t.StartTime = 12500000;
  t.EndTime = 20000000;
  t.Clip = true;
  t.Subtitle_index = 1;
  t.Subtitle_list = {"なし", "dvb_subtitle,3"};
  b = build(t);
  // The start is an input option, so the source is opened at 12.5 seconds, and the length 20 -
  // 12.5 = 7.5 is an output option.
  EXPECT_EQ(b.input.Options, (QStringList{"-ss", "12.5"}));
  EXPECT_EQ(valueOf(b.output.Options, "-t"), "7.5");
  // The subtitle is a stream of pictures, laid over the video by a filter. The map must then name
  // the filter's result [v], since mapping 0:0 would bring the bare picture.
  EXPECT_TRUE(hasSequence(b.output.Options, {"-filter_complex", "[0:v][0:3]overlay[v]", "-map", "[v]"}));
  EXPECT_FALSE(b.output.BurnSubtitles);
  // This entry names a subtitle file instead of a stream, so it has no index to overlay and is
  // drawn into the frames through the video hook.
  t.Subtitle_list = {"なし", "* film.srt"};
  b = build(t);
  EXPECT_TRUE(b.output.BurnSubtitles);
  EXPECT_TRUE(b.output.VideoInputHook);

  t = typicalTask();
  // A task without a real profile is refused, and so is one that is no longer in the Ready state.
  // Both are called directly, because build expects success.
  t.PROFILE = "---";
  EXPECT_FALSE(OptionTask(t, s, {}).built);
  t = typicalTask();
  t.State = "Done";
  EXPECT_FALSE(OptionTask(t, s, {}).built);
}

TEST(OptionLookups, MuxerAndDefaultEncoders) {
  QString error, longName, shortName;
  EXPECT_TRUE(FindOutputFormatCodec(".mp4", ftFormat, &error, &longName, &shortName));
  EXPECT_EQ(shortName, "mp4");
  EXPECT_TRUE(FindOutputFormatCodec(".mpg", ftVideo, &error, &longName, &shortName));
  EXPECT_EQ(shortName, "mpeg2video");
  EXPECT_TRUE(FindOutputFormatCodec(".mpg", ftAudio, &error, &longName, &shortName));
  EXPECT_EQ(shortName, "ac3");
  // Whole file names work as well as bare extensions, since the format is found by the ending.
  EXPECT_EQ(FindOutputCodecName("aaa.h264", ftVideo), "libx264");
  EXPECT_FALSE(FindOutputFormatCodec(".nosuchext", ftVideo, &error, &longName, &shortName));
  EXPECT_EQ(error, "Unable to find a suitable output format for .nosuchext");
  EXPECT_FALSE(FindOutputFormatCodec(".wav", ftVideo, &error, &longName, &shortName));
  EXPECT_EQ(error, "No video stream for .wav");
  EXPECT_GE(LogicalCpuCount(), 1);
  // A token with a space is put in quotes, and an empty one is written as a pair of quotes, or it
  // would vanish when the text is split again.
  EXPECT_EQ(media::joinOptionTokens({"-af", "volume=20dB", "-vf", "a b", ""}),
            "-af volume=20dB -vf \"a b\" \"\"");
}

// Every profile of the shipped catalogue gives options the encoder's parser accepts.
TEST(OptionCatalogue, EveryProfileParses) {
  const FormatCatalog::Result catalogue = FormatCatalog::readFile(ProgramFolder::path() + "format.dat");
  ASSERT_TRUE(catalogue.ok) << qPrintable(catalogue.error);
  // An empty catalogue would let the loop below pass without checking anything.
  ASSERT_FALSE(catalogue.formats.empty());
  QTemporaryDir dir;
  for (const TFormat &p : catalogue.formats) {
    // Variant 0 takes the profile as it is; the other two add settings that touch many branches at
    // once.
    for (int variant = 0; variant < 3; ++variant) {
      TDVDItem t = typicalTask();
      NewTaskInputs in;
      in.profile = p;
      // The profile is applied first because it resets fields such as the volume; the changes of
      // the variants below would otherwise be lost.
      ApplyNewTaskDefaults(t, in);
      OptionSettings s = settingsIn(dir.path());
      if (variant == 1) { // surround source, trimmed, louder, cropped
        t.s_Channels = 6;
        t.Clip = true;
        t.StartTime = 1000000;
        t.Audio_Volume = 150;
        // The rectangle leaves 1260 x 700 of the 1280 x 720 picture, so its sides are even and it
        // lies inside the frame.
        t.Crop = true;
        t.left = 10;
        t.top = 10;
        t.right = 1270;
        t.bottom = 710;
        s.deinterlace = true;
        s.threadIndex = 2;
      } else if (variant == 2) { // rotated source with compression and the lossless rule
        t.Angle = 90;
        s.best = true;
        s.compressEnabled = s.compressDown = true;
        s.compressPercent = 60;
      }
      const OptionBuild b = OptionTask(t, s, {});
      ASSERT_TRUE(b.built) << qPrintable(p.Name);
      // The profile's name and the variant go into the message, since a failure in this loop could
      // otherwise not be traced to its profile.
      expectParses(b, p.Name + QStringLiteral(" variant %1").arg(variant));
      EXPECT_FALSE(b.output.FileName.isEmpty());
    }
  }
}
