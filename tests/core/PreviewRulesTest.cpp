// The preview's rules: the tracks a task plays, where its pictures go, the aspect and the
// letter-box, the seek bar and the volume knob.
#include "core/PreviewRules.h"

#include <gtest/gtest.h>

#include <optional>

using namespace PreviewRules;

namespace {
TDVDItem taskWith(const QStringList &audio, int audioIndex, const QStringList &subtitles, int subtitleIndex) {
  TDVDItem t;
  t.Audio_list = audio;
  t.Audio_index = audioIndex;
  t.Subtitle_list = subtitles;
  t.Subtitle_index = subtitleIndex;
  return t;
}
const QStringList NoSubtitles{QStringLiteral("なし"), QStringLiteral("サブタイトルの追加")};
} // namespace

TEST(PreviewRules, TheChosenAudioEntryGivesItsStreamNumber) {
  struct Case {
    const char *what;
    QStringList audio;
    int index;
    QStringList subtitles;
    std::optional<int> stream;
  } cases[] = {
      {"a plain entry", {QStringLiteral("English aac, 48000 Hz, stereo,1")}, 0, NoSubtitles, 1},
      {"the second track", {QStringLiteral("English,1"), QStringLiteral("Deutsch,2")}, 1, NoSubtitles, 2},
      {"a title with commas", {QStringLiteral("Director, commentary, aac,12")}, 0, NoSubtitles, 12},
      // Subtitle streams numbered before the audio do not shift it: the player counts every stream.
      {"audio 3 after subtitle 2",
       {QStringLiteral("English,3")},
       0,
       {QStringLiteral("なし"), QStringLiteral("subrip English,2"), QStringLiteral("* mine.srt"),
        QStringLiteral("サブタイトルの追加")},
       3},
      {"no sound", {QStringLiteral("なし")}, 0, NoSubtitles, -1},
      {"a placeholder without a number", {QStringLiteral("ランゲージ 1")}, 0, NoSubtitles, std::nullopt},
      {"an index outside the list", {QStringLiteral("English,1")}, 4, NoSubtitles, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AudioStream(taskWith(c.audio, c.index, c.subtitles, 0)), c.stream);
  }
}

TEST(PreviewRules, TheChosenSubtitleEntryGivesTheStreamThePlayerDrawsOrTheTasksCues) {
  const QStringList list{QStringLiteral("なし"),
                         QStringLiteral("subrip English, Forced,2"),
                         QStringLiteral("dvb_subtitle ,11"),
                         QStringLiteral("サブタイトル 4"),
                         QStringLiteral("* mine.srt"),
                         QStringLiteral("サブタイトルの追加")};
  struct Case {
    int index;
    int stream;
    bool cues;
  } cases[] = {
      {0, -1, false}, // none chosen
      {1, 2, false},  // an embedded text stream, its number after the last comma
      {2, 11, false}, // a picture stream numbered 10 or more
      {3, -1, false}, // a placeholder without a number
      {4, -1, true},  // the user's file: drawn from the task's cues
      {5, -1, false}, // the add entry
      {9, -1, false}, // outside the list
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    const TDVDItem t = taskWith({QStringLiteral("English,1")}, 0, list, c.index);
    EXPECT_EQ(SubtitleStream(t), c.stream);
    EXPECT_EQ(DrawsTaskCues(t), c.cues);
  }
}

TEST(PreviewRules, ThePicturesGoWhereTheExtensionAndTheSubtitleSay) {
  struct Case {
    bool video;
    const char *file;
    const char *subtitle;
    PictureTarget target;
  } cases[] = {
      {true, "/m/clip.mp4", "なし", PictureTarget::PaintBox},
      {true, "/m/Clip.MKV", "subrip English,2", PictureTarget::PaintBox},
      {true, "/m/clip.mkv", "dvb_subtitle ,3", PictureTarget::ScreenVideo},
      {true, "/m/rec.trp", "なし", PictureTarget::ScreenVideo},
      {true, "/m/REC.WTV", "なし", PictureTarget::ScreenVideo},
      {false, "/m/rec.trp", "なし", PictureTarget::ScreenVideo},
      {true, "/m/song.mp3", "なし", PictureTarget::Waves}, // a cover picture or not, an MP3 shows waves
      {true, "/m/song.M4A", "なし", PictureTarget::Waves},
      {false, "/m/voice.wav", "なし", PictureTarget::Waves},
      {false, "/m/voice.ogg", "* mine.srt", PictureTarget::Waves},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ChooseTarget(c.video, QString::fromUtf8(c.file), QString::fromUtf8(c.subtitle)), c.target);
  }
}

TEST(PreviewRules, AspectComesFromTheStreamOrTheSarText) {
  const QString info =
      QStringLiteral("Stream #0:0: Video: mpeg2video, yuv420p, 720x576 [SAR %1 DAR 16:9], 25 fps");
  struct Case {
    double stream;
    QString text;
    double aspect;
  } cases[] = {
      {1.5, info.arg(QStringLiteral("2:1")), 1.5},
      {0, info.arg(QStringLiteral("64:45")), 64.0 / 45},
      {-1, info.arg(QStringLiteral("16:15")), 16.0 / 15},
      {0, info.arg(QStringLiteral("a:2")), 0.5},
      {0, info.arg(QStringLiteral("a:0")), 1},
      {0, info.arg(QStringLiteral("4:0")), 1},
      {0, info.arg(QStringLiteral("0:1")), 1},
      {0, QStringLiteral("Stream #0:0: Video: h264, 640x360, 25 fps"), 1},
      {0, QStringLiteral("ends with SAR 3:2"), 1.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_DOUBLE_EQ(AspectFrom(c.stream, c.text), c.aspect);
  }
}

TEST(PreviewRules, FitRectLetterBoxesAndGuardsItsDivisions) {
  const QRect area(0, 0, 689, 401);
  // Full HD fills the width with bars of 7 rows.
  EXPECT_EQ(FitRect(QRect(0, 0, 1920, 1080), area, 1), QRect(0, 7, 689, 387));
  // A tall picture fills the height, centred.
  EXPECT_EQ(FitRect(QRect(0, 0, 480, 640), area, 1), QRect(194, 0, 301, 401));
  // Wide pixels make the picture wider: 720 x 576 at 64:45 is 16:9 on screen.
  EXPECT_EQ(FitRect(QRect(0, 0, 720, 576), area, 64.0 / 45), QRect(0, 7, 689, 387));
  // The target's own offset is kept.
  EXPECT_EQ(FitRect(QRect(0, 0, 1920, 1080), QRect(0, 21, 689, 401), 1), QRect(0, 28, 689, 387));
  // An aspect of 0 (or below) counts as 1; empty pictures or targets fit nowhere.
  EXPECT_EQ(FitRect(QRect(0, 0, 1920, 1080), area, 0), QRect(0, 7, 689, 387));
  EXPECT_EQ(FitRect(QRect(0, 0, 1920, 1080), area, -2), QRect(0, 7, 689, 387));
  EXPECT_TRUE(FitRect(QRect(0, 0, 1920, 0), area, 1).isEmpty());
  EXPECT_TRUE(FitRect(QRect(0, 0, 1920, 1080), QRect(0, 0, 689, 0), 1).isEmpty());
}

TEST(PreviewRules, SeekBarAndVolumeKnobEnds) {
  EXPECT_EQ(SliderValue(5'000'000, 10'000'000), 500);
  EXPECT_EQ(SliderValue(10'000'000, 10'000'000), 1000);
  EXPECT_EQ(SliderValue(12'000'000, 10'000'000), 1000);
  EXPECT_EQ(SliderValue(5'000'000, 0), 0); // an unknown duration keeps the bar at its start
  EXPECT_EQ(SliderValue(-1, 10'000'000), 0);
  EXPECT_EQ(SliderTime(1000, 10'000'000), 10'000'000);
  EXPECT_EQ(SliderTime(250, 10'000'000), 2'500'000);
  EXPECT_EQ(SliderTime(500, 0), 0);

  EXPECT_EQ(VolumeForKnob(VolumeTravel), 128);
  EXPECT_EQ(VolumeForKnob(0), 0);
  EXPECT_EQ(VolumeForKnob(27), 64);
  EXPECT_EQ(VolumeForKnob(VolumeTravel + 9), 128);
  EXPECT_EQ(VolumeForKnob(-3), 0);
  EXPECT_EQ(KnobForVolume(128), VolumeTravel);
  EXPECT_EQ(KnobForVolume(64), 27);
  EXPECT_EQ(KnobForVolume(0), 0);

  EXPECT_EQ(ShortDurationText(QStringLiteral("00:01:05.250")), QStringLiteral("00:01:05"));
  EXPECT_EQ(ShortDurationText(QStringLiteral("00:01:05")), QStringLiteral("00:01:05"));
}
