// The common settings of a merge group's parts and the options of the join.
#include "core/MergeJoin.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Splitting on spaces and dropping empty parts means the trailing space of the merge strings below
// leaves no empty token behind. Quotes have no meaning here, so a value with a space inside would
// fall into two tokens.
QStringList tokens(const char *text) { return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts); }
} // namespace

TEST(MergeJoin, ReadsTheFiveValuesOutOfOptions) {
  struct Case {
    const char *options;
    int64_t video, audio;
    int channels, sampleRate;
    double rate;
  };
  // Bitrates are expected in thousands of bits, so 3200k reads as 3200, while the sample rate
  // keeps its full number.
  const Case cases[] = {
      {"-c:v libx264 -b:v 3200k -b:a 128k -ac 2 -ar 44100 -r 25", 3200, 128, 2, 44100, 25},
      {"-b:v 1600k -b:a 192k -ac 6 -ar 48000 -r 29.97", 1600, 192, 6, 48000, 29.97},
      // A rate written as a fraction is the fraction.
      {"-r 15000/1001 -b:v 400k", 400, 0, 0, 0, 15000.0 / 1001},
      {"-r 30000/1001", 0, 0, 0, 0, 30000.0 / 1001},
      {"-r 24000/1001", 0, 0, 0, 0, 24000.0 / 1001},
      {"-r 60000/1001", 0, 0, 0, 0, 60000.0 / 1001},
      // The first of each counts; what is absent or unreadable is 0.
      {"-b:v 800k -b:v 900k -ac x -r 12/0", 800, 0, 0, 0, 0},
      {"-s 640x480 -c:a copy", 0, 0, 0, 0, 0},
      {"-b:v", 0, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    const MergeValues v = Get5vluae_xp(tokens(c.options));
    EXPECT_EQ(v.videoBitrate, c.video);
    EXPECT_EQ(v.audioBitrate, c.audio);
    EXPECT_EQ(v.channels, c.channels);
    EXPECT_EQ(v.sampleRate, c.sampleRate);
    EXPECT_DOUBLE_EQ(v.frameRate, c.rate);
  }
}

TEST(MergeJoin, CommonOptionsOfAGroup) {
  // The two video bitrates average to (3200 + 1600) / 2 = 2400k. The higher audio bitrate, sample
  // rate and frame rate win, but of 2 and 6 channels the lower count does. In the next group the
  // part without a video bitrate still enters the mean as 0, giving (500 + 0) / 2 = 250k, and
  // 15000/1001, about 14.985, beats 12.
  const std::vector<MergeValues> parts = {
      Get5vluae_xp(tokens("-b:v 3200k -b:a 128k -ac 2 -ar 44100 -r 25")),
      Get5vluae_xp(tokens("-b:v 1600k -b:a 192k -ac 6 -ar 48000 -r 29.97"))};
  EXPECT_EQ(MergeOptions(parts), QStringLiteral("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 "));
  // A fraction stays exact; no member and no value give the defaults, never a division by zero.
  EXPECT_EQ(MergeOptions({Get5vluae_xp(tokens("-b:v 500k -r 15000/1001")), Get5vluae_xp(tokens("-r 12"))}),
            QStringLiteral("-b:v 250k -b:a 128k -ac 2 -ar 44100 -r 15000/1001 "));
  // An empty group has its own video default of 1000k, and no -r is written because no member
  // supplies a rate.
  EXPECT_EQ(MergeOptions({}), QStringLiteral("-b:v 1000k -b:a 128k -ac 2 -ar 44100 "));
}

TEST(MergeJoin, CommonSizeOfMembersThatKeepTheirSize) {
  // The heights average to (720 + 480) / 2 = 600, and 600 * 1280 / 720 = 1066.67 is cut to 1066,
  // so the result has the shape of the 1280x720 member. The mean width of 960 is not used. Members
  // of unknown size, with sides of -1 or 0, must stay out of the mean.
  EXPECT_EQ(CommonMergeSize({{1280, 720}, {640, 480}}), QSize(1066, 600));
  EXPECT_EQ(CommonMergeSize({{1920, 1080}, {-1, -1}}), QSize(1920, 1080));
  EXPECT_TRUE(CommonMergeSize({{-1, -1}, {0, 0}}).isEmpty());
  EXPECT_TRUE(CommonMergeSize({}).isEmpty());
}

TEST(MergeJoin, PartsGroupedByTheirGroupNumber) {
  const QString dir = QStringLiteral("/data/MergeVideo/");
  const QStringList parts = {dir + "Merge_Temp1-0.mp4", dir + "Merge_Temp1-1.mp4", dir + "Merge_Temp2-0.mp4",
                             dir + "Merge_Temp2-1.mp4", dir + "Merge_Temp12-0.mp4"};
  // The number before the dash has to be compared whole: Merge_Temp12 starts with the same
  // characters as Merge_Temp1 but forms a group of its own. Parts keep their order inside a group,
  // which is the order they are joined in.
  const std::vector<QStringList> groups = GroupMergeParts(parts);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], parts.mid(0, 2));
  EXPECT_EQ(groups[1], parts.mid(2, 2));
  EXPECT_EQ(groups[2], parts.mid(4, 1));
  EXPECT_TRUE(GroupMergeParts({}).empty());
}

TEST(MergeJoin, JoinFrameSizeAndOptions) {
  EXPECT_EQ(JoinFrameSize(tokens("-c:v libx264 -s 1280x720 -b:v 900k")), QSize(1280, 720));
  EXPECT_EQ(JoinFrameSize(tokens("-c:v libx264 -b:v 900k")), QSize(720, 480));
  EXPECT_EQ(JoinFrameSize(tokens("-s x")), QSize(720, 480));

  const QString merge = QStringLiteral("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 ");
  const QStringList part = tokens("-c:v h264_nvenc -b:v 1600k -s 1280x720 -aspect 16:9 -vf crop=10:10:0:0 "
                                  "-map 0:0 -map 1:0 -t 12.5 -ac 6 -ar 44100 -r 25 -b:a 128k -c:a aac");
  // Common values come first, and the part adds its video encoder, size and audio encoder. Its
  // crop, maps and trim are left out, since they would act a second time on material that already
  // went through them.
  const QStringList join = JoinOutputOptions(merge, part, QSize(1280, 720));
  EXPECT_EQ(join, tokens("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 -c:v libx264 -s 1280x720 -c:a aac"));
  for (const char *absent : {"-map", "-vf", "-t", "-aspect", "h264_nvenc"})
    EXPECT_FALSE(join.contains(QLatin1String(absent))) << absent;

  // Other hardware encoders, a stream copy, and libx264 above full HD.
  EXPECT_EQ(JoinOutputOptions(merge, tokens("-c:v hevc_qsv -c:a copy"), QSize(720, 480)),
            tokens("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 -c:v libx265"));
  // A copy is not carried over to the join: the encoder option is dropped altogether instead of
  // being written as copy.
  EXPECT_EQ(JoinOutputOptions(merge, tokens("-c:v copy -c:a aac"), QSize(720, 480)),
            tokens("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 -c:a aac"));
  // With 1088 lines the picture is above 1080 and gets mpeg4, while 1920x1080 itself, checked
  // next, still gets libx264.
  EXPECT_EQ(JoinOutputOptions(merge, tokens("-c:v h264_qsv -s 1920x1088"), QSize(1920, 1088)),
            tokens("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 -c:v mpeg4 -s 1920x1088"));
  EXPECT_EQ(JoinOutputOptions(merge, tokens("-c:v libx264"), QSize(1920, 1080)),
            tokens("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 -c:v libx264"));
}

TEST(MergeJoin, ExtensionAndSilence) {
  EXPECT_EQ(JoinOutputExtension(QStringLiteral(".dvd")), QStringLiteral(".vob"));
  EXPECT_EQ(JoinOutputExtension(QStringLiteral(".dv")), QStringLiteral(".dv"));
  EXPECT_EQ(JoinOutputExtension(QStringLiteral(".mp4")), QStringLiteral(".mp4"));
  // Microseconds go in and seconds come out with two added: 10,500,000 gives 10.5 + 2 = 12.5, and
  // a length of 0 gives 2.
  EXPECT_EQ(SilentAudioSeconds(10500000), QStringLiteral("12.5"));
  EXPECT_EQ(SilentAudioSeconds(0), QStringLiteral("2"));
}

TEST(MergeJoin, PartOptions) {
  const QString merge = QStringLiteral("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97 ");
  // The number passed to MergePartOptions is the video stream used when the member has no map yet,
  // so 2 gives -map 0:2. The silence is the second input, hence 1:0.
  const QStringList common = tokens("-b:v 2400k -b:a 192k -ac 2 -ar 48000 -r 29.97");
  // A member with sound: its own values give way to the common ones.
  EXPECT_EQ(
      MergePartOptions(merge,
                       tokens("-c:v libx264 -b:v 900k -s 640x480 -r 25 -b:a 96k -ac 1 -ar 22050 -map 0:0 "
                              "-map 0:1"),
                       0),
      common + tokens("-c:v libx264 -s 640x480 -map 0:0 -map 0:1"));
  // Without sound: the picture mapped once, the silence as the sound, the part as long as the member.
  EXPECT_EQ(MergePartOptions(merge, tokens("-c:v libx264 -map 0:0"), 0, QStringLiteral("10.5")),
            common + tokens("-c:v libx264 -map 0:0 -map 1:0 -t 10.5"));
  EXPECT_EQ(MergePartOptions(merge, tokens("-c:v libx264"), 2, QStringLiteral("10.5")),
            common + tokens("-c:v libx264 -map 0:2 -map 1:0 -t 10.5"));
  // A trimmed member ends with its trim.
  EXPECT_EQ(MergePartOptions(merge, tokens("-c:v libx264 -t 3 -map 0:0"), 0, QStringLiteral("10.5")),
            common + tokens("-c:v libx264 -t 3 -map 0:0 -map 1:0"));
}

TEST(MergeJoin, ClearingTheMergeFolderDeletesOnlyItsOwnFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList own = {"Merge_Temp1-0.mp4", "Merge_Temp12-3.avi", "temp0.wav", "temp1-2.wav"};
  // These names miss the folder's own patterns narrowly: mytemp.wav has text before temp,
  // temp0.wav.bak has text after the extension, and Merge.mp4 lacks _Temp and its numbers.
  const QStringList others = {"keep.mp4", "notes.txt", "mytemp.wav", "temp0.wav.bak", "Merge.mp4"};
  for (const QString &name : own + others) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  ASSERT_TRUE(QDir(dir.path()).mkdir("Merge_Temp_folder"));
  // Four files are removed and 0 is still expected, so the result is not a count of deleted files.
  EXPECT_EQ(ClearMergeFolder(dir.path()), 0);
  QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  left.sort();
  QStringList expected = others + QStringList{"Merge_Temp_folder"};
  expected.sort();
  EXPECT_EQ(left, expected);
  EXPECT_EQ(ClearMergeFolder(QString()), 0);
}
