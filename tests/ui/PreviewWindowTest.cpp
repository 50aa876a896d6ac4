// The preview window opened from a task row of the real main window and driven through its own
// controls while it plays through the shared player: the chosen tracks, the user's subtitle file
// drawn on the frames, the letter-box, waves and the player's own screen, transport, seeking,
// volume, full screen and the failures.
#include "ui/preview/PreviewWindow.h"
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "WindowDriving.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/TaskListMouse.h"
#include "model/TaskList.h"
#include "ui/FormPlaceholders.h"
#include "ui/player/PlayerScreen.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace PreviewRules;

namespace {

QString mediaFolder() {
  static QTemporaryDir dir;
  return dir.path();
}

// A flat grey picture (640 x 360) for `seconds`, an embedded subtitle (stream 1) and two tones
// (streams 2 and 3), so the chosen tracks are told apart by their numbers.
QString tracksClip() {
  static const QString srt = [] {
    const QString file = mediaFolder() + "/embedded.srt";
    testsupport::writeFile(file, "1\n00:00:00,000 --> 00:00:03,900\nEMBEDDED\n");
    return file;
  }();
  static const QString file =
      testsupport::makeOnce(mediaFolder(), "tracks4.mkv", {"-f",   "lavfi",
                                                           "-i",   "color=c=0x808080:s=640x360:r=25:d=4",
                                                           "-i",   srt,
                                                           "-f",   "lavfi",
                                                           "-i",   "sine=frequency=440:duration=4",
                                                           "-f",   "lavfi",
                                                           "-i",   "sine=frequency=880:duration=4",
                                                           "-map", "0:v",
                                                           "-map", "1:s",
                                                           "-map", "2:a",
                                                           "-map", "3:a",
                                                           "-c:v", "mpeg4",
                                                           "-q:v", "3",
                                                           "-c:a", "aac",
                                                           "-c:s", "srt"});
  return file;
}

// The user's subtitle file: one cue over the whole clip.
QString userSrt() {
  static const QString file = [] {
    const QString f = mediaFolder() + "/cue.srt";
    testsupport::writeFile(f, "1\n00:00:00,000 --> 00:00:03,900\nPREVIEW CUE\n");
    return f;
  }();
  return file;
}

QString videoClip(const char *name, double seconds) {
  return testsupport::makeOnce(
      mediaFolder(), name,
      {"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=320x180:r=25:d=%1").arg(seconds), "-c:v", "mpeg4"});
}

// The pixels of the bottom fifth of `picture` lighter than `above` and darker than `below`.
struct Band {
  int light = 0, dark = 0;
};
Band bottomBand(const QImage &picture, int above = 200, int below = 70) {
  Band b;
  for (int y = picture.height() * 4 / 5; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const int g = qGray(picture.pixel(x, y));
      b.light += g > above;
      b.dark += g < below;
    }
  return b;
}

class PreviewWindow : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  std::unique_ptr<THaldorin> w;
  std::optional<testsupport::HeldSettingsDialog> dialog;
  std::unique_ptr<TForm_play> preview;
  TForm_play *savedForm = nullptr;

  void SetUp() override {
    w = std::make_unique<THaldorin>();
    ASSERT_TRUE(w->FormCreate());
    dialog.emplace(*w);
    preview = std::make_unique<TForm_play>(w->state(), *w->FFPlayer);
    savedForm = Form_play;
    Form_play = preview.get();
  }
  void TearDown() override {
    Form_play = savedForm;
    preview.reset();
    dialog.reset();
  }

  media::FFPlayer &player() { return *w->FFPlayer; }
  PDVDItem task(int row) { return w->TaskList->at(row); }
  QPoint areaCentre(TaskListMouse::Area area, int row) {
    return TaskListMouse::areaRect(area, TaskListMouse::rowTop(row, w->listScrollPosition())).center();
  }
  void press(QPoint at) {
    w->PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
    w->PaintBox1MouseUp(Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
  }
  // Chooses entry `index` of row `row`'s audio or subtitle list as the user does.
  void chooseTrack(int row, bool subtitle, int index) {
    press(areaCentre(subtitle ? TaskListMouse::Area::Subtitle : TaskListMouse::Area::Audio, row));
    ASSERT_EQ(w->ItemListIsSubtitle, subtitle);
    w->ListBox_itemListBoxClick(index);
  }
  // The entry playing shows its pictures and the pause button.
  bool playing() {
    return player().isOpen() && !preview->opening() && preview->pause_button->isVisible() &&
           (preview->target() != PictureTarget::PaintBox || preview->PaintBox1->presentedCount() > 3);
  }
  // Opens the preview of row `row` from its thumbnail and runs `script` once `ready` holds (by
  // default: once it plays); the script ends by closing the window.
  bool previewRow(int row, const std::function<void()> &script, std::function<bool()> ready = {}) {
    if (!ready) ready = [this] { return playing(); };
    const QPoint thumb = areaCentre(TaskListMouse::Area::Thumbnail, row);
    return testsupport::driveModal(
        *preview, [&] { w->PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, thumb.x(), thumb.y()); }, ready,
        script);
  }
  void close() { preview->KroButton3->click(); }
};

} // namespace

TEST_F(PreviewWindow, PlaysTheRowsTaskWithItsChosenTracksAndTheUsersSubtitleFile) {
  const QString clip = tracksClip();
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(testsupport::addAndWait(*w, {clip}));
  ASSERT_EQ(w->TaskList->count(), 1);
  // The user's file through the row's subtitle list.
  w->chooseSubtitleFile = [] { return userSrt(); };
  chooseTrack(0, true, int(task(0)->Subtitle_list.size()) - 1);
  const int userEntry = int(task(0)->Subtitle_list.indexOf(QRegularExpression("\\* .*")));
  ASSERT_GT(userEntry, 0) << task(0)->Subtitle_list.join('|').toStdString();
  const int embeddedEntry = 1;
  ASSERT_EQ(TrackEntryStream(task(0)->Subtitle_list[embeddedEntry]), 1);
  ASSERT_EQ(task(0)->Audio_list.size(), 2);

  struct Case {
    const char *what;
    int audioEntry, subtitleEntry;
    int audioStream, subtitleStream;
    bool cueDrawn; // the user's cue in the preview's pictures
  } cases[] = {
      {"first tone and the embedded stream", 0, embeddedEntry, 2, 1, false},
      {"second tone and no subtitle", 1, 0, 3, -1, false},
      {"second tone and the user's file", 1, userEntry, 3, -1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    chooseTrack(0, false, c.audioEntry);
    chooseTrack(0, true, c.subtitleEntry);
    ASSERT_EQ(task(0)->Subtitle_index, c.subtitleEntry);
    bool checked = false;
    EXPECT_TRUE(previewRow(0, [&] {
      EXPECT_EQ(player().fileName(), clip);
      EXPECT_EQ(w->state().CurrentItemFile, clip);
      EXPECT_EQ(preview->target(), PictureTarget::PaintBox);
      EXPECT_FALSE(preview->PLAY_WINDOW->isVisible());
      EXPECT_EQ(player().AudioStreamIndex(), c.audioStream);
      EXPECT_EQ(player().SubtitleStreamIndex(), c.subtitleStream);
      // Label7 shows the duration without milliseconds.
      EXPECT_EQ(preview->Label7->text(), "00:00:04");
      // 640 x 360 in the 689 x 401 video area: the whole width, 7 black rows above and below.
      const QImage shown = preview->PaintBox1->shownPicture();
      EXPECT_EQ(shown.size(), QSize(689, 387));
      EXPECT_EQ(preview->PaintBox1->geometry(), QRect(0, 21, 689, 401));
      if (c.subtitleStream < 0) {
        const Band band = bottomBand(shown);
        if (c.cueDrawn) {
          EXPECT_GT(band.light, 100) << "the cue's white fill";
          EXPECT_GT(band.dark, 100) << "its dark outline";
        } else {
          EXPECT_EQ(band.light, 0);
        }
      }
      // Pause through its button.
      preview->pause_button->click();
      EXPECT_TRUE(
          testsupport::waitFor([&] { return player().isPaused() && preview->play_button->isVisible(); }));
      EXPECT_TRUE(preview->Play1->isEnabled());
      EXPECT_FALSE(preview->Pause1->isEnabled());
      checked = true;
      close();
    }));
    EXPECT_TRUE(checked);
    EXPECT_FALSE(player().isOpen());
  }

  // Once the preview has closed, its hook draws nothing on what the shared player plays next.
  PlayerScreen other;
  other.resize(320, 180);
  player().setVideoHookEnabled(true);
  ASSERT_TRUE(player().Open(clip, &other, false));
  ASSERT_TRUE(testsupport::waitFor([&] { return other.presentedCount() > 3; }));
  EXPECT_EQ(bottomBand(other.shownPicture()).light, 0);
  player().Stop(true);
}

TEST_F(PreviewWindow, SoundOnlyFilesShowWavesAndTransportStreamsUseThePlayersScreen) {
  const QString mp3 =
      testsupport::makeOnce(mediaFolder(), "voice.mp3",
                            {"-f", "lavfi", "-i", "sine=frequency=660:duration=3", "-c:a", "libmp3lame"});
  const QString trp = testsupport::makeOnce(
      mediaFolder(), "recording.trp",
      {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=3", "-c:v", "mpeg2video", "-f", "mpegts"});
  ASSERT_FALSE(mp3.isEmpty());
  ASSERT_FALSE(trp.isEmpty());
  ASSERT_TRUE(testsupport::addAndWait(*w, {mp3, trp}));
  ASSERT_EQ(w->TaskList->count(), 2);

  struct Case {
    int row;
    PictureTarget target;
    media::ShowMode mode;
    bool fullScreen;
  } cases[] = {{0, PictureTarget::Waves, media::ShowMode::Waves, false},
               {1, PictureTarget::ScreenVideo, media::ShowMode::Video, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_TRUE(previewRow(c.row, [&] {
      EXPECT_EQ(preview->target(), c.target);
      EXPECT_EQ(player().showMode(), c.mode);
      EXPECT_TRUE(preview->PLAY_WINDOW->isVisible());
      EXPECT_TRUE(testsupport::waitFor([&] { return preview->PLAY_WINDOW->presentedCount() > 2; }));
      EXPECT_EQ(preview->FullScreen1->isEnabled(), c.fullScreen);
      if (!c.fullScreen) {
        // Neither the menu nor a double click on the waves goes to full screen.
        preview->toggleFullScreen(false);
        testsupport::mouse(*preview->PLAY_WINDOW, QEvent::MouseButtonDblClick, {100, 100});
        EXPECT_FALSE(preview->FullScreenOn);
        EXPECT_TRUE(preview->Panel1->isVisible());
      }
      close();
    }));
  }
}
