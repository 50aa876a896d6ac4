/*
 * Checks how the tasks of a list take over values from the settings dialog or from a profile, and
 * how their output sizes are estimated. The fixture builds tasks, merge groups, profiles and
 * dialog values; DialogPass and ProfilePass change the tasks in place and hand back a PassResult
 * with what the dialog should show. Estimates end up as texts in Size_t, and a merge group adds up
 * the texts of its members. These texts depend on the default locale, so the fixture sets the C
 * locale before each test and restores the old one afterwards.
 */
#include "core/SettingsPasses.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Size texts carry the locale's decimal separator; the tests read them with a dot.
class SettingsPasses : public ::testing::Test {
protected:
  void SetUp() override {
    // The default locale belongs to the whole process, so without saving and restoring it these
    // tests would change the number texts of others.
    saved_ = QLocale();
    QLocale::setDefault(QLocale::c());
  }
  void TearDown() override { QLocale::setDefault(saved_); }

  // An hour of 1920 x 1080 H.264 with 128 kbit/s audio, following the source everywhere.
  static PDVDItem task() {
    auto t = std::make_shared<TDVDItem>();
    t->S_file = QStringLiteral("/tmp/a.mkv");
    t->S_WIDTH = 1920;
    t->S_HEIGHT = 1080;
    t->s_VideoEncoder = QStringLiteral("h264");
    t->s_Video_Bitrate = 4000000;
    t->s_Audio_Bitrate = 128000;
    t->s_Frame_Rate = 29.97;
    t->Size_s = QStringLiteral("1.7 GB");
    t->EXT = QStringLiteral(".mp4");
    // -1 means that the value follows the source; tests that need a fixed one overwrite it.
    t->Width = -1;
    t->Height = -1;
    t->Video_Bitrate = -1;
    t->Audio_Bitrate = -1;
    t->VideoEncoder = QStringLiteral("libx264");
    t->StartTime = 0;
    // Times are in microseconds. An hour is 3600000000 of them, more than a 32-bit int holds,
    // hence the LL.
    t->EndTime = t->FDuration = 3600LL * 1000000;
    // An arbitrary index that the profile tests' own indices do not use, so a pass that wrongly
    // sets it is noticed.
    t->Index = 5;
    return t;
  }

  // Takes everything but the source size and the duration from task(), so its own Width and Height
  // stay -1 and its estimate follows the size given here.
  static PDVDItem member(int w, int h, int64_t seconds = 60) {
    auto m = task();
    m->S_WIDTH = w;
    m->S_HEIGHT = h;
    m->EndTime = m->FDuration = seconds * 1000000;
    return m;
  }

  static PDVDItem group(std::vector<PDVDItem> members) {
    auto g = std::make_shared<TDVDItem>();
    g->Merge = true;
    // Differs from the totals that the rows expect from their members, so seeing it in Size_t
    // shows that the group fell back to its own size.
    g->Size_s = QStringLiteral("99 MB");
    g->Width = g->Height = 0;
    // The vector holds shared pointers, so a test still sees the members change through the
    // pointers it kept.
    g->MergeItem = std::move(members);
    return g;
  }

  // Rates and encoders differ from those of task(), so each value can be recognised as the
  // profile's after a pass. A width and height of -1 make a profile that follows the source.
  static TFormat profile(int w, int h) {
    TFormat f;
    f.Name = QStringLiteral("Web HD");
    f.FourCC = QStringLiteral("WEB");
    f.Format = QStringLiteral(".webm");
    f.Width = w;
    f.Height = h;
    f.Video_Bitrate = -1;
    f.Frame_Rate = 25;
    f.Sample_Rate = 48000;
    f.Audio_Bitrate = 96000;
    f.Channels = 2;
    f.AudioEncoder = QStringLiteral("libopus");
    f.VideoEncoder = QStringLiteral("libvpx-vp9");
    f.Norm = 0;
    f.Formate = 0;
    return f;
  }

  static SettingsDialogValues dialog() {
    SettingsDialogValues v;
    // The choices are made from list texts by the same functions the tests check, so these texts
    // have to stay readable for them.
    v.videoSize = FrameSizeChoiceFromText(QStringLiteral("1280*720"));
    v.videoBitrate = VideoBitrateChoiceFromText(QStringLiteral("スマートフィット"));
    v.videoEncoder = QStringLiteral("libx264");
    v.frameRate = FrameRateChoiceFromText(QStringLiteral("29.97 fps"));
    v.aspectRatio = QStringLiteral("オート");
    v.norm = 0;
    v.audioEncoder = QStringLiteral("aac");
    v.audioBitrate = AudioBitrateChoiceFromText(QStringLiteral("128 kbps"));
    v.sampleRate = SampleRateChoiceFromText(QStringLiteral("44100 Hz"));
    v.channels = ChannelsChoiceFromText(QStringLiteral("2 チャンネルステレオ"));
    // The middle of the slider, which stands for 100 percent.
    v.volumePosition = 10;
    return v;
  }

  // Encoders by extension without asking FFmpeg; every task is stream-copied when `copyAll`.
  static EstimateContext context(bool copyAll = false) {
    EstimateContext c;
    // Used when a task names no encoder of its own; here .webm gives libvpx-vp9 and any other
    // extension libx264.
    c.defaultVideoEncoder = [](const QString &ext) {
      return ext == QLatin1String(".webm") ? QStringLiteral("libvpx-vp9") : QStringLiteral("libx264");
    };
    // Without copyAll the check stays unset, which counts as "not a stream copy".
    if (copyAll) c.isCopy = [](TDVDItem &) { return true; };
    return c;
  }

private:
  QLocale saved_;
};

} // namespace

// GB is multiplied by 1024 and KB divided by it, so "1.1 GB" is 1126.4. Case and outer blanks do
// not matter and a comma works as the decimal point. A number without a unit counts 0, while an
// unknown unit such as "frames" leaves the number as it is.
TEST_F(SettingsPasses, SizeTextToMegabytes) {
  struct Row {
    const char *text;
    double mb;
  } rows[] = {{"700 MB", 700},  {"1.1 GB", 1126.4}, {"512 KB", 0.5}, {"2 gb", 2048}, {"1,5 GB", 1536},
              {"", 0},          {"MB", 0},          {"700", 0},      {"abc MB", 0},  {" 300 MB ", 300},
              {"12 frames", 12}};
  for (const Row &r : rows)
    EXPECT_DOUBLE_EQ(SizeTextToMB(QString::fromUtf8(r.text)), r.mb) << r.text;
}

// The estimates write their texts in the current locale and group totals read them back, so "1,5"
// has to be understood here. The dot must stay a decimal point too, although German uses it to
// group thousands.
TEST_F(SettingsPasses, SizeTextsInTheLocalesOwnSeparatorReadBack) {
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_DOUBLE_EQ(SizeTextToMB(QStringLiteral("1,5 GB")), 1536);
  EXPECT_DOUBLE_EQ(SizeTextToMB(QStringLiteral("1.5 GB")), 1536);
}

// The height is the mean of the members' heights, made even, and the width keeps the first
// member's shape: (720 + 360) / 2 = 540 and 1280 * 540 / 720 = 960. The sizes are added in MB: 700
// + 400 = 1100 MB, shown as 1.1 GB.
TEST_F(SettingsPasses, MergeGroupTotals) {
  struct Member {
    int w, h;
    const char *size;
  };
  struct Row {
    std::vector<Member> members;
    const char *sizeText;
    int width, height; // 0 x 0: the group keeps the size it had
  } rows[] = {
      {{{1280, 720, "700 MB"}, {640, 360, "400 MB"}}, "1.1 GB", 960, 540},
      {{{1280, 720, "300 MB"}, {640, 360, "200 MB"}}, "500 MB", 960, 540},
      // halves go to the even neighbour: 500.5 MB and 1.25 GB
      {{{640, 480, "300.25 MB"}, {640, 480, "200.25 MB"}}, "500 MB", 640, 480},
      {{{640, 480, "640 MB"}, {640, 480, "640 MB"}}, "1.2 GB", 640, 480},
      {{{640, 480, "1024 KB"}, {640, 480, "1 GB"}}, "1.0 GB", 640, 480},
      // (720 + 363) / 2 = 541.5 -> 542; 1280 x 542 / 720 = 963.6 -> 964
      {{{1280, 720, "10 MB"}, {720, 363, "10 MB"}}, "20 MB", 964, 542},
      // (480 + 363) / 2 = 421.5 -> 422; 853 x 422 / 480 = 749.9 -> 750
      {{{853, 480, "1 MB"}, {640, 363, "1 MB"}}, "2 MB", 750, 422},
      // an odd width is made even
      {{{853, 480, "1 MB"}, {640, 480, "1 MB"}}, "2 MB", 852, 480},
      // unreadable or empty sizes count 0; a zero total shows the group's own size
      {{{1280, 720, ""}, {640, 360, "n/a"}}, "99 MB", 960, 540},
      // a member without a picture counts into the size but not into the frame
      {{{1280, 720, "5 MB"}, {-1, -1, "1 MB"}}, "6 MB", 1280, 720},
      {{{-1, -1, "5 MB"}, {-1, -1, "1 MB"}}, "6 MB", 0, 0},
      {{}, "99 MB", 0, 0},
  };
  for (const Row &r : rows) {
    std::vector<PDVDItem> members;
    for (const Member &m : r.members) {
      auto item = member(m.w, m.h);
      // The size text is set by hand, so the totals are checked without an estimate in between.
      item->Size_t = QString::fromUtf8(m.size);
      members.push_back(item);
    }
    auto g = group(members);
    MergeGroupTotals(*g);
    EXPECT_EQ(g->Size_t, QString::fromUtf8(r.sizeText)) << r.sizeText;
    EXPECT_EQ(g->Width, r.width) << r.sizeText;
    EXPECT_EQ(g->Height, r.height) << r.sizeText;
  }
}

// For the first row 7200 + 128 = 7328 kbit/s over 3600 s is about 3.3 billion bytes, or 3.07 GB in
// steps of 1024, shown as 3.1 GB. With libx265 or 50 % compression the video falls to 3600 kbit/s,
// but the audio stays whole, so the size is 1.6 GB and not quite half.
TEST_F(SettingsPasses, EstimateFollowsTheTasksOwnValues) {
  struct Row {
    const char *what;
    const char *encoder;
    int width, height;
    int64_t videoBitrate;
    bool compress;
    int percent;
    const char *size;
    // In these rows the switch can be used only while the video bitrate follows the source, and
    // the button also needs the compression to be on.
    bool switchEnabled, buttonEnabled;
  } rows[] = {
      // 1920 x 1080 / 288 = 7.2 Mbit/s + 128 kbit/s over an hour
      {"libx264 from the source size", "libx264", -1, -1, -1, false, 100, "3.1 GB", true, false},
      {"libx265 halves the video bitrate", "libx265", -1, -1, -1, false, 100, "1.6 GB", true, false},
      {"empty encoder: the extension's", "", -1, -1, -1, false, 100, "3.1 GB", true, false},
      {"the list's follow-the-source text: the extension's", "スマートフィット", -1, -1, -1, false, 100,
       "3.1 GB", true, false},
      {"own size 1280 x 720", "libx264", 1280, 720, -1, false, 100, "1.4 GB", true, false},
      {"compression at 50 %", "libx264", -1, -1, -1, true, 50, "1.6 GB", true, true},
      {"fixed bitrate disables compression", "libx264", -1, -1, 2000000, true, 50, "913 MB", false, false},
  };
  for (const Row &r : rows) {
    auto t = task();
    t->VideoEncoder = QString::fromUtf8(r.encoder);
    t->Width = r.width;
    t->Height = r.height;
    t->Video_Bitrate = r.videoBitrate;
    EstimateContext c = context();
    // The row with a fixed bitrate has compression on at 50 % as well, yet 2000 + 128 kbit/s gives
    // the full 913 MB: the percentage is ignored there.
    c.switches.compress = r.compress;
    c.switches.compressPercent = r.percent;
    const CompressionState state = EstimateTask(*t, c, false);
    EXPECT_EQ(t->Size_t, QString::fromUtf8(r.size)) << r.what;
    EXPECT_EQ(state.switchEnabled, r.switchEnabled) << r.what;
    EXPECT_EQ(state.buttonEnabled, r.buttonEnabled) << r.what;
    EXPECT_EQ(t->Video_Bitrate, r.videoBitrate) << r.what << ": the estimate is never written back";
  }
}

TEST_F(SettingsPasses, StreamCopyTakesTheSourceSizeOnlyWithTheRule) {
  struct Row {
    bool rule;
    int copy; // 1 copied, 0 re-encoded, -1 no check given
    bool sourceSize;
  } rows[] = {{true, 1, true}, {false, 1, false}, {true, 0, false}, {true, -1, false}, {false, -1, false}};
  for (const Row &r : rows) {
    auto t = task();
    EstimateContext c = context();
    // For -1 the check is left unset, and the estimate has to treat that like a task that is
    // re-encoded.
    if (r.copy >= 0) c.isCopy = [copy = r.copy == 1](TDVDItem &) { return copy; };
    EstimateTask(*t, c, r.rule);
    // 1.7 GB is the source's own size text taken over unchanged; 3.1 GB is the usual estimate from
    // the frame size.
    EXPECT_EQ(t->Size_t, r.sourceSize ? QStringLiteral("1.7 GB") : QStringLiteral("3.1 GB"))
        << r.rule << " " << r.copy;
  }
}

TEST_F(SettingsPasses, CompressionNeverLeavesAZeroVideoBitrate) {
  // Silent video: the size is the video alone. 1 % of 7.2 Mbit/s over an hour is 31 MB.
  for (int percent : {0, 1}) {
    auto t = task();
    // 0 removes the audio from the sum, whereas -1 would bring in the source's 128 kbit/s.
    t->Audio_Bitrate = 0;
    EstimateContext c = context();
    c.switches.compress = true;
    // 0 percent gives the same 31 MB as 1 percent, so the percentage is held at 1 or more.
    c.switches.compressPercent = percent;
    EstimateTask(*t, c, false);
    EXPECT_EQ(t->Size_t, QStringLiteral("31 MB")) << percent;
  }
}

TEST_F(SettingsPasses, EstimateWithoutAPictureStaysFinite) {
  auto t = task();
  // With a source of 0 x 0 there is no area to scale by; a ratio of areas would be a division by
  // zero.
  t->S_WIDTH = 0;
  t->S_HEIGHT = 0;
  t->s_Video_Bitrate = 0;
  t->Audio_Bitrate = 0;
  EstimateContext c = context();
  c.switches.lossless = true;
  EstimateTask(*t, c, false);
  // 2000 kbit/s unscaled, weighted 288 / 288: 2 Mbit/s over an hour.
  EXPECT_EQ(t->Size_t, QStringLiteral("858 MB"));
}

TEST_F(SettingsPasses, LosslessMemberWithoutSourceBitrateIsEstimatedLikeASingleTask) {
  // 2000 kbit/s scaled from 1920 x 1080 to 1280 x 720 is 889 kbit/s (weight and divisor 288).
  TaskList list;
  auto single = task();
  single->s_Video_Bitrate = 0;
  // Made with task() and not member(), so that it lasts an hour like the single task and the two
  // estimates can be equal.
  auto m = task();
  m->s_Video_Bitrate = 0;
  list.append(single);
  list.append(group({m}));
  EstimateContext c = context();
  c.switches.lossless = true;
  DialogPass(list, dialog(), c);
  // With the dialog's 128 kbit/s of audio the sum is about 1017 kbit/s, over an hour some 458
  // million bytes, which is 436 MB.
  EXPECT_EQ(single->Size_t, QStringLiteral("436 MB"));
  EXPECT_EQ(m->Size_t, QStringLiteral("436 MB"));
}

TEST_F(SettingsPasses, StreamCopyRuleOnlyOnDialogAndDefaultPasses) {
  TaskList list;
  auto single = task();
  auto m = member(1280, 720);
  auto g = group({m});
  list.append(single);
  list.append(g);
  const std::vector<TFormat> formats = {profile(-1, -1)};

  // The context calls every task a stream copy, so what differs between the three passes is only
  // whether they apply the rule.
  DialogPass(list, dialog(), context(true));
  EXPECT_EQ(single->Size_t, single->Size_s);
  EXPECT_NE(m->Size_t, m->Size_s) << "members are never treated as copies";

  ProfilePass(list, formats, 0, ProfilePassKind::Menu, context(true));
  EXPECT_NE(single->Size_t, single->Size_s);
  // Being different from the source's text would also hold for an empty or unreadable one, so the
  // estimate must read back as more than 0.
  EXPECT_GT(SizeTextToMB(single->Size_t), 0);

  ProfilePass(list, formats, 0, ProfilePassKind::Default, context(true));
  EXPECT_EQ(single->Size_t, single->Size_s);
  EXPECT_NE(m->Size_t, m->Size_s);
}

TEST_F(SettingsPasses, DialogListValues) {
  struct Row {
    const char *what;
    // A row changes one dialog value with set, gives the task an earlier value with prepare where
    // that matters, and looks at the outcome with check. The rows for unreadable texts depend on
    // prepare: they show that the earlier value stays and is not replaced by 0.
    void (*set)(SettingsDialogValues &);
    void (*prepare)(TDVDItem &);
    bool (*check)(const TDVDItem &);
  } rows[] = {
      {"video bitrate",
       [](SettingsDialogValues &v) { v.videoBitrate = VideoBitrateChoiceFromText("3200 kbps"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Video_Bitrate == 3200000; }},
      {"video bitrate follows the source",
       [](SettingsDialogValues &v) { v.videoBitrate = VideoBitrateChoiceFromText("スマートフィット"); },
       [](TDVDItem &t) { t.Video_Bitrate = 800000; },
       [](const TDVDItem &t) { return t.Video_Bitrate == -1; }},
      {"unreadable video bitrate keeps -1",
       [](SettingsDialogValues &v) { v.videoBitrate = VideoBitrateChoiceFromText("fast kbps"); },
       [](TDVDItem &t) { t.Video_Bitrate = -1; }, [](const TDVDItem &t) { return t.Video_Bitrate == -1; }},
      {"empty video bitrate keeps the value",
       [](SettingsDialogValues &v) { v.videoBitrate = VideoBitrateChoiceFromText(""); },
       [](TDVDItem &t) { t.Video_Bitrate = 1234567; },
       [](const TDVDItem &t) { return t.Video_Bitrate == 1234567; }},
      {"audio bitrate",
       [](SettingsDialogValues &v) { v.audioBitrate = AudioBitrateChoiceFromText("96.5 kbps"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Audio_Bitrate == 96500; }},
      {"audio bitrate follows the source",
       [](SettingsDialogValues &v) { v.audioBitrate = AudioBitrateChoiceFromText("スマートフィット"); },
       [](TDVDItem &t) { t.Audio_Bitrate = 128000; },
       [](const TDVDItem &t) { return t.Audio_Bitrate == -1; }},
      {"unreadable audio bitrate keeps -1",
       [](SettingsDialogValues &v) { v.audioBitrate = AudioBitrateChoiceFromText("?"); },
       [](TDVDItem &t) { t.Audio_Bitrate = -1; }, [](const TDVDItem &t) { return t.Audio_Bitrate == -1; }},
      {"frame rate", [](SettingsDialogValues &v) { v.frameRate = FrameRateChoiceFromText("23.976 fps"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Frame_Rate == 23.976; }},
      {"frame rate follows the source",
       [](SettingsDialogValues &v) { v.frameRate = FrameRateChoiceFromText("スマートフィット"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Frame_Rate == -1.0; }},
      {"unreadable frame rate keeps the value",
       [](SettingsDialogValues &v) { v.frameRate = FrameRateChoiceFromText("fps"); },
       [](TDVDItem &t) { t.Frame_Rate = 50; }, [](const TDVDItem &t) { return t.Frame_Rate == 50; }},
      {"sample rate", [](SettingsDialogValues &v) { v.sampleRate = SampleRateChoiceFromText("48000 Hz"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Sample_Rate == 48000; }},
      {"sample rate follows the source",
       [](SettingsDialogValues &v) { v.sampleRate = SampleRateChoiceFromText("スマートフィット"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Sample_Rate == -1; }},
      {"unreadable sample rate keeps the value",
       [](SettingsDialogValues &v) { v.sampleRate = SampleRateChoiceFromText("Hz"); },
       [](TDVDItem &t) { t.Sample_Rate = 22050; }, [](const TDVDItem &t) { return t.Sample_Rate == 22050; }},
      {"six channels", [](SettingsDialogValues &v) { v.channels = ChannelsChoiceFromText("6 チャンネル"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Channels == 6; }},
      {"five becomes six",
       [](SettingsDialogValues &v) { v.channels = ChannelsChoiceFromText("5.1 チャンネル"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Channels == 6; }},
      {"mono", [](SettingsDialogValues &v) { v.channels = ChannelsChoiceFromText(" 1 チャンネルモノラル"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Channels == 1; }},
      {"channels follow the source",
       [](SettingsDialogValues &v) { v.channels = ChannelsChoiceFromText("スマートフィット"); },
       [](TDVDItem &) {}, [](const TDVDItem &t) { return t.Channels == -1; }},
      {"unreadable channels keep the value",
       [](SettingsDialogValues &v) { v.channels = ChannelsChoiceFromText("ステレオ"); },
       [](TDVDItem &t) { t.Channels = 2; }, [](const TDVDItem &t) { return t.Channels == 2; }},
      {"volume at the left end", [](SettingsDialogValues &v) { v.volumePosition = 0; }, [](TDVDItem &) {},
       [](const TDVDItem &t) { return t.Audio_Volume == 0; }},
      {"volume at the middle", [](SettingsDialogValues &v) { v.volumePosition = 10; }, [](TDVDItem &) {},
       [](const TDVDItem &t) { return t.Audio_Volume == 100; }},
      {"volume at the right end", [](SettingsDialogValues &v) { v.volumePosition = 20; }, [](TDVDItem &) {},
       [](const TDVDItem &t) { return t.Audio_Volume == 200; }},
      {"norm", [](SettingsDialogValues &v) { v.norm = 2; }, [](TDVDItem &) {},
       [](const TDVDItem &t) { return t.Norm == 2; }},
      {"no norm chosen keeps the value", [](SettingsDialogValues &v) { v.norm.reset(); },
       [](TDVDItem &t) { t.Norm = 1; }, [](const TDVDItem &t) { return t.Norm == 1; }},
      {"encoders and aspect ratio",
       [](SettingsDialogValues &v) {
         v.videoEncoder = "libx265";
         v.audioEncoder = "libopus";
         v.aspectRatio = "16:9";
       },
       [](TDVDItem &) {},
       [](const TDVDItem &t) {
         return t.VideoEncoder == "libx265" && t.AudioEncoder == "libopus" && t.AspectRatio == "16:9";
       }},
  };
  // Two of the conversions are worth knowing: "5.1" is read as 5 channels and stored as 6, and a
  // volume position counts 10 percent per step, so 20 gives 200.
  for (const Row &r : rows) {
    // The same values reach a single task and a merge member alike.
    TaskList list;
    auto single = task();
    auto m = member(640, 360);
    r.prepare(*single);
    r.prepare(*m);
    list.append(single);
    list.append(group({m}));
    // Every row starts from the complete dialog values, so the other lists hold readable entries
    // while one is varied.
    SettingsDialogValues v = dialog();
    r.set(v);
    DialogPass(list, v, context());
    EXPECT_TRUE(r.check(*single)) << r.what;
    EXPECT_TRUE(r.check(*m)) << r.what << " (member)";
    EXPECT_EQ(single->State, QStringLiteral("Ready")) << r.what;
  }
}

// Single tasks and members differ here. Following the source writes 1920 x 1080 into the single
// task but leaves the member at 320 x 240. For "abc*480" the single task keeps both sides, while
// the member takes the readable height and becomes 320 x 480.
TEST_F(SettingsPasses, DialogSizeTexts) {
  struct Row {
    const char *text;
    int singleW, singleH; // the single task of 1920 x 1080 that had 640 x 480
    int memberW, memberH; // a member of 1280 x 720 that had 320 x 240
    int quality;
  } rows[] = {
      {"1280*720", 1280, 720, 1280, 720, 2},
      {"720*480", 720, 480, 720, 480, 1},
      {"3840*2160", 3840, 2160, 3840, 2160, 4},
      {"スマートフィット", 1920, 1080, 320, 240, 0},
      {"キープオリジナル", 1920, 1080, 320, 240, 0},
      {"0*0", 0, 0, 0, 0, 0},
      {"abc*480", 640, 480, 320, 480, 0},
      {"Custom", 640, 480, 320, 240, 0},
  };
  for (const Row &r : rows) {
    TaskList list;
    auto single = task();
    single->Width = 640;
    single->Height = 480;
    auto m = member(1280, 720);
    m->Width = 320;
    m->Height = 240;
    list.append(single);
    list.append(group({m}));
    SettingsDialogValues v = dialog();
    v.videoSize = FrameSizeChoiceFromText(QString::fromUtf8(r.text));
    const PassResult result = DialogPass(list, v, context());
    EXPECT_EQ(single->Width, r.singleW) << r.text;
    EXPECT_EQ(single->Height, r.singleH) << r.text;
    EXPECT_EQ(m->Width, r.memberW) << r.text;
    EXPECT_EQ(m->Height, r.memberH) << r.text;
    // Stops here if no position came back, because the next line reads the optional's value.
    ASSERT_TRUE(result.qualityPosition.has_value()) << r.text;
    // The position follows the chosen text and not the size a task ends up with: following the
    // source gives 1920 x 1080 but position 0, where the text "1920*1080" would give 3.
    EXPECT_EQ(*result.qualityPosition, r.quality) << r.text;
  }
}

TEST_F(SettingsPasses, ListTextsReadAsChoices) {
  using K = FrameSizeChoice::Kind;
  // Half-readable text is kept apart from unreadable text: "abc*480" is a size with only its
  // height known, while "Custom" and the empty text equal a choice in which nothing was chosen.
  const struct {
    const char *text;
    FrameSizeChoice size;
  } sizes[] = {
      {"1280*720", FrameSizeChoice::size(1280, 720)},
      {" 0*0 ", FrameSizeChoice::size(0, 0)},
      {"スマートフィット", FrameSizeChoice::source()},
      {"キープオリジナル", FrameSizeChoice::source()},
      {"abc*480", {K::Size, std::nullopt, 480}},
      {"Custom", {}},
      {"", {}},
  };
  for (const auto &r : sizes)
    EXPECT_EQ(FrameSizeChoiceFromText(QString::fromUtf8(r.text)), r.size) << r.text;
  EXPECT_TRUE(FrameSizeChoiceFromText("0*0").noPicture());
  // No picture needs both sides to be 0; a single 0 is not enough.
  EXPECT_FALSE(FrameSizeChoiceFromText("0*480").noPicture());

  EXPECT_EQ(VideoBitrateChoiceFromText("3200 kbps"), BitrateChoice::of(3200000));
  EXPECT_EQ(VideoBitrateChoiceFromText("スマートフィット"), BitrateChoice::source());
  EXPECT_EQ(AudioBitrateChoiceFromText("12.2 kbps"), BitrateChoice::of(12200));
  EXPECT_EQ(FrameRateChoiceFromText("29.97 fps"), FrameRateChoice::of(29.97));
  EXPECT_EQ(SampleRateChoiceFromText("スマートフィット"), SampleRateChoice::source());
  EXPECT_EQ(ChannelsChoiceFromText("2 チャンネルステレオ"), ChannelsChoice::of(2));
  EXPECT_EQ(ChannelsChoiceFromText("ステレオ"), ChannelsChoice{});
}

// A side is limited to 7680 or 4320, and one that is zero, negative or not a number takes the
// source's 1920 or 1080. So "9000" by "0" becomes 7680 x 1080. Each side is handled by itself, and
// only a corrected one is handed back for its edit.
TEST_F(SettingsPasses, DialogCustomSizeIsLimitedAndShown) {
  struct Row {
    const char *width, *height;
    int w, h;
    const char *shownW, *shownH; // "" = not written back
  } rows[] = {
      {"9000", "0", 7680, 1080, "7680", "1080"},   {"640", "360", 640, 360, "", ""},
      {"abc", "5000", 1920, 4320, "1920", "4320"}, {"-5", "4320", 1920, 4320, "1920", ""},
      {" 800 ", "600", 800, 600, "", ""},
  };
  for (const Row &r : rows) {
    // The group comes first: the edits show the correction of the last task.
    TaskList list;
    auto single = task();
    auto m = member(1280, 720);
    list.append(group({m}));
    list.append(single);
    SettingsDialogValues v = dialog();
    // Differs from all the custom sizes, so the members' 720 x 480 can only have come from the
    // list.
    v.videoSize = FrameSizeChoiceFromText(QStringLiteral("720*480"));
    v.customSize = true;
    v.customWidth = QString::fromUtf8(r.width);
    v.customHeight = QString::fromUtf8(r.height);
    const PassResult result = DialogPass(list, v, context());
    EXPECT_EQ(single->Width, r.w) << r.width << "x" << r.height;
    EXPECT_EQ(single->Height, r.h) << r.width << "x" << r.height;
    // A null and an empty QString compare equal, so an optional without a value matches the "" in
    // the row.
    EXPECT_EQ(result.customWidth.value_or(QString()), QString::fromUtf8(r.shownW)) << r.width;
    EXPECT_EQ(result.customHeight.value_or(QString()), QString::fromUtf8(r.shownH)) << r.height;
    EXPECT_EQ(m->Width, 720) << "members take the list size only";
    EXPECT_EQ(m->Height, 480);
  }

  // Without both texts, or with the toggle up, the list's size is taken.
  for (auto [on, w, h] : {std::tuple{true, "640", ""}, std::tuple{false, "640", "360"}}) {
    TaskList list;
    auto single = task();
    list.append(single);
    SettingsDialogValues v = dialog();
    v.customSize = on;
    v.customWidth = QString::fromUtf8(w);
    v.customHeight = QString::fromUtf8(h);
    const PassResult result = DialogPass(list, v, context());
    // 1280 x 720 is the list entry that dialog() chooses.
    EXPECT_EQ(single->Width, 1280);
    EXPECT_EQ(single->Height, 720);
    EXPECT_FALSE(result.customWidth.has_value());
  }
}

TEST_F(SettingsPasses, DialogCustomFrameRate) {
  struct Row {
    bool on;
    const char *fps;
    double rate;
    const char *shown; // "" = not written back
  } rows[] = {
      {true, "", 29.97, ""},     // empty: the list's value
      {true, "0", 25, "25"},     // not above 0: the source's, shown
      {true, "abc", 25, "25"},   // not a number counts 0
      {true, "200", 160, "160"}, // above 160: 160
      {true, "59.94", 59.94, ""}, {false, "12", 29.97, ""},
  };
  for (const Row &r : rows) {
    TaskList list;
    auto single = task();
    // Differs from the list's 29.97, so the rows can tell a fall back to the source from one to
    // the list.
    single->s_Frame_Rate = 25;
    auto m = member(1280, 720);
    // The single task comes last here too, so the text handed back is the one for its correction.
    list.append(group({m}));
    list.append(single);
    SettingsDialogValues v = dialog();
    v.customRate = r.on;
    v.customFps = QString::fromUtf8(r.fps);
    const PassResult result = DialogPass(list, v, context());
    EXPECT_DOUBLE_EQ(single->Frame_Rate, r.rate) << r.fps;
    // The corrected rate is handed back as short text, "25" and not "25.0"; a rate taken as typed,
    // such as 59.94, is not handed back at all.
    EXPECT_EQ(result.customFps.value_or(QString()), QString::fromUtf8(r.shown)) << r.fps;
    EXPECT_DOUBLE_EQ(m->Frame_Rate, 29.97) << "members take the list rate only";
  }
}

TEST_F(SettingsPasses, DialogPassKeepsTheProfileAndWritesMergeTotals) {
  TaskList list;
  auto a = member(1280, 720, 3600);
  auto b = member(640, 360, 3600);
  auto g = group({a, b});
  g->Index = 7;
  auto single = task();
  // The indices 5 and 7 have no profile list behind them here; the pass must leave them as they
  // are, since it takes its values from the dialog alone.
  single->Index = 5;
  single->PROFILE = QStringLiteral("MP4");
  single->FourCC = QStringLiteral("MP4");
  list.append(single);
  list.append(g);
  SettingsDialogValues v = dialog();
  v.videoSize = FrameSizeChoiceFromText(QStringLiteral("スマートフィット"));
  DialogPass(list, v, context());

  EXPECT_EQ(single->Index, 5);
  EXPECT_EQ(single->PROFILE, QStringLiteral("MP4"));
  EXPECT_EQ(single->EXT, QStringLiteral(".mp4"));
  EXPECT_EQ(g->Index, 7);
  // Members follow their source sizes: 3.2 and 0.8 Mbit/s + 128 kbit/s over an hour each.
  EXPECT_EQ(a->Size_t, QStringLiteral("1.4 GB"));
  EXPECT_EQ(b->Size_t, QStringLiteral("398 MB"));
  // Adding the members' texts gives this: 1.4 GB reads as 1433.6 MB, and with 398 MB that makes
  // 1831.6 MB, or 1.79 GB before rounding.
  EXPECT_EQ(g->Size_t, QStringLiteral("1.8 GB"));
  // The group's frame comes from its members' source sizes.
  EXPECT_EQ(g->Width, 960);
  EXPECT_EQ(g->Height, 540);
  EXPECT_EQ(g->State, QStringLiteral("Ready"));
  EXPECT_EQ(a->State, QStringLiteral("Ready"));
}

TEST_F(SettingsPasses, DownloadingTasksAreLeftAlone) {
  auto down = task();
  down->isDown = true;
  down->Width = 320;
  down->Height = 240;
  down->Index = 3;
  down->Audio_Volume = 50;
  down->Size_t = QStringLiteral("7 MB");
  down->State = QStringLiteral("Downloading");
  // A copy of the task itself and not of the pointer, so it keeps the old values while the passes
  // work on the original.
  const TDVDItem before = *down;
  TaskList list;
  list.append(down);
  const std::vector<TFormat> formats = {profile(1280, 720)};

  SettingsDialogValues v = dialog();
  v.customSize = true;
  v.customWidth = "100";
  v.customHeight = "100";
  // The custom size of 100 x 100 would change the task and be an easy trace to see if the pass did
  // not skip it.
  const PassResult dialogResult = DialogPass(list, v, context());
  ProfilePass(list, formats, 0, ProfilePassKind::Menu, context());
  const PassResult defaultResult = ProfilePass(list, formats, 0, ProfilePassKind::Default, context());

  EXPECT_EQ(down->Width, before.Width);
  EXPECT_EQ(down->Height, before.Height);
  EXPECT_EQ(down->Index, before.Index);
  EXPECT_EQ(down->EXT, before.EXT);
  EXPECT_EQ(down->Audio_Volume, before.Audio_Volume);
  EXPECT_EQ(down->Size_t, before.Size_t);
  EXPECT_EQ(down->State, before.State);
  EXPECT_EQ(down->VideoEncoder, before.VideoEncoder);
  // The list holds nothing but the downloading task, so no task was handled and the optional
  // results have to stay empty; a value here would change the dialog for a task that was skipped.
  EXPECT_FALSE(dialogResult.compression.has_value());
  EXPECT_FALSE(dialogResult.qualityPosition.has_value());
  EXPECT_FALSE(dialogResult.customWidth.has_value());
  EXPECT_FALSE(defaultResult.compression.has_value());
}

TEST_F(SettingsPasses, ProfilePassWritesTasksAndMembers) {
  struct Row {
    ProfilePassKind kind;
    int profileW, profileH;
    // When the profile follows the source, the group does not keep -1 like its members but gets
    // the frame worked out from them: a height of (720 + 360) / 2 = 540 and a width of 960.
    int groupW, groupH; // after the pass
    int volume;
  } rows[] = {
      {ProfilePassKind::Menu, 1280, 720, 1280, 720, 70},
      {ProfilePassKind::Menu, -1, -1, 960, 540, 70},
      {ProfilePassKind::Default, 1280, 720, 1280, 720, -1},
      {ProfilePassKind::Default, -1, -1, 960, 540, -1},
  };
  for (const Row &r : rows) {
    TaskList list;
    auto single = task();
    single->Audio_Volume = 70;
    single->AspectRatio = QStringLiteral("4:3");
    auto a = member(1280, 720);
    auto b = member(640, 360);
    a->Audio_Volume = b->Audio_Volume = 70;
    auto g = group({a, b});
    g->Audio_Volume = 70;
    list.append(single);
    list.append(g);
    // The wanted profile is the second of two, so a pass that took the first would show up as a
    // width of 640.
    const std::vector<TFormat> formats = {profile(640, 480), profile(r.profileW, r.profileH)};
    const PassResult result = ProfilePass(list, formats, 1, r.kind, context());

    for (const PDVDItem &t : {single, a, b, g}) {
      EXPECT_EQ(t->Index, 1);
      EXPECT_EQ(t->PROFILE, QStringLiteral("Web HD"));
      EXPECT_EQ(t->FourCC, QStringLiteral("WEB"));
      EXPECT_EQ(t->EXT, QStringLiteral(".webm"));
      EXPECT_EQ(t->VideoEncoder, QStringLiteral("libvpx-vp9"));
      EXPECT_EQ(t->AudioEncoder, QStringLiteral("libopus"));
      EXPECT_EQ(t->Audio_Bitrate, 96000);
      EXPECT_EQ(t->Sample_Rate, 48000);
      EXPECT_DOUBLE_EQ(t->Frame_Rate, 25);
      // The menu pass keeps the volume of 70, while the default pass resets it to -1.
      EXPECT_EQ(t->Audio_Volume, r.volume);
      EXPECT_EQ(t->State, QStringLiteral("Ready"));
    }
    EXPECT_EQ(single->Width, r.profileW);
    EXPECT_EQ(a->Width, r.profileW);
    EXPECT_EQ(g->Width, r.groupW);
    EXPECT_EQ(g->Height, r.groupH);
    EXPECT_EQ(single->AspectRatio, QStringLiteral("4:3")) << "the profile passes leave the aspect ratio";
    // The group holds both members, so its size has to exceed that of the first alone, whatever
    // the exact estimates are.
    EXPECT_GT(SizeTextToMB(g->Size_t), SizeTextToMB(a->Size_t));
    ASSERT_TRUE(result.compression.has_value());
    // The profile's video bitrate is -1, and with no fixed bitrate the compression switch stays
    // usable.
    EXPECT_TRUE(result.compression->switchEnabled);
  }
}

TEST_F(SettingsPasses, ProfilePassIgnoresAnIndexThatNamesNoProfile) {
  TaskList list;
  auto single = task();
  list.append(single);
  const std::vector<TFormat> formats = {profile(640, 480)};
  // With one profile only index 0 is valid, so 1 is the first index past the end. Each of these
  // must return before any task or result is touched.
  for (int p : {-1, 1, 100}) {
    const PassResult result = ProfilePass(list, formats, p, ProfilePassKind::Default, context());
    EXPECT_EQ(single->Index, 5) << p;
    EXPECT_EQ(single->Width, -1) << p;
    EXPECT_FALSE(result.compression.has_value()) << p;
  }
}

TEST_F(SettingsPasses, QualityPositions) {
  // The text has to match one of the four listed sizes, so "7680*4320" gives 0 although it is
  // larger than the entry for 4.
  struct Text {
    const char *text;
    int position;
  } texts[] = {{"720*480", 1},   {"1280*720", 2},         {"1920*1080", 3},        {"3840*2160", 4},
               {"7680*4320", 0}, {"キープオリジナル", 0}, {"スマートフィット", 0}, {"", 0}};
  for (const Text &t : texts)
    EXPECT_EQ(QualityPositionFromSizeText(QString::fromUtf8(t.text)), t.position);

  // A task's size is judged more loosely at the top: 4096 x 2160 and 7680 x 4320 count as 4, while
  // 3001 x 2000 does not. Sharing only a width is not enough, as 1280 x 536 and 720 x 576 show
  // with 0.
  struct Size {
    int w, h, position;
  } sizes[] = {{-1, -1, 0},     {720, 480, 1},   {1280, 720, 2},  {1920, 1080, 3}, {3840, 2160, 4},
               {4096, 2160, 4}, {7680, 4320, 4}, {3001, 2000, 0}, {1280, 536, 0},  {720, 576, 0}};
  for (const Size &s : sizes)
    EXPECT_EQ(QualityPositionFromTaskSize(s.w, s.h), s.position) << s.w << "x" << s.h;
}
