// The trim editor driven through its own controls while shown modally on the shared player: what it
// shows on opening, handle drags, typed times, steps of a second, reset, playback, volume, a source
// the player refuses, and a task trimmed from its row converted by the real run.
#include "ui/editors/TrimEditor.h"
#include "ConvertFixtures.h"
#include "EditorDriving.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "WindowDriving.h"
#include "controls/PaintBox.h"
#include "controls/PictureButton.h"
#include "core/EditorPlayback.h"
#include "core/NewTaskDefaults.h"
#include "core/ProgramState.h"
#include "core/TaskListMouse.h"
#include "media/FFPlayer.h"
#include "model/TaskList.h"
#include "ui/player/PlayerScreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace TrimEditing;
using EditorPlayback::DurationToHMS;
using testsupport::waitFor;

namespace {

using editortest::clipFolder;

// Four seconds of 25 fps pictures with sound.
QString clip4s() {
  static const QString file = convtest::makeClip(clipFolder(), "four", 4, true);
  return file;
}
// The same pictures without sound: frames every 40 ms from 0.
QString silent4s() {
  static const QString file = convtest::makeClip(clipFolder(), "silent", 4, false);
  return file;
}
// Two seconds with two sound tracks (streams 1 and 2).
QString twoTracks() {
  static const QString file = testsupport::makeOnce(
      clipFolder(), "two-tracks.mkv",
      testsupport::testPattern(2) + testsupport::sineTone(440, 2) + testsupport::sineTone(880, 2) +
          QStringList{"-map", "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:a", "aac"});
  return file;
}

// A handle dragged by `dx` pixels and released, as the mouse does it.
void dragHandle(QWidget &handle, int dx) {
  const QPoint from = handle.mapToGlobal(QPoint(5, 7));
  testsupport::mouseOnScreen(handle, QEvent::MouseButtonPress, from);
  testsupport::mouseOnScreen(handle, QEvent::MouseMove, from + QPoint(dx, 0));
  testsupport::mouseOnScreen(handle, QEvent::MouseButtonRelease, from + QPoint(dx, 0));
}

class TrimEditor : public ::testing::Test {
protected:
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  ProgramState state;
  TaskList list;
  media::FFPlayer player;
  std::unique_ptr<TForm_clip> editor;

  void SetUp() override { editor = std::make_unique<TForm_clip>(state, player); }
  void TearDown() override {
    editor.reset();
    player.Stop(true);
  }
  // A task of `file` chosen as the task list chooses it; null when the file could not be made.
  PDVDItem open(const QString &file) {
    return file.isEmpty() ? PDVDItem() : editortest::openTask(state, list, file);
  }
  // Runs `script` once the editor shows its task's source, paused, with the play button.
  bool drive(const std::function<void()> &script) {
    return testsupport::driveModal(
        *editor, [&] { editor->showModal(); },
        [&] {
          return editor->clip_enter && editor->loaded() && player.isPaused() &&
                 editor->Play_Button->isVisible();
        },
        script);
  }
  bool waitStep() {
    return waitFor([&] { return !editor->stepping(); }, 5000);
  }
};

} // namespace

TEST_F(TrimEditor, OpensOnTheTaskWithItsTimesHandlesAndChosenTrack) {
  const PDVDItem task = open(twoTracks());
  ASSERT_TRUE(task);
  ASSERT_EQ(task->Audio_list.size(), 2);
  task->Audio_index = 1;
  const int64_t d = task->FDuration;
  struct Seen {
    QString edit1, edit2, total, length;
    int start = 0, end = 0;
    QRect section;
    int audio = -2, audioAfterStop = -2;
    bool stopEnabled = true, pauseHidden = false;
  } seen;
  ASSERT_TRUE(drive([&] {
    TForm_clip &e = *editor;
    seen.edit1 = e.Edit1->text();
    seen.edit2 = e.Edit2->text();
    seen.total = e.Label7->text();
    seen.length = e.Label1->text();
    seen.start = e.KroButton_start->x();
    seen.end = e.KroButoon_end->x();
    seen.section = e.Image_clip->geometry();
    seen.stopEnabled = e.stop_button->isEnabled();
    seen.pauseHidden = !e.pause_button->isVisible();
    seen.audio = player.AudioStreamIndex();
    // Played and stopped, the source opens again with the same track.
    e.Play_Button->click();
    waitFor([&] { return !player.isPaused() && player.CurrentPTS() > 200'000; }, 5000);
    e.stop_button->click();
    seen.audioAfterStop = player.AudioStreamIndex();
    e.cancel_button->click();
  }));
  EXPECT_EQ(seen.edit1, "00:00:00.00");
  EXPECT_EQ(seen.edit2, DurationToHMSC(d));
  EXPECT_EQ(seen.total, DurationToHMS(d));
  EXPECT_EQ(seen.length, DurationToHMS(d));
  EXPECT_EQ(seen.start, 7);
  EXPECT_EQ(seen.end, 883);
  EXPECT_EQ(seen.section, QRect(17, 493, 866, 1));
  EXPECT_FALSE(seen.stopEnabled);
  EXPECT_TRUE(seen.pauseHidden);
  EXPECT_EQ(seen.audio, 2) << "the second entry's stream, read from after its last comma";
  EXPECT_EQ(seen.audioAfterStop, 2);
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_FALSE(player.isOpen()) << "closing stops the shared player";

  // A trimmed task opens with its handles at its times.
  task->Clip = true;
  task->StartTime = d / 4;
  task->EndTime = d / 2;
  int start = 0, end = 0;
  bool resetEnabled = false;
  ASSERT_TRUE(drive([&] {
    start = editor->KroButton_start->x();
    end = editor->KroButoon_end->x();
    resetEnabled = editor->rest_button->isEnabled();
    editor->cancel_button->click();
  }));
  EXPECT_EQ(start, startLeftFor(d / 4, d));
  EXPECT_EQ(end, endLeftFor(d / 2, d));
  EXPECT_TRUE(resetEnabled);
  EXPECT_EQ(prompt->count(), 0);
}

TEST_F(TrimEditor, DraggedHandlesSetTheirTimesAndOkWritesTheSection) {
  const PDVDItem task = open(clip4s());
  ASSERT_TRUE(task);
  const int64_t d = task->FDuration;
  struct Seen {
    int64_t start = 0, end = 0;
    QString edit1, edit2, length;
    bool edited = false, resetEnabled = false;
    int endAtFarRight = 0, startAgainstEnd = 0;
    QRect section;
  } seen;
  ASSERT_TRUE(drive([&] {
    TForm_clip &e = *editor;
    dragHandle(*e.KroButton_start, 433);
    seen.start = e.ClipStartTime;
    seen.edit1 = e.Edit1->text();
    seen.edited = e.isedit;
    seen.resetEnabled = e.rest_button->isEnabled();
    // Far to the right the end handle stops one pixel short of the whole duration.
    dragHandle(*e.KroButoon_end, 300);
    seen.endAtFarRight = e.KroButoon_end->x();
    dragHandle(*e.KroButoon_end, -(882 - 700));
    seen.end = e.ClipEndTime;
    seen.edit2 = e.Edit2->text();
    seen.length = e.Label1->text();
    seen.section = e.Image_clip->geometry();
    // The start handle never comes within 11 pixels of the end handle.
    dragHandle(*e.KroButton_start, 800);
    seen.startAgainstEnd = e.KroButton_start->x();
    dragHandle(*e.KroButton_start, -(689 - 440));
    e.OK_button->click();
  }));
  EXPECT_EQ(seen.start, startTimeFor(440, d));
  EXPECT_EQ(seen.edit1, DurationToHMSC(startTimeFor(440, d)));
  EXPECT_TRUE(seen.edited);
  EXPECT_TRUE(seen.resetEnabled);
  EXPECT_EQ(seen.endAtFarRight, 882);
  EXPECT_EQ(seen.end, endTimeFor(700, d));
  EXPECT_EQ(seen.edit2, DurationToHMSC(endTimeFor(700, d)));
  EXPECT_EQ(seen.length, DurationToHMS(endTimeFor(700, d) - startTimeFor(440, d)));
  EXPECT_EQ(seen.section, QRect(450, 493, 700 - 440 - 10, 1));
  EXPECT_EQ(seen.startAgainstEnd, 689);
  EXPECT_TRUE(task->Clip);
  EXPECT_EQ(task->StartTime, startTimeFor(440, d)) << "the texts the drag wrote stand for its time";
  EXPECT_EQ(task->EndTime, endTimeFor(700, d));
  const int64_t video = task->Video_Bitrate == -1 ? task->s_Video_Bitrate : task->Video_Bitrate;
  const int64_t audio = task->Audio_Bitrate == -1 ? task->s_Audio_Bitrate : task->Audio_Bitrate;
  EXPECT_EQ(task->Size_t, EstimateSectionSize(audio, video, task->EndTime - task->StartTime));
  EXPECT_EQ(task->State, "Ready");
  EXPECT_EQ(prompt->count(), 0);
}

TEST_F(TrimEditor, TypedTimesOkCancelAndTheSaveQuestion) {
  const QString file = clip4s();
  ASSERT_FALSE(file.isEmpty());
  struct Case {
    const char *what, *start, *end;
    bool ok;        // OK, else cancel
    int answer;     // the save question's answer (0: none expected)
    bool clip;      // the task afterwards
    int64_t s, e;   // its times (-1: the duration)
    bool badNotice; // the notice that the handles' times are used
  } cases[] = {
      {"an end beyond the duration is cut to it", "00:00:01.00", "01:00:00.00", true, 0, true, 1'000'000, -1,
       false},
      {"typed, then cancel refused", "00:00:01.00", "00:00:02.00", false, 1, false, 0, -1, false},
      {"typed, then cancel saved", "00:00:01.50", "00:00:02.25", false, 2, true, 1'500'000, 2'250'000, false},
      {"an emptied start keeps the handles", "", "00:00:02.00", true, 0, false, 0, -1, true},
      {"inverted times keep the handles", "00:00:03.00", "00:00:01.00", true, 0, false, 0, -1, true},
      {"another separator reads the same", "0.0.1", "0h0h3", true, 0, true, 1'000'000, 3'000'000, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const PDVDItem task = open(file);
    ASSERT_TRUE(task);
    const int64_t d = task->FDuration;
    prompt->clearRequests();
    if (c.answer) prompt->queueCode(c.answer);
    QString length;
    ASSERT_TRUE(drive([&] {
      testsupport::typeText(*editor->Edit1, QString::fromUtf8(c.start));
      testsupport::typeText(*editor->Edit2, QString::fromUtf8(c.end));
      length = editor->Label1->text();
      (c.ok ? editor->OK_button : editor->cancel_button)->click();
    }));
    EXPECT_EQ(task->Clip, c.clip);
    EXPECT_EQ(task->StartTime, c.s);
    EXPECT_EQ(task->EndTime, c.e < 0 ? d : c.e);
    QStringList asked;
    if (c.answer) asked << QString::fromUtf16(u"変更を保存しますか?");
    if (c.badNotice)
      asked << QString::fromUtf16(u"開始時間または終了時間が正しくないため、ハンドルの時間を使います。");
    EXPECT_EQ(prompt->texts(), asked);
    const int64_t s = TimeTextToDuration(QString::fromUtf8(c.start)),
                  e = TimeTextToDuration(QString::fromUtf8(c.end));
    if (s >= 0 && e > s) {
      EXPECT_EQ(length, DurationToHMS(e - s)) << "the length follows the texts";
    }
  }

  // Untouched, OK keeps an untrimmed task untrimmed and asks nothing.
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  task->State.clear();
  prompt->clearRequests();
  ASSERT_TRUE(drive([&] { editor->OK_button->click(); }));
  EXPECT_FALSE(task->Clip);
  EXPECT_EQ(task->State, "Ready");
  EXPECT_EQ(prompt->count(), 0);
}

TEST_F(TrimEditor, ResetUntrimsTheTaskAtOnceEvenWhenCancelled) {
  const PDVDItem task = open(clip4s());
  ASSERT_TRUE(task);
  const int64_t d = task->FDuration;
  task->Clip = true;
  task->StartTime = 1'000'000;
  task->EndTime = 3'000'000;
  bool untrimmedAtOnce = false, editedAfter = true;
  QString edit1, edit2;
  int start = 0, end = 0;
  ASSERT_TRUE(drive([&] {
    dragHandle(*editor->KroButton_start, 20);
    editor->rest_button->click();
    untrimmedAtOnce = !task->Clip;
    editedAfter = editor->isedit;
    edit1 = editor->Edit1->text();
    edit2 = editor->Edit2->text();
    start = editor->KroButton_start->x();
    end = editor->KroButoon_end->x();
    editor->cancel_button->click();
  }));
  EXPECT_TRUE(untrimmedAtOnce);
  EXPECT_FALSE(editedAfter);
  EXPECT_EQ(edit1, "00:00:00.00");
  EXPECT_EQ(edit2, DurationToHMSC(d));
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 883);
  EXPECT_FALSE(task->Clip);
  EXPECT_EQ(prompt->count(), 0) << "nothing left to save after reset";
}

TEST_F(TrimEditor, StepsMoveTheReleasedHandleASecondAndOkKeepsThem) {
  const PDVDItem task = open(silent4s());
  ASSERT_TRUE(task);
  const int64_t d = task->FDuration;
  struct Seen {
    int64_t forward = -1, back = -1, endBack = -1, endRefused = -1, startRefused = -1;
    QString edit1, edit2;
    bool edited = false, resetEnabled = false, waitShown = false;
  } seen;
  ASSERT_TRUE(drive([&] {
    TForm_clip &e = *editor;
    // The start handle steps first: the one released last since opening.
    e.KroButton3->click();
    seen.waitShown = e.Panel_wait->isVisible();
    ASSERT_TRUE(waitStep());
    seen.forward = e.ClipStartTime;
    seen.edit1 = e.Edit1->text();
    seen.edited = e.isedit;
    seen.resetEnabled = e.rest_button->isEnabled();
    e.KroButton2->click();
    ASSERT_TRUE(waitStep());
    seen.back = e.ClipStartTime;
    // The end handle, dragged to 1.5 s and released, steps next.
    dragHandle(*e.KroButoon_end, 342 - 883);
    e.KroButton2->click();
    ASSERT_TRUE(waitStep());
    seen.endBack = e.ClipEndTime;
    seen.edit2 = e.Edit2->text();
    // Another second back would meet the start: refused.
    e.KroButton2->click();
    ASSERT_TRUE(waitStep());
    seen.endRefused = e.ClipEndTime;
    // The start released again: a second forward would pass the end: refused.
    dragHandle(*e.KroButton_start, 0);
    e.KroButton3->click();
    ASSERT_TRUE(waitStep());
    seen.startRefused = e.ClipStartTime;
    e.OK_button->click();
  }));
  EXPECT_TRUE(seen.waitShown);
  EXPECT_EQ(seen.forward, 1'000'000) << "the frame at one second";
  EXPECT_EQ(seen.edit1, "00:00:01.00");
  EXPECT_TRUE(seen.edited);
  EXPECT_TRUE(seen.resetEnabled);
  EXPECT_EQ(seen.back, 0);
  // 1.5 s less a second lands on the frame that holds it: 12 frames of 40 ms.
  const int64_t endDragged = endTimeFor(342, d);
  EXPECT_EQ(seen.endBack, (endDragged - 1'000'000) / 40'000 * 40'000);
  EXPECT_EQ(seen.edit2, DurationToHMSC(seen.endBack));
  EXPECT_EQ(seen.endRefused, seen.endBack);
  EXPECT_EQ(seen.startRefused, 0);
  EXPECT_TRUE(task->Clip);
  EXPECT_EQ(task->StartTime, 0);
  EXPECT_EQ(task->EndTime, seen.endBack);
  EXPECT_EQ(prompt->count(), 0);
}

TEST_F(TrimEditor, PlaysPausesPlaysTheSectionAndRewindsAtTheEnd) {
  const PDVDItem task = open(clip4s());
  ASSERT_TRUE(task);
  struct Seen {
    bool pauseShown = false, stopEnabled = false, played = false, pausedAgain = false;
    int playedWidth = 0;
    QString time;
    bool fromSection = false;
    bool rewound = false, playShownAfterEnd = false, stopDisabledAfterEnd = false;
    QString timeAfterEnd;
    int volumeLeft = -1, volumeRight = -1, volumeMiddle = -1, fill = -1;
    bool muted = false, unmuted = false;
  } seen;
  ASSERT_TRUE(drive([&] {
    TForm_clip &e = *editor;
    e.Play_Button->click();
    seen.stopEnabled = e.stop_button->isEnabled();
    seen.pauseShown =
        waitFor([&] { return e.pause_button->isVisible() && !e.Play_Button->isVisible(); }, 2000);
    seen.played = waitFor([&] { return e.Image_play->width() > 300; }, 8000);
    e.pause_button->click();
    seen.pausedAgain = player.isPaused() && e.Play_Button->isVisible();
    seen.playedWidth = e.Image_play->width();
    seen.time = e.Label8->text();
    // The section from 3.5 s to the end plays from its start.
    dragHandle(*e.KroButton_start, startLeftFor(3'500'000, e.F_Duration) - 7);
    e.KroButton4->click();
    // Sooner than playing on from where it paused could get there.
    seen.fromSection = waitFor([&] { return !player.isPaused() && player.CurrentPTS() >= 3'400'000; }, 1000);
    // At the end the source is ready again at its start, paused, with the play button.
    seen.rewound =
        waitFor([&] { return e.Label8->text() == "00:00:00" && player.isPaused() && e.loaded(); }, 8000);
    seen.playShownAfterEnd = waitFor([&] { return e.Play_Button->isVisible(); }, 2000);
    seen.stopDisabledAfterEnd = !e.stop_button->isEnabled();
    seen.timeAfterEnd = e.Label8->text();
    // Volume thumb to both ends and the middle; mute and back.
    QWidget &thumb = *e.Image_volume_button;
    const QPoint at = thumb.mapToGlobal(QPoint(3, 5));
    testsupport::mouseOnScreen(thumb, QEvent::MouseButtonPress, at);
    testsupport::mouseOnScreen(thumb, QEvent::MouseMove, at - QPoint(100, 0));
    seen.volumeLeft = player.AudioVolume();
    testsupport::mouseOnScreen(thumb, QEvent::MouseMove, at - QPoint(100 - 29, 0));
    seen.volumeMiddle = player.AudioVolume();
    seen.fill = e.Image_volume->width();
    testsupport::mouseOnScreen(thumb, QEvent::MouseMove, at + QPoint(100, 0));
    testsupport::mouseOnScreen(thumb, QEvent::MouseButtonRelease, at + QPoint(100, 0));
    seen.volumeRight = player.AudioVolume();
    e.audio_have->click();
    seen.muted = player.Mute() && e.audio_mute->isVisible() && !e.audio_have->isVisible();
    e.audio_mute->click();
    seen.unmuted = !player.Mute() && e.audio_have->isVisible();
    e.cancel_button->click();
  }));
  EXPECT_TRUE(seen.stopEnabled);
  EXPECT_TRUE(seen.pauseShown);
  EXPECT_TRUE(seen.played) << "the played bar follows the position";
  EXPECT_TRUE(seen.pausedAgain);
  EXPECT_GT(seen.playedWidth, 300);
  EXPECT_NE(seen.time, "00:00:00");
  EXPECT_TRUE(seen.fromSection);
  EXPECT_TRUE(seen.rewound);
  EXPECT_TRUE(seen.playShownAfterEnd);
  EXPECT_TRUE(seen.stopDisabledAfterEnd);
  EXPECT_EQ(seen.timeAfterEnd, "00:00:00");
  EXPECT_EQ(seen.volumeLeft, 0);
  EXPECT_EQ(seen.volumeMiddle, 64);
  EXPECT_EQ(seen.fill, 29);
  EXPECT_EQ(seen.volumeRight, 128);
  EXPECT_TRUE(seen.muted);
  EXPECT_TRUE(seen.unmuted);
  // Dragging the start handle marked an edit; cancel asked and its OK kept the section.
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(u"変更を保存しますか?")});
  EXPECT_TRUE(task->Clip);
}

TEST_F(TrimEditor, ASourceThePlayerRefusesGivesTheNoticeAndNothingHangs) {
  const QString broken = clipFolder() + "/broken.mkv";
  ASSERT_TRUE(testsupport::writeFile(broken, QByteArray(4096, 'x')));
  PDVDItem task = std::make_shared<TDVDItem>();
  task->S_file = broken;
  task->FDuration = 5'000'000;
  task->EndTime = task->FDuration;
  list.append(task);
  state.PreviewList = &list;
  state.PreviewIndex = 0;
  state.CurrentItemDuration = task->FDuration;
  bool visible = false;
  ASSERT_TRUE(testsupport::driveModal(
      *editor, [&] { editor->showModal(); }, [&] { return editor->clip_enter && prompt->count() > 0; },
      [&] {
        visible = editor->isVisible();
        // Play tries again and says so again; the times can still be typed and kept.
        editor->Play_Button->click();
        testsupport::typeText(*editor->Edit1, "00:00:01.00");
        editor->OK_button->click();
      }));
  EXPECT_TRUE(visible);
  const QString notice = QString::fromUtf16(u"ビデオロード失敗しました。");
  EXPECT_EQ(prompt->texts(), (QStringList{notice, notice}));
  EXPECT_TRUE(task->Clip);
  EXPECT_EQ(task->StartTime, 1'000'000);
  EXPECT_EQ(task->EndTime, 5'000'000);
}

// The row's trim mark opens the editor over the main window's player; the section typed there is
// what the converted file lasts.
class TrimEditorConversion : public editortest::EditedConversion {};

TEST_F(TrimEditorConversion, ASectionSetFromTheRowIsWhatTheOutputLasts) {
  ASSERT_TRUE(addTheOneFile(clip4s()));
  TForm_clip editor(w.state(), *w.FFPlayer);
  const bool drove = editortest::openThrough(
      Form_clip, editor, [&] { editortest::clickFirstRowMark(w, TaskListMouse::Area::Trim); },
      [&] {
        testsupport::typeText(*editor.Edit1, "00:00:01.00");
        testsupport::typeText(*editor.Edit2, "00:00:03.00");
        editor.OK_button->click();
      });
  ASSERT_TRUE(drove) << "the trim mark opened the trim editor";
  const PDVDItem task = w.TaskList->at(0);
  ASSERT_TRUE(task->Clip);
  EXPECT_EQ(task->StartTime, 1'000'000);
  EXPECT_EQ(task->EndTime, 3'000'000);
  EXPECT_EQ(prompt->count(), 0);

  const QString out = testsupport::convertTheOneTask(w, media.path() + "/out");
  ASSERT_FALSE(out.isEmpty());
  const QJsonObject probed = testsupport::probeMedia(out);
  const double seconds = probed.value("format").toObject().value("duration").toString().toDouble();
  EXPECT_NEAR(seconds, 2.0, 0.1) << "the two seconds between the typed times";
  EXPECT_FALSE(convtest::firstStream(probed, "video").isEmpty());
  EXPECT_FALSE(convtest::firstStream(probed, "audio").isEmpty());
}
