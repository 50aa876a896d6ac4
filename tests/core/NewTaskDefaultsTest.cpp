/*
 * Checks how a new conversion task gets its values from a chosen profile and how its output size
 * is estimated. ApplyNewTaskDefaults copies the profile into the task and resets leftovers, then
 * CompleteNewTaskDefaults fills the trim range, the state and the size text and returns which
 * compression controls may be used. Beneath them, EstimateVideoBitrate turns a picture size or a
 * source bitrate into bits per second by means of the codec tables, and EstimateOutputSize turns
 * bitrates and a time range into text. The expected numbers depend on those tables, so a changed
 * divisor shows up in several tests at once.
 */
#include "core/NewTaskDefaults.h"

#include "core/TextHelpers.h"

#include <gtest/gtest.h>

namespace {

// A width, height or video bitrate of -1 stands for no fixed value: the sides then come from the
// source and the bitrate is estimated. Bitrates are in bits per second.
TFormat profile(int w, int h, const QString &encoder, int64_t videoBitrate = -1) {
  TFormat p;
  p.Name = QStringLiteral("Test profile");
  p.FourCC = QStringLiteral("MP4");
  p.Format = QStringLiteral(".mp4");
  p.Width = w;
  p.Height = h;
  p.VideoEncoder = encoder;
  p.Video_Bitrate = videoBitrate;
  p.Audio_Bitrate = 128000;
  return p;
}

TDVDItem source(int w, int h, const QString &codec, int64_t bitrate) {
  TDVDItem t;
  t.S_WIDTH = w;
  t.S_HEIGHT = h;
  t.s_VideoEncoder = codec;
  t.s_Video_Bitrate = bitrate;
  t.s_Audio_Bitrate = 192000;
  return t;
}

} // namespace

TEST(NewTaskDefaultsTables, DivisorWeightAndFloor) {
  // The divisor turns pixels into a rate: 1920 * 1080 / 288 = 7200 kbit/s for libx264. The two
  // columns differ just for codecs outside the table, 300 on the pixel path and 160 on the
  // lossless one. Names are matched with their case, so H264 counts as unknown.
  struct Row {
    const char *codec;
    double pixelPath, losslessPath;
  } rows[] = {{"h264", 288, 288},
              {"libx264", 288, 288},
              {"avc1", 288, 288},
              {"libx265", 576, 576},
              {"libvpx-vp9", 576, 576},
              {"xvid", 172.8, 172.8},
              {"msmpeg4", 172.8, 172.8},
              {"mpeg2video", 115.2, 115.2},
              {"mpeg1", 115.2, 115.2},
              {"theora", 300, 160},
              {"", 300, 160},
              {"H264", 300, 160}};
  for (const Row &r : rows) {
    EXPECT_DOUBLE_EQ(OutputCodecDivisor(QString::fromLatin1(r.codec), false), r.pixelPath) << r.codec;
    EXPECT_DOUBLE_EQ(OutputCodecDivisor(QString::fromLatin1(r.codec), true), r.losslessPath) << r.codec;
  }

  // Weights are whole numbers, so 172.8 and 115.2 appear as 173 and 115. Parts of a name are
  // enough for a match: msmpeg4v3 gets the mpeg4 weight, and in "h264 mpeg4" the mpeg4 part
  // decides. Names without an entry, the empty one too, weigh 160.
  struct Weight {
    const char *name;
    int z;
  } weights[] = {{"hevc", 160},       {"h264", 288},      {"vp9", 576}, {"h264 mpeg4", 173},
                 {"mpeg2video", 115}, {"msmpeg4v3", 173}, {"", 160}};
  for (const Weight &w : weights)
    EXPECT_EQ(SourceCodecWeight(QString::fromLatin1(w.name)), w.z) << w.name;

  for (const char *c : {"msmpeg4", "mpeg4", "xvid", "divx", "wmv1", "wmv2", "wmv3"})
    EXPECT_TRUE(IsFloorCodec(QString::fromLatin1(c))) << c;
  // Floor codecs are matched by their whole name, so libxvid is not one although xvid is.
  for (const char *c : {"libx264", "mpeg2video", "libxvid", ""})
    EXPECT_FALSE(IsFloorCodec(QString::fromLatin1(c))) << c;
}

TEST(NewTaskDefaultsEstimate, CodecBitrateRule) {
  // Without the lossless switch the rate is output pixels * 1000 / divisor, so mpeg4 at 1920x1080
  // gives 2073600 / 172.8 = 12000 kbit/s. With it, the source rate is scaled by pixels and by
  // weight over divisor: 4,000,000 * 2.25 * 288 / 172.8 = 15,000,000. Compression then takes its
  // percentage, but mpeg4 stops at a floor: 10 percent of 12,000,000 would be 1,200,000, and
  // 2,253,913 is kept.
  struct Row {
    const char *what;
    TDVDItem task;
    TFormat p;
    // The three values in braces are the lossless switch, the compression switch and the
    // percentage.
    EstimateSwitches sw;
    QString found;
    int64_t expected;
  } rows[] = {
      {"pixel path libx264",
       source(640, 480, "h264", 1000000),
       profile(1920, 1080, "libx264"),
       {},
       {},
       7200000},
      {"pixel path mpeg4 above its floor",
       source(640, 480, "h264", 1000000),
       profile(1920, 1080, "mpeg4"),
       {},
       {},
       12000000},
      {"pixel path codec outside the table",
       source(640, 480, "h264", 1000000),
       profile(1920, 1080, "theora"),
       {},
       {},
       6912000},
      {"lossless libx264",
       source(1280, 720, "h264", 4000000),
       profile(1920, 1080, "libx264"),
       {true, false, 100},
       {},
       9000000},
      {"lossless mpeg4",
       source(1280, 720, "h264", 4000000),
       profile(1920, 1080, "mpeg4"),
       {true, false, 100},
       {},
       15000000},
      {"compressed to half",
       source(640, 480, "h264", 1000000),
       profile(1920, 1080, "libx264"),
       {false, true, 50},
       {},
       3600000},
      {"halved mpeg4 keeps its floor",
       source(640, 480, "h264", 1000000),
       profile(1920, 1080, "mpeg4"),
       {false, true, 10},
       {},
       2253913},
      {"lossless halved",
       source(1280, 720, "h264", 4000000),
       profile(1920, 1080, "libx264"),
       {true, true, 50},
       {},
       4500000},
      {"smart fit takes the container's encoder",
       source(640, 480, "h264", 1000000),
       profile(1920, 1080, QStringLiteral("スマートフィット")),
       {},
       QStringLiteral("mpeg4"),
       12000000},
      {"-1 takes the container's encoder",
       source(640, 480, "h264", 1000000),
       profile(1920, 1080, "-1"),
       {},
       QStringLiteral("libx264"),
       7200000},
      {"source size kept", source(1280, 720, "h264", 1000000), profile(-1, -1, "libx264"), {}, {}, 3200000},
      {"lossless with unknown source rate uses 2000 kbit/s",
       source(1920, 1080, "h264", 0),
       profile(-1, -1, "libx264"),
       {true, false, 100},
       {},
       2000000},
      {"audio-only source: 1 pixel", source(-1, -1, "", 500000), profile(-1, -1, "libx264"), {}, {}, 3},
      {"audio-only source, lossless: no scaling and no division by zero",
       source(-1, -1, "", 0),
       profile(-1, -1, "libx264"),
       {true, false, 100},
       {},
       1111111},
      {"zero-sized source, lossless: not scaled",
       source(0, 0, "h264", 4000000),
       profile(1920, 1080, "libx264"),
       {true, false, 100},
       {},
       4000000},
      {"beyond 32 bits",
       source(7680, 4320, "vp9", 1000000000),
       profile(7680, 4320, "mpeg2video"),
       {true, false, 100},
       {},
       5000000000LL},
  };
  for (const Row &r : rows) {
    CompressionState state;
    EXPECT_EQ(EstimateVideoBitrate(r.task, r.p, r.sw, r.found, &state), r.expected) << r.what;
    // The compression switch stays usable because none of these profiles fixes a video bitrate;
    // the button follows the switch itself.
    EXPECT_TRUE(state.switchEnabled) << r.what;
    EXPECT_EQ(state.buttonEnabled, r.sw.compress) << r.what;
  }
}

TEST(NewTaskDefaultsEstimate, SizeText) {
  TDVDItem t;
  struct Row {
    // Sixty seconds at 7,200,000 + 128,000 bit/s are 54,960,000 bytes, or 52.4 units of 1,048,576
    // bytes, shown as 52 MB. A bitrate of -1 must count as nothing and not be subtracted.
    int64_t start, end, audio, video;
    const char *text;
  } rows[] = {
      {0, 60000000, 128000, 7200000, "52 MB"},
      {0, 3600000000LL, 128000, 7200000, "3.1 GB"},
      {10000000, 70000000, 128000, 7200000, "52 MB"}, // the trim range counts
      {0, 0, 128000, 7200000, "0 MB"},
      {50, 10, 128000, 7200000, "0 MB"},                   // an inverted range is empty
      {0, 60000000, -1, 0, "0 MB"},                        // no audio, no video
      {0, 8589934592000000LL, 8000000, 0, "8000000.0 GB"}, // 64-bit range
  };
  for (const Row &r : rows) {
    t.StartTime = r.start;
    t.EndTime = r.end;
    EXPECT_EQ(EstimateOutputSize(t, r.audio, r.video), QString::fromLatin1(r.text)) << r.text;
  }
  // The GB form starts at 1024 MB.
  t.StartTime = 0;
  t.EndTime = 1048577000; // just over 1048.576 s at 1000 kilobytes per second: 1024 MB
  // The border is 1,073,741,824 bytes: 8,192,000 bit/s are 1,024,000 bytes per second, which reach
  // it after 1048.576 seconds.
  EXPECT_EQ(EstimateOutputSize(t, 0, 8192000), QStringLiteral("1.0 GB"));
  t.EndTime = 1047576000;
  EXPECT_EQ(EstimateOutputSize(t, 0, 8192000), QStringLiteral("1023 MB"));
}

TEST(NewTaskDefaultsApply, ProfileCopyAndState) {
  TFormat p = profile(1280, 720, "libx264", -1);
  p.Frame_Rate = 29.97;
  p.Sample_Rate = 48000;
  p.Channels = 2;
  p.Interpolation = 1;
  p.ResizeStyle = 2;
  p.Zoom = 3;
  p.AudioEncoder = QStringLiteral("aac");
  p.Norm = 4;
  p.Formate = 5;

  // A slider position stands for ten percent per step, so 5 gives 50 and 20 gives 200. Position 10
  // would be 100 percent and is stored as -1, the value for an unchanged volume.
  struct Row {
    int position, volume;
  } volumes[] = {{10, -1}, {5, 50}, {0, 0}, {20, 200}};
  for (const Row &v : volumes) {
    NewTaskInputs in;
    in.profile = p;
    in.profileIndex = 7;
    in.volumePosition = v.position;
    TDVDItem t;
    // The task starts out with leftovers of an earlier use, so the checks below prove that
    // applying a profile clears the progress, the disc and merge flags and the merge members.
    t.Progress = 55;
    t.DVDMAIN = true;
    t.Merge = true;
    t.MergeItem.push_back(std::make_shared<TDVDItem>());
    ApplyNewTaskDefaults(t, in);
    EXPECT_EQ(t.Audio_Volume, v.volume);
    EXPECT_EQ(t.Index, 7);
    EXPECT_EQ(t.PROFILE, p.Name);
    EXPECT_EQ(t.FourCC, QStringLiteral("MP4"));
    EXPECT_EQ(t.EXT, QStringLiteral(".mp4"));
    EXPECT_EQ(t.Width, 1280);
    EXPECT_EQ(t.Height, 720);
    EXPECT_EQ(t.Video_Bitrate, -1);
    EXPECT_DOUBLE_EQ(t.Frame_Rate, 29.97);
    EXPECT_EQ(t.Sample_Rate, 48000);
    EXPECT_EQ(t.Audio_Bitrate, 128000);
    EXPECT_EQ(t.Channels, 2);
    EXPECT_EQ(t.Interpolation, 1);
    EXPECT_EQ(t.ResizeStyle, 2);
    EXPECT_EQ(t.Zoom, 3);
    EXPECT_EQ(t.AudioEncoder, QStringLiteral("aac"));
    EXPECT_EQ(t.VideoEncoder, QStringLiteral("libx264"));
    EXPECT_EQ(t.Norm, 4);
    EXPECT_EQ(t.Formate, 5);
    EXPECT_EQ(t.Progress, 0);
    EXPECT_EQ(t._converter, QStringLiteral("0"));
    EXPECT_FALSE(t.DVDMAIN);
    EXPECT_FALSE(t.Merge);
    EXPECT_TRUE(t.MergeItem.empty());
  }
}

TEST(NewTaskDefaultsApply, CompleteFollowsTheProfileBitrate) {
  NewTaskInputs in;
  in.profile = profile(1920, 1080, "libx264");
  // With no audio bitrate in the profile, the source's own 128,000 bit/s has to enter the
  // estimate.
  in.profile.Audio_Bitrate = -1;
  TDVDItem t = source(640, 480, "h264", 1000000);
  t.s_Audio_Bitrate = 128000;
  t.FDuration = 60000000;
  t.Size_s = QStringLiteral("12.34 MB");
  // Picture edits and a trim are set beforehand because completing a task must undo them and open
  // the range to the full duration.
  t.light = 3;
  t.vflip = true;
  t.Crop = true;
  t.cx2 = 9;
  t.x2 = 4;
  t.Clip = true;
  t.StartTime = 5;
  ApplyNewTaskDefaults(t, in);
  CompressionState s = CompleteNewTaskDefaults(t, in);
  EXPECT_TRUE(s.switchEnabled);
  EXPECT_FALSE(s.buttonEnabled);
  EXPECT_EQ(t.Size_t, QStringLiteral("52 MB")); // source audio 128 kbit/s + 7.2 Mbit/s over 60 s
  EXPECT_EQ(t.Video_Bitrate, -1);               // the rule feeds the estimate only
  EXPECT_EQ(t.State, QStringLiteral("Ready"));
  EXPECT_EQ(t.length, FormatPlayTime(60000000));
  EXPECT_EQ(t.StartTime, 0);
  EXPECT_EQ(t.EndTime, 60000000);
  EXPECT_FALSE(t.Clip);
  EXPECT_EQ(t.light, 0);
  EXPECT_FALSE(t.vflip);
  EXPECT_FALSE(t.Crop);
  EXPECT_EQ(t.cx2, 0);
  EXPECT_EQ(t.x2, 0);

  // The switch down: the button may be used.
  in.switches.compress = true;
  in.switches.compressPercent = 50;
  // Half of 7,200,000 plus the audio is 3,728,000 bit/s, which over 60 seconds makes 26.7 MB,
  // rounded to 27.
  s = CompleteNewTaskDefaults(t, in);
  EXPECT_TRUE(s.switchEnabled);
  EXPECT_TRUE(s.buttonEnabled);
  EXPECT_EQ(t.Size_t, QStringLiteral("27 MB"));

  // A fixed video bitrate disables the compression controls and is used as it is.
  in.profile.Video_Bitrate = 1000000;
  s = CompleteNewTaskDefaults(t, in);
  EXPECT_FALSE(s.switchEnabled);
  EXPECT_FALSE(s.buttonEnabled);
  EXPECT_EQ(t.Size_t, QStringLiteral("8 MB"));

  // The container's encoder is asked for when the profile names none.
  in.profile.Video_Bitrate = -1;
  in.profile.VideoEncoder.clear();
  // Resetting the switches removes the 50 percent, which would otherwise halve the rate expected
  // next.
  in.switches = {};
  QString asked;
  in.defaultVideoEncoder = [&](const QString &ext) {
    asked = ext;
    return QStringLiteral("mpeg4");
  };
  CompleteNewTaskDefaults(t, in);
  EXPECT_EQ(asked, QStringLiteral(".mp4"));
  EXPECT_EQ(t.Size_t, QStringLiteral("87 MB")); // 12,000,000 + 128,000 bit/s over 60 s

  // A stream copy is as large as its source.
  in.isCopy = [](TDVDItem &, const QString &ext) { return ext == QLatin1String(".mp4"); };
  CompleteNewTaskDefaults(t, in);
  // The size is the source's own text taken over unchanged, not a number worked out from bitrates.
  EXPECT_EQ(t.Size_t, QStringLiteral("12.34 MB"));
}

TEST(NewTaskDefaultsApply, AudioOnlySourceIsNearlyTheAudio) {
  NewTaskInputs in;
  in.profile = profile(-1, -1, "libx264");
  TDVDItem t = source(-1, -1, "", 500000);
  // The picture counts as one pixel and adds 3 bit/s. The profile's 128,000 is used here, as the
  // source's 192,000 would give about 14 MB.
  t.FDuration = 600000000; // 10 minutes at 128 kbit/s: 9.2 MB
  ApplyNewTaskDefaults(t, in);
  CompleteNewTaskDefaults(t, in);
  EXPECT_EQ(t.Size_t, QStringLiteral("9 MB"));
}

TEST(NewTaskDefaultsLookup, ContainerDefaultEncoders) {
  EXPECT_EQ(DefaultVideoEncoderName(QStringLiteral(".mp4")), QStringLiteral("libx264"));
  EXPECT_EQ(DefaultVideoEncoderName(QStringLiteral(".mpg")), QStringLiteral("mpeg2video"));
  EXPECT_EQ(DefaultVideoEncoderName(QStringLiteral(".flv")), QStringLiteral("flv"));
  EXPECT_EQ(DefaultVideoEncoderName(QStringLiteral("aaa.h264")), QStringLiteral("libx264"));
  // An empty name is the answer both for a container without video and for an extension no muxer
  // claims.
  EXPECT_TRUE(DefaultVideoEncoderName(QStringLiteral(".wav")).isEmpty()); // no video in the muxer
  EXPECT_TRUE(DefaultVideoEncoderName(QStringLiteral(".nosuchext")).isEmpty());
}
