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
#include "core/TextHelpers.h"
#include "model/TaskList.h"
#include "ui/FormPlaceholders.h"
#include "ui/player/PlayerScreen.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>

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
  // Pictures the paint box had been given before the current preview opened.
  int shownBefore = 0;
  // The entry playing shows its pictures and the pause button.
  bool playing() {
    return player().isOpen() && !preview->opening() && preview->pause_button->isVisible() &&
           (preview->target() != PictureTarget::PaintBox ||
            preview->PaintBox1->presentedCount() > shownBefore + 3);
  }
  // Opens the preview of row `row` from its thumbnail and runs `script` once `ready` holds (by
  // default: once it plays); the script ends by closing the window.
  bool previewRow(int row, const std::function<void()> &script, std::function<bool()> ready = {}) {
    if (!ready) ready = [this] { return playing(); };
    const QPoint thumb = areaCentre(TaskListMouse::Area::Thumbnail, row);
    shownBefore = preview->PaintBox1->presentedCount();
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

TEST_F(PreviewWindow, PreviousNextTheLastEntryTheEndOfTheFileAndStop) {
  const QString first = videoClip("first.mkv", 4), second = videoClip("second.mkv", 1.6);
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  ASSERT_TRUE(testsupport::addAndWait(*w, {first, second}));
  ASSERT_EQ(w->TaskList->count(), 2);
  const auto playingFile = [&](const QString &file) {
    shownBefore = preview->PaintBox1->presentedCount();
    return testsupport::waitFor([&] { return playing() && player().fileName() == file; }, 10000);
  };
  EXPECT_TRUE(previewRow(0, [&] {
    EXPECT_EQ(player().fileName(), first);
    // Previous on the first entry does nothing.
    preview->pre_button->click();
    EXPECT_EQ(w->state().PreviewIndex, 0);
    EXPECT_EQ(player().fileName(), first);
    preview->next_button->click();
    EXPECT_EQ(w->state().PreviewIndex, 1);
    EXPECT_EQ(w->state().CurrentItemDuration, task(1)->FDuration);
    EXPECT_EQ(preview->Label7->text(), "00:00:01");
    ASSERT_TRUE(playingFile(second));
    // Next on the last entry shows the logo and leaves the player as it is.
    preview->next_button->click();
    EXPECT_TRUE(preview->PLAY_WINDOW->isVisible());
    EXPECT_TRUE(preview->Image5->isVisible());
    EXPECT_EQ(preview->jd_bar->value(), 0);
    EXPECT_TRUE(player().isOpen());
    EXPECT_EQ(w->state().PreviewIndex, 1);
    // The end of the file stops: the play button, the logo, the time back at zero.
    ASSERT_TRUE(testsupport::waitFor([&] { return !player().isOpen(); }, 10000));
    EXPECT_TRUE(testsupport::waitFor([&] { return preview->play_button->isVisible(); }));
    EXPECT_FALSE(preview->pause_button->isVisible());
    EXPECT_TRUE(preview->Image5->isVisible());
    EXPECT_EQ(preview->Label8->text(), "00:00:00");
    EXPECT_EQ(preview->jd_bar->value(), 0);
    EXPECT_TRUE(preview->Play1->isEnabled());
    EXPECT_FALSE(preview->Stop1->isEnabled());
    // Previous plays the first entry again; the stop button stops it.
    preview->pre_button->click();
    EXPECT_EQ(w->state().PreviewIndex, 0);
    EXPECT_EQ(preview->Label7->text(), "00:00:04");
    ASSERT_TRUE(playingFile(first));
    preview->stop_button->click();
    EXPECT_FALSE(player().isOpen());
    EXPECT_TRUE(preview->Image5->isVisible());
    EXPECT_TRUE(testsupport::waitFor([&] { return preview->play_button->isVisible(); }));
    // Play again from the start.
    preview->play_button->click();
    ASSERT_TRUE(playingFile(first));
    close();
  }));
  EXPECT_FALSE(player().isOpen());
}

TEST_F(PreviewWindow, AShortOrBrokenEntryDoesNotPlayAndNothingHangs) {
  const QString source = videoClip("damaged-later.mkv", 3);
  const QString shortClip = videoClip("short.mkv", 0.4);
  ASSERT_FALSE(source.isEmpty());
  ASSERT_FALSE(shortClip.isEmpty());
  const QString damaged = mediaFolder() + "/damaged.mkv";
  QFile::remove(damaged);
  ASSERT_TRUE(QFile::copy(source, damaged));
  ASSERT_TRUE(testsupport::addAndWait(*w, {damaged, shortClip}));
  ASSERT_EQ(w->TaskList->count(), 2);
  // The file is damaged after it was added: the message, and the window stays usable.
  ASSERT_TRUE(testsupport::writeFile(damaged, QByteArray(4096, 'x')));
  EXPECT_TRUE(previewRow(
      0,
      [&] {
        EXPECT_EQ(prompt->last().text, TForm_play::loadFailedText());
        EXPECT_FALSE(player().isOpen());
        EXPECT_FALSE(preview->opening());
        EXPECT_TRUE(testsupport::waitFor([&] { return preview->play_button->isVisible(); }));
        EXPECT_TRUE(preview->Image5->isVisible());
        close();
      },
      [&] { return prompt->count() > 0; }));
  // A clip that rounds to no second: the pause button flashes, nothing opens.
  EXPECT_TRUE(previewRow(
      1,
      [&] {
        EXPECT_FALSE(player().isOpen());
        EXPECT_TRUE(testsupport::waitFor(
            [&] { return preview->play_button->isVisible() && !preview->pause_button->isVisible(); }, 2000));
        EXPECT_FALSE(player().isOpen());
        close();
      },
      [&] { return preview->pause_button->isVisible(); }));
  EXPECT_EQ(prompt->count(), 1);
}

TEST_F(PreviewWindow, TheSeekBarShowsNearTheBottomAndADragPausesSeeksAndResumes) {
  const QString clip = videoClip("seek.mkv", 6);
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(testsupport::addAndWait(*w, {clip}));
  player().setAudioVolume(64);
  EXPECT_TRUE(previewRow(0, [&] {
    // The opened file puts the volume knob where the player's volume is.
    EXPECT_EQ(preview->Image12->x(), preview->VolumeBarLeft + 27);
    EXPECT_EQ(preview->Image13->width(), 27);
    QWidget &video = *preview->PaintBox1;
    const int bottom = video.height();
    const std::pair<QPoint, bool> moves[] = {
        {{300, 100}, false},         // far above the bottom
        {{300, bottom - 30}, true},  // near it
        {{5, bottom - 30}, false},   // at the left edge
        {{680, bottom - 30}, false}, // at the right edge
        {{300, bottom - 30}, true},
    };
    for (const auto &[at, shown] : moves) {
      testsupport::hover(video, at);
      EXPECT_EQ(preview->jd_bar->isVisible(), shown) << at.x() << "," << at.y();
    }
    // The thumb held and moved to the middle: paused and seeking.
    QSlider &bar = *preview->jd_bar;
    bar.setSliderDown(true);
    bar.setValue(500);
    EXPECT_TRUE(player().isPaused());
    EXPECT_TRUE(preview->MouseHeld);
    EXPECT_TRUE(preview->SeekPending);
    EXPECT_TRUE(preview->ResumeAfterSeek);
    EXPECT_EQ(preview->Image1->width(), int(std::lround(0.5 * (bar.width() - 30))));
    // Released: playing again from there; the bar is left alone for a while.
    bar.setSliderDown(false);
    EXPECT_FALSE(preview->MouseHeld);
    EXPECT_FALSE(preview->ResumeAfterSeek);
    EXPECT_FALSE(player().isPaused());
    EXPECT_TRUE(preview->seek_timer->isActive());
    EXPECT_EQ(bar.value(), 500);
    EXPECT_TRUE(testsupport::waitFor([&] { return player().CurrentPTS() >= 3'000'000; }, 5000));
    EXPECT_TRUE(
        testsupport::waitFor([&] { return ParsePlayTime(preview->Label8->text()) >= 3'000'000; }, 5000));
    close();
  }));
}

TEST_F(PreviewWindow, VolumeKnobEndsAndTheSoundSwitch) {
  preview->show();
  TMYPaintBox &knob = *preview->Image12;
  const int zero = preview->VolumeBarLeft;
  struct Step {
    int dx;
    int volume, fill;
  } steps[] = {{200, 128, 54}, {-400, 0, 0}, {27, 64, 27}};
  // The cursor in the bar's coordinates; each event is given where it is over the knob.
  QPoint cursor = knob.pos() + QPoint(2, 5);
  testsupport::mouse(knob, QEvent::MouseButtonPress, cursor - knob.pos());
  for (const Step &s : steps) {
    cursor.rx() += s.dx;
    testsupport::mouse(knob, QEvent::MouseMove, cursor - knob.pos());
    EXPECT_EQ(player().AudioVolume(), s.volume);
    EXPECT_EQ(knob.x(), zero + s.fill);
    EXPECT_EQ(preview->Image13->width(), s.fill);
  }
  testsupport::mouse(knob, QEvent::MouseButtonRelease, cursor - knob.pos());
  // Moves after the release do nothing.
  testsupport::mouse(knob, QEvent::MouseMove, {100, 5}, Qt::NoButton);
  EXPECT_EQ(knob.x(), zero + 27);
  EXPECT_EQ(player().AudioVolume(), 64);
  // The sound switch.
  preview->Image14->click();
  EXPECT_TRUE(player().Mute());
  EXPECT_TRUE(preview->Image15->isVisible());
  EXPECT_FALSE(preview->Image14->isVisible());
  preview->Image15->click();
  EXPECT_FALSE(player().Mute());
  EXPECT_TRUE(preview->Image14->isVisible());
  preview->hide();
}

TEST_F(PreviewWindow, FullScreenInAndOutAndEscOnlyLeavesIt) {
  const QString clip = videoClip("fullscreen.mkv", 8);
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(testsupport::addAndWait(*w, {clip}));
  const auto esc = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(preview.get(), &press);
  };
  EXPECT_TRUE(previewRow(0, [&] {
    const QSize normal = preview->size();
    // Esc in the normal window: nothing, the window stays.
    esc();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->FullScreenOn);
    // The menu enters full screen without pausing: only the video shows, over the whole window.
    preview->FullScreen1->trigger();
    EXPECT_TRUE(preview->FullScreenOn);
    EXPECT_FALSE(player().isPaused());
    EXPECT_FALSE(preview->Panel1->isVisible());
    EXPECT_FALSE(preview->Panel2->isVisible());
    EXPECT_TRUE(preview->Exitfullscreen1->isEnabled());
    EXPECT_FALSE(preview->FullScreen1->isEnabled());
    EXPECT_EQ(preview->PaintBox1->geometry(), preview->rect());
    // Esc leaves it.
    esc();
    EXPECT_FALSE(preview->FullScreenOn);
    EXPECT_TRUE(preview->Panel1->isVisible());
    EXPECT_TRUE(testsupport::waitFor([&] { return preview->size() == normal; }, 3000));
    EXPECT_EQ(preview->PaintBox1->geometry(), QRect(0, 21, normal.width(), normal.height() - 72));
    // A double click on the playing video pauses it (its first click) and enters full screen.
    QWidget &video = *preview->PaintBox1;
    testsupport::mouse(video, QEvent::MouseButtonPress, {200, 150});
    testsupport::mouse(video, QEvent::MouseButtonRelease, {200, 150});
    testsupport::mouse(video, QEvent::MouseButtonDblClick, {200, 150});
    testsupport::mouse(video, QEvent::MouseButtonRelease, {200, 150});
    EXPECT_TRUE(player().isPaused());
    EXPECT_TRUE(preview->FullScreenOn);
    preview->Exitfullscreen1->trigger();
    EXPECT_FALSE(preview->FullScreenOn);
    EXPECT_TRUE(preview->Panel2->isVisible());
    close();
  }));
}

TEST_F(PreviewWindow, WidePixelsAreLetterBoxedWithTheStreamsAspectAlsoAfterAResize) {
  const QString clip = testsupport::makeOnce(
      mediaFolder(), "wide-pixels.mkv",
      {"-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=25:d=5", "-vf", "setsar=2", "-c:v", "mpeg4"});
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(testsupport::addAndWait(*w, {clip}));
  EXPECT_TRUE(previewRow(0, [&] {
    EXPECT_DOUBLE_EQ(preview->PreviewAspect, 2);
    // 320 x 240 at 2:1 is 640 x 240 on screen: the whole width of 689 x 401, 71 black rows each side.
    EXPECT_EQ(preview->PaintBox1->shownPicture().size(), QSize(689, 259));
    const QImage shot = preview->PaintBox1->grab().toImage();
    EXPECT_EQ(qGray(shot.pixel(344, 35)), 0);
    EXPECT_NEAR(qGray(shot.pixel(344, 200)), 128, 10);
    EXPECT_EQ(qGray(shot.pixel(344, 380)), 0);
    // Wider window, same rule: 889 x 401 gives 889 x 333.
    preview->resize(889, 473);
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return preview->PaintBox1->shownPicture().size() == QSize(889, 333); }, 3000));
    close();
  }));
}

TEST_F(PreviewWindow, TheGripResizesTheWindowAndTheBarsFollow) {
  preview->show();
  TMYPaintBox &grip = *preview->Image9;
  struct Step {
    QPoint drag;
    QSize size;
  } steps[] = {{{100, 50}, {789, 523}}, {{-1000, -1000}, {210, 150}}};
  for (const Step &s : steps) {
    const QPoint start = grip.rect().center();
    testsupport::mouse(grip, QEvent::MouseButtonPress, start);
    testsupport::mouse(grip, QEvent::MouseMove, start + s.drag);
    testsupport::mouse(grip, QEvent::MouseButtonRelease, start + s.drag);
    ASSERT_EQ(preview->size(), s.size);
    const int width = s.size.width(), height = s.size.height();
    EXPECT_EQ(preview->Panel1->geometry(), QRect(0, height - 51, width, 51));
    EXPECT_EQ(preview->PaintBox1->geometry(), QRect(0, 21, width, height - 72));
    EXPECT_EQ(preview->KroButton3->x(), width - 27);
    EXPECT_EQ(preview->play_button->x(), width / 2 - preview->play_button->width() / 2);
    EXPECT_EQ(grip.pos(), QPoint(width - 25, 51 - 25));
    EXPECT_EQ(preview->VolumeBarLeft, preview->Image13->x());
  }
  preview->hide();
}

TEST_F(PreviewWindow, TheWindowButtonsMaximiseRestoreAndClose) {
  preview->show();
  ASSERT_TRUE(testsupport::waitFor([&] { return preview->isVisible(); }));
  preview->KroButton4->click();
  EXPECT_TRUE(testsupport::waitFor([&] { return preview->isMaximized(); }, 3000));
  EXPECT_TRUE(testsupport::waitFor(
      [&] { return preview->KroButton5->isVisible() && !preview->KroButton4->isVisible(); }));
  // The close button keeps its distance from the right edge.
  EXPECT_TRUE(testsupport::waitFor([&] { return preview->KroButton3->x() == preview->width() - 27; }));
  // Esc in a maximised window that is not in full screen closes nothing.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(preview.get(), &esc);
  EXPECT_TRUE(preview->isVisible());
  preview->KroButton5->click();
  EXPECT_TRUE(testsupport::waitFor([&] { return !preview->isMaximized(); }, 3000));
  EXPECT_TRUE(testsupport::waitFor(
      [&] { return preview->KroButton4->isVisible() && !preview->KroButton5->isVisible(); }));
  preview->KroButton3->click();
  EXPECT_FALSE(preview->isVisible());
  EXPECT_EQ(preview->modalResult(), 2);
}
