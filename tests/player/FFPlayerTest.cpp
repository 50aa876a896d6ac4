// The player playing real files into its screen widget, with the dummy sound driver: events, pause,
// paused seeks to exact frames, the end of the file, hooks, tracks, waves, subtitles and refusals.
#include "MediaFixtures.h"
#include "TestSupport.h"

#include "media/FFPlayer.h"
#include "ui/player/PlayerScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>

using media::FFPlayer;
using media::PlayState;
using testsupport::TimeScale;
using testsupport::waitFor;

namespace {

// The frame of countingMp4 a picture shows, read from its centre.
int frameShown(const QImage &picture) {
  if (picture.isNull()) return -1;
  const int grey = qRed(picture.pixel(picture.width() / 2, picture.height() / 2));
  return int(std::lround(grey * 219.0 / (4.0 * 255.0)));
}

// Lets what is on its way arrive (longer under the sanitizers, see TimeScale).
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  waitFor([&] { return t.elapsed() >= testsupport::scaledMs(ms); }, ms + 1000);
}

class PlayerTest : public ::testing::Test {
protected:
  void SetUp() override {
    screen.resize(320, 240);
    screen.show();
    QObject::connect(&player, &FFPlayer::fileOpened, [this](qint64 d) { opened.push_back(d); });
    QObject::connect(&player, &FFPlayer::position, [this](qint64 pts) {
      positions.push_back(pts);
      positionTimes.push_back(clock.elapsed());
    });
    QObject::connect(&player, &FFPlayer::stateChanged, [this](PlayState s) { states.push_back(s); });
    clock.start();
  }
  void TearDown() override { player.Stop(true); }

  // Seeks while paused and waits for the picture of `frame` of a counting clip; its time is then
  // the reported and the current position.
  void seekPausedTo(qint64 target, int frame) {
    // The position of the picture shown before can still be on its way (it is posted before the
    // picture shows): it is taken in first, so that only the seek's own one is looked at.
    QCoreApplication::processEvents();
    positions.clear();
    ASSERT_TRUE(player.Seek(target, media::SeekBackward | media::SeekAnyFrame));
    ASSERT_TRUE(
        waitFor([&] { return !positions.empty() && frameShown(screen.shownPicture()) == frame; }, 3000))
        << "shown " << frameShown(screen.shownPicture());
    EXPECT_EQ(positions.back(), frame * 40'000);
    EXPECT_EQ(player.CurrentPTS(), frame * 40'000);
    EXPECT_TRUE(player.isPaused());
  }

  bool sawState(PlayState s) const { return std::find(states.begin(), states.end(), s) != states.end(); }
  bool waitForState(PlayState s, int ms = 10000) {
    return waitFor([&] { return sawState(s); }, ms);
  }

  PlayerScreen screen;
  FFPlayer player;
  QElapsedTimer clock;
  std::vector<qint64> opened;
  std::vector<qint64> positions;
  std::vector<qint64> positionTimes;
  std::vector<PlayState> states;
};

TEST_F(PlayerTest, PlaysToTheEndWithTheOpenPositionAndStateEvents) {
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen)) << player.LastErrMsg().toStdString();
  EXPECT_TRUE(player.isOpen());
  EXPECT_FALSE(player.isPaused());
  ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 5000));
  EXPECT_NEAR(double(opened.front()), 2'000'000, 100'000);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), PlayState::Play);

  ASSERT_TRUE(waitForState(PlayState::EndOfFile, 15000));
  // Positions about every 50 ms, moving forward through the file.
  ASSERT_GE(positions.size(), 15u);
  const double interval = double(positionTimes.back() - positionTimes.front()) / double(positions.size() - 1);
  EXPECT_GT(interval, 30);
  EXPECT_LT(interval, 150);
  // Under the sanitizers the sound decoding can fall far enough behind that the sound sets the
  // clock back by more than the small steps the time shown holds back; there the order is not
  // checked.
  if (TimeScale == 1) EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GT(positions.back(), 1'500'000);
  // Pictures reached the screen, fitted to it, and the last one is the end of the clip.
  EXPECT_GE(screen.presentedCount(), 10);
  settle(100);
  EXPECT_EQ(screen.shownPicture().size(), QSize(320, 240));
  EXPECT_GE(frameShown(screen.shownPicture()), 45);
}

TEST_F(PlayerTest, PauseHoldsThePictureAndTheTimeAndResumeGoesOn) {
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen));
  // Under the sanitizers the pictures can lag the sound by more than 400 ms at first: there the
  // pause also waits until the shown picture has caught up with the time.
  const auto caughtUp = [&] {
    return std::abs(frameShown(screen.shownPicture()) * 40'000 - player.CurrentPTS()) < 120'000;
  };
  ASSERT_TRUE(
      waitFor([&] { return player.CurrentPTS() > 400'000 && (TimeScale == 1 || caughtUp()); }, 10000));
  player.Pause();
  EXPECT_TRUE(player.isPaused());
  EXPECT_EQ(states.back(), PlayState::Pause);
  settle(60); // what was already on its way
  const qint64 held = player.CurrentPTS();
  const int pictures = screen.presentedCount();
  const size_t reported = positions.size();
  settle(300);
  EXPECT_EQ(player.CurrentPTS(), held);
  EXPECT_EQ(screen.presentedCount(), pictures);
  EXPECT_EQ(positions.size(), reported);
  EXPECT_NEAR(frameShown(screen.shownPicture()) * 40'000.0, double(held), 120'000);

  player.Resume();
  EXPECT_FALSE(player.isPaused());
  EXPECT_EQ(states.back(), PlayState::Resume);
  EXPECT_TRUE(waitFor([&] { return player.CurrentPTS() > held + 200'000; }, 5000));
  EXPECT_GT(screen.presentedCount(), pictures);
}

TEST_F(PlayerTest, SeekWhilePausedShowsTheFrameAtTheTargetAndReportsIt) {
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen, true));
  EXPECT_TRUE(player.isPaused());
  ASSERT_TRUE(waitFor([&] { return frameShown(screen.shownPicture()) == 0; }, 5000))
      << "opened paused, the first picture shows";
  ASSERT_TRUE(waitForState(PlayState::Pause, 2000));

  // Forward across a key frame, backward, onto a key frame, the last frame, the start.
  struct Case {
    qint64 target;
    int frame;
  };
  for (const Case &c : {Case{1'480'000, 37}, Case{300'000, 7}, Case{1'000'000, 25}, Case{1'975'000, 49},
                        Case{10'000, 0}, Case{1'219'000, 30}}) {
    SCOPED_TRACE(c.target);
    QElapsedTimer t;
    t.start();
    ASSERT_NO_FATAL_FAILURE(seekPausedTo(c.target, c.frame));
    EXPECT_LT(t.elapsed(), testsupport::scaledMs(200)) << "the picture and the position came late";
  }
}

// With B-frames the decoder gives the pictures in another order than it reads them and leaves out
// the unreferenced ones before the target: every kind of frame, either side of a key frame, is still
// the one shown, with its own time, whether the target is at its start or inside it.
TEST_F(PlayerTest, PausedSeeksInAClipWithBFramesShowTheFrameAtTheTarget) {
  ASSERT_TRUE(player.Open(fixtures::countingBFramesMp4(), &screen, true));
  ASSERT_TRUE(waitFor([&] { return frameShown(screen.shownPicture()) == 0; }, 5000));
  const int frames[] = {1, 2, 3, 4, 7, 6, 5, 11, 24, 25, 26, 27, 28, 9, 33, 35, 47, 49, 23, 0, 14};
  for (size_t i = 0; i < std::size(frames); ++i) {
    const qint64 target = frames[i] * 40'000 + (i % 2 ? 39'000 : 0);
    SCOPED_TRACE(target);
    ASSERT_NO_FATAL_FAILURE(seekPausedTo(target, frames[i]));
  }
}

TEST_F(PlayerTest, AfterTheEndASeekPlaysOn) {
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen));
  player.Seek(1'700'000);
  ASSERT_TRUE(waitForState(PlayState::EndOfFile, 10000));
  const size_t ends = std::count(states.begin(), states.end(), PlayState::EndOfFile);
  EXPECT_EQ(ends, 1u);
  positions.clear();
  player.Seek(400'000);
  ASSERT_TRUE(waitFor([&] { return !positions.empty() && positions.back() > 600'000; }, 5000));
  EXPECT_LT(positions.front(), 700'000);
  EXPECT_TRUE(
      waitFor([&] { return std::count(states.begin(), states.end(), PlayState::EndOfFile) == 2; }, 10000))
      << "the end is reported again after playing on";
}

TEST_F(PlayerTest, HooksGetThePictureWithItsTimeAndTheSamples) {
  struct Seen {
    std::mutex mutex;
    std::vector<std::pair<qint64, int>> frames; // time and the frame its picture shows
    bool allRgb32AtSourceSize = true;
    std::atomic<int> soundCalls{0};
    std::atomic<int> rate{0}, channels{0}, peak{0};
    std::atomic<bool> whole{true};
  };
  auto seen = std::make_shared<Seen>();
  player.setVideoHook([seen](QImage &picture, qint64 pts) {
    std::lock_guard lock(seen->mutex);
    if (picture.format() != QImage::Format_RGB32 || picture.size() != QSize(160, 120))
      seen->allRgb32AtSourceSize = false;
    seen->frames.emplace_back(pts, frameShown(picture));
    // What the hook draws is what the screen shows.
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 30; ++x)
        picture.setPixel(x, y, qRgb(255, 0, 0));
  });
  player.setAudioHook([seen](const int16_t *samples, int bytes, int rate, int channels) {
    ++seen->soundCalls;
    seen->rate = rate;
    seen->channels = channels;
    if (bytes % (2 * channels) != 0) seen->whole = false;
    int peak = seen->peak;
    for (int i = 0; i < bytes / 2; ++i)
      peak = std::max(peak, std::abs(int(samples[i])));
    seen->peak = peak;
  });
  player.setVideoHookEnabled(true);
  player.setAudioHookEnabled(true);
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen));
  ASSERT_TRUE(waitForState(PlayState::EndOfFile, 15000));
  settle(50);
  {
    std::lock_guard lock(seen->mutex);
    // Under the sanitizers the pictures that come too late are dropped: fewer reach the hook.
    ASSERT_GE(seen->frames.size(), TimeScale == 1 ? 10u : 3u);
    EXPECT_TRUE(seen->allRgb32AtSourceSize);
    for (const auto &[pts, frame] : seen->frames)
      EXPECT_EQ(pts, frame * 40'000) << "the time given with the picture is its own";
  }
  const QImage shown = screen.shownPicture();
  ASSERT_EQ(shown.size(), QSize(320, 240));
  EXPECT_EQ(shown.pixel(40, 40), qRgb(255, 0, 0));
  EXPECT_NE(shown.pixel(100, 100), qRgb(255, 0, 0));

  EXPECT_GT(seen->soundCalls.load(), 5);
  EXPECT_EQ(seen->rate.load(), 44100);
  EXPECT_EQ(seen->channels.load(), 2);
  EXPECT_TRUE(seen->whole.load());
  EXPECT_GT(seen->peak.load(), 1000) << "the sine's samples, not silence";

  // After a stop no hook runs any more.
  player.Seek(0);
  ASSERT_TRUE(waitFor([&] { return player.CurrentPTS() > 200'000; }, 5000));
  player.Stop(true);
  size_t frames;
  {
    std::lock_guard lock(seen->mutex);
    frames = seen->frames.size();
  }
  const int calls = seen->soundCalls;
  settle(200);
  std::lock_guard lock(seen->mutex);
  EXPECT_EQ(seen->frames.size(), frames);
  EXPECT_EQ(seen->soundCalls.load(), calls);
}

// The tone of the samples the sound hook gets, from the zero crossings of the first channel.
struct ToneMeter {
  std::atomic<int64_t> crossings{0}, frames{0};
  std::atomic<int> rate{0};
  void reset() {
    crossings = 0;
    frames = 0;
  }
  double hertz() const { return frames ? crossings * double(rate) / 2.0 / double(frames) : 0; }
};

TEST_F(PlayerTest, AudioTracksSwitchByStreamNumber) {
  auto meter = std::make_shared<ToneMeter>();
  player.setAudioHook([meter](const int16_t *samples, int bytes, int rate, int channels) {
    const int n = bytes / 2 / channels;
    int64_t crossings = 0;
    for (int i = 1; i < n; ++i)
      if ((samples[(i - 1) * channels] < 0) != (samples[i * channels] < 0)) ++crossings;
    meter->crossings += crossings;
    meter->frames += n;
    meter->rate = rate;
  });
  player.setAudioHookEnabled(true);
  // Stream 1 is a 440 Hz track, stream 2 the 880 Hz one marked as the default.
  ASSERT_TRUE(player.Open(fixtures::multiTrackMkv(), &screen, true));
  EXPECT_EQ(player.AudioStreamIndex(), 2);
  player.Resume();
  settle(150); // past the encoder's silent start
  meter->reset();
  ASSERT_TRUE(waitFor([&] { return meter->frames > 8000; }, 5000));
  EXPECT_NEAR(meter->hertz(), 880, 40);

  ASSERT_TRUE(player.setAudioStreamIndex(1));
  EXPECT_EQ(player.AudioStreamIndex(), 1);
  settle(150);
  meter->reset();
  ASSERT_TRUE(waitFor([&] { return meter->frames > 8000; }, 5000));
  EXPECT_NEAR(meter->hertz(), 440, 30);

  EXPECT_FALSE(player.setAudioStreamIndex(0)) << "stream 0 is the video";
  EXPECT_FALSE(player.setAudioStreamIndex(7)) << "no such stream";
  EXPECT_EQ(player.AudioStreamIndex(), 1);

  ASSERT_TRUE(player.setAudioStreamIndex(-1));
  settle(150);
  meter->reset();
  settle(300);
  EXPECT_EQ(meter->frames.load(), 0) << "no track, no sound";
}

TEST_F(PlayerTest, WavesShowTheSoundOfAnAudioFile) {
  player.setShowMode(media::ShowMode::Waves);
  ASSERT_TRUE(player.Open(fixtures::audioMp3(), &screen));
  auto greenPixels = [&] {
    const QImage picture = screen.shownPicture();
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb c = picture.pixel(x, y);
        if (qGreen(c) > 150 && qRed(c) < 120) ++n;
      }
    return n;
  };
  EXPECT_TRUE(waitFor([&] { return greenPixels() > 200; }, 5000)) << "the waves are drawn";
  EXPECT_EQ(screen.shownPicture().size(), QSize(320, 240));
  EXPECT_TRUE(waitForState(PlayState::EndOfFile, 10000));
  player.setShowMode(media::ShowMode::Video);
}

TEST_F(PlayerTest, TheChosenSubtitleStreamIsDrawnDuringItsCues) {
  // Both ways through the same conversion, so that only the cue can make a difference.
  // The hook sees each picture just before the screen gets it: the screen's count then tells when
  // the picture of the wanted time has arrived, however late a loaded machine makes it.
  // Static: an early return leaves the hook running until the fixture stops the player.
  static std::atomic<qint64> wanted;
  static std::atomic<int> countBeforeWanted;
  wanted = -1;
  countBeforeWanted = -1;
  PlayerScreen *shown = &screen;
  player.setVideoHook([shown](QImage &, qint64 pts) {
    if (wanted >= 0 && std::abs(pts - wanted) < 40'000 && countBeforeWanted < 0)
      countBeforeWanted = shown->presentedCount();
  });
  player.setVideoHookEnabled(true);
  ASSERT_TRUE(player.Open(fixtures::multiTrackMkv(), &screen, true));
  auto pictureAt = [&](qint64 pts) {
    countBeforeWanted = -1;
    wanted = pts;
    player.Seek(pts);
    EXPECT_TRUE(
        waitFor([&] { return countBeforeWanted >= 0 && screen.presentedCount() > countBeforeWanted; }, 5000))
        << "the picture at " << pts;
    wanted = -1;
    return screen.shownPicture();
  };
  // Mean difference of the colour channels over rows [from, to): the same video converted along
  // another path differs by rounding only.
  auto difference = [](const QImage &a, const QImage &b, int from, int to) {
    if (a.size() != b.size()) return 255.0;
    double sum = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
      }
    return sum / (3.0 * a.width() * (to - from));
  };
  const QImage plainInCue = pictureAt(500'000);
  const QImage plainBetween = pictureAt(1'100'000);
  EXPECT_FALSE(player.setSubtitleStreamIndex(1)) << "stream 1 is sound";
  ASSERT_TRUE(player.setSubtitleStreamIndex(3));
  EXPECT_EQ(player.SubtitleStreamIndex(), 3);
  const QImage subtitledInCue = pictureAt(500'000);
  const QImage subtitledBetween = pictureAt(1'100'000);
  ASSERT_FALSE(plainInCue.isNull());
  const int h = plainInCue.height();
  EXPECT_LT(difference(subtitledInCue, plainInCue, 0, h / 2), 0.01) << "the top stays the video";
  EXPECT_GT(difference(subtitledInCue, plainInCue, h * 3 / 4, h), 6) << "the cue at the bottom";
  EXPECT_LT(difference(subtitledBetween, plainBetween, 0, h), 0.01) << "no cue between the cues";

  ASSERT_TRUE(player.setSubtitleStreamIndex(-1));
  EXPECT_LT(difference(pictureAt(500'000), plainInCue, 0, h), 0.01);
  player.setVideoHookEnabled(false);
}

TEST_F(PlayerTest, ScreenSizeFixesThePictureAndZeroFitsIt) {
  screen.resize(400, 200);
  settle(20);
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen, true));
  ASSERT_TRUE(waitFor([&] { return !screen.shownPicture().isNull(); }, 5000));
  EXPECT_EQ(screen.shownPicture().size(), QSize(267, 200)) << "4:3 fitted into 400 x 200";
  player.setScreenSize(QSize(100, 50));
  positions.clear();
  player.Seek(200'000);
  ASSERT_TRUE(waitFor([&] { return !positions.empty(); }, 5000));
  settle(30);
  EXPECT_EQ(screen.shownPicture().size(), QSize(100, 50));
  player.setScreenSize(QSize(0, 0));
}

TEST_F(PlayerTest, StopEndsThePlayingAndTheScreenGoesBlack) {
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen));
  ASSERT_TRUE(waitFor([&] { return player.CurrentPTS() > 200'000; }, 5000));
  player.Stop(true);
  EXPECT_EQ(states.back(), PlayState::Stop);
  EXPECT_FALSE(player.isOpen());
  EXPECT_EQ(player.CurrentPTS(), 0);
  const int pictures = screen.presentedCount();
  const size_t reported = positions.size();
  settle(200);
  EXPECT_TRUE(screen.shownPicture().isNull());
  EXPECT_EQ(screen.presentedCount(), pictures);
  EXPECT_EQ(positions.size(), reported) << "no event of the stopped file";

  // Stopping without waiting, then opening again at once.
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen));
  player.Stop(false);
  EXPECT_FALSE(player.isOpen());
  ASSERT_TRUE(player.Open(fixtures::audioMp3(), nullptr));
  EXPECT_TRUE(waitFor([&] { return player.CurrentPTS() > 100'000; }, 5000)) << "sound only, no screen";
}

TEST_F(PlayerTest, DisplayOffStillHooksAndTimesAndVideoOffPlaysTheSoundAlone) {
  std::atomic<int> pictures{0}, soundCalls{0};
  player.setVideoHook([&](QImage &, qint64) { ++pictures; });
  player.setAudioHook([&](const int16_t *, int, int, int) { ++soundCalls; });
  player.setVideoHookEnabled(true);
  player.setAudioHookEnabled(true);

  player.setDisplayEnabled(false);
  ASSERT_TRUE(player.Open(fixtures::countingMp4(), &screen));
  // Under the sanitizers the first pictures can come after 600 ms of sound.
  ASSERT_TRUE(
      waitFor([&] { return player.CurrentPTS() > 600'000 && (TimeScale == 1 || pictures > 5); }, 5000));
  EXPECT_GT(pictures.load(), 5) << "the hook still gets every picture";
  EXPECT_EQ(screen.presentedCount(), 0) << "nothing is shown";
  player.setDisplayEnabled(true);
  EXPECT_TRUE(waitFor([&] { return screen.presentedCount() > 0; }, 3000));

  // Video decoding off: the sound plays on to the end, no picture is decoded.
  player.setVideoEnabled(false);
  if (TimeScale > 1) {
    // Under the sanitizers the longer waits above can reach the clip's end: it plays from the start.
    states.clear();
    player.Seek(0);
  }
  settle(100);
  const int hooked = pictures;
  const int shown = screen.presentedCount();
  soundCalls = 0;
  ASSERT_TRUE(waitForState(PlayState::EndOfFile, 10000));
  EXPECT_EQ(pictures.load(), hooked);
  EXPECT_EQ(screen.presentedCount(), shown);
  EXPECT_GT(soundCalls.load(), 5);
  player.setVideoEnabled(true);
  player.setVideoHookEnabled(false);
  player.setAudioHookEnabled(false);
}

TEST_F(PlayerTest, VolumeAndMuteKeepTheirRange) {
  player.setAudioVolume(200);
  EXPECT_EQ(player.AudioVolume(), 128);
  player.setAudioVolume(-3);
  EXPECT_EQ(player.AudioVolume(), 0);
  player.setAudioVolume(77);
  EXPECT_EQ(player.AudioVolume(), 77);
  player.setMute(true);
  EXPECT_TRUE(player.Mute());
  player.setMute(false);
  player.setAudioVolume(128);
}

TEST_F(PlayerTest, FilesThatCannotBePlayedAreRefusedWithAMessage) {
  const QString clip = fixtures::countingMp4();
  const QString folder = fixtures::dir();
  struct Case {
    const char *what;
    QString path;
  };
  const std::vector<Case> cases = {
      {"not media", fixtures::writeFile("broken.mp4", QByteArray(4096, 'x'))},
      {"empty", fixtures::writeFile("empty.mp4", QByteArray())},
      {"truncated", fixtures::writeFile("truncated.mp4", testsupport::readFile(clip).left(600))},
      {"folder", folder},
      {"missing", folder + "/missing.mp4"},
      {"playlist", fixtures::writeFile("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" +
                                                        clip.toUtf8() + "\n#EXT-X-ENDLIST\n")},
      {"concat script",
       fixtures::writeFile("list.ffconcat", "ffconcat version 1.0\nfile '" + clip.toUtf8() + "'\n")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(player.Open(c.path, &screen));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(player.isOpen());
    EXPECT_TRUE(player.LastErrMsg().contains("Error")) << player.LastErrMsg().toStdString();
    EXPECT_TRUE(player.LastErrMsg().contains(c.path)) << "the message names the file";
  }
  settle(100);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(screen.presentedCount(), 0);
  ASSERT_TRUE(player.Open(clip, &screen));
  EXPECT_TRUE(player.LastErrMsg().isEmpty());
}

} // namespace
