// The crop, flip and rotate editor driven through its own controls while shown modally: turns,
// flips, the band and reset, what OK and cancel write, the failure notices, and a task cropped and
// turned in the editor converted by the real run.
#include "ui/editors/CropEditor.h"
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
#include "controls/PicturePane.h"
#include "core/ProgramState.h"
#include "core/TaskListMouse.h"
#include "model/TaskList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The crop fields of a task, to compare before and after.
struct CropFields {
  bool hflip, vflip, Crop;
  int cw90, cx1, cx2, cy1, cy2, left, right, top, bottom, csx1, csy1, csx2, csy2;
  double csx, csy;
  // Doubles are compared exactly here. That works because the tests compare fields meant to stay
  // untouched, so csx and csy must come back bit for bit.
  bool operator==(const CropFields &) const = default;
};
// The values are matched to the members of CropFields by position. Most are ints, so a swapped
// pair would still compile; a field added to the struct needs its place here too.
CropFields fieldsOf(const TDVDItem &t) {
  return {t.hflip, t.vflip, t.Crop,   t.cw90, t.cx1,  t.cx2,  t.cy1,  t.cy2, t.left,
          t.right, t.top,   t.bottom, t.csx1, t.csy1, t.csx2, t.csy2, t.csx, t.csy};
}

using editortest::clip640;
using editortest::dragBandCorner;
using editortest::drive;

class CropEditor : public ::testing::Test {
protected:
  // Members are destroyed in reverse order, so the editor goes before the state it was built on,
  // and the scripted prompt outlives both.
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  ProgramState state;
  TaskList list;
  std::unique_ptr<TForm_crop> editor;

  void SetUp() override { editor = std::make_unique<TForm_crop>(state); }
  // Another task cropped and kept first, so the editor has held its rectangle and scale.
  bool cropAnotherTask() {
    // Used by the tests whose own file gives no picture: after this the editor holds a real band
    // and scale, and any of it leaking into the next task shows up as a changed field.
    if (!open(clip640())) return false;
    return drive(*editor, [&] {
      dragBandCorner(*editor->Image32, {150, 120});
      editor->OK_button->click();
    });
  }
  PDVDItem open(const QString &file) { return editortest::openTask(state, list, file); }
};

} // namespace

TEST_F(CropEditor, TurnsAndFlipsAreWrittenAsPressedOnAWholeFrame) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  struct Case {
    const char *what;
    // Pointers to members let the table name the buttons to press; they are applied to the
    // fixture's editor when the case runs.
    std::vector<TKroButton * TForm_crop::*> presses;
    int cw90;
    bool hflip, vflip;
  } cases[] = {
      {"four right turns",
       {&TForm_crop::KroButton5, &TForm_crop::KroButton5, &TForm_crop::KroButton5, &TForm_crop::KroButton5},
       360,
       false,
       false},
      {"one left turn", {&TForm_crop::KroButton4}, -90, false, false},
      {"two horizontal flips", {&TForm_crop::KroButton2, &TForm_crop::KroButton2}, 0, false, false},
      {"one vertical flip and a half turn",
       {&TForm_crop::KroButton3, &TForm_crop::KroButton5, &TForm_crop::KroButton5},
       180,
       false,
       true},
  };
  // One editor serves all the cases, so turns must not carry over from one task to the next: after
  // the 360 of the first case, the left turn has to give -90 and not 270. Turns add up without
  // wrapping, hence 360 and not 0 for four right turns.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const PDVDItem task = open(file);
    ASSERT_TRUE(task);
    QImage source, shown;
    ASSERT_TRUE(drive(*editor, [&] {
      for (auto button : c.presses)
        (editor.get()->*button)->click();
      // Both pictures are taken before OK closes the window, and brought to one format because
      // images of different formats do not compare equal.
      source = editor->frameBitmap().convertToFormat(QImage::Format_RGB32);
      shown = editor->Image->bitmap().convertToFormat(QImage::Format_RGB32);
      editor->OK_button->click();
    }));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(task->cw90, c.cw90);
    EXPECT_EQ(task->hflip, c.hflip);
    EXPECT_EQ(task->vflip, c.vflip);
    // The band was not touched: no crop, the whole frame in every field.
    EXPECT_FALSE(task->Crop);
    EXPECT_EQ(std::vector<int>({task->cx1, task->cx2, task->cy1, task->cy2}),
              std::vector<int>({0, 640, 0, 360}));
    EXPECT_EQ(std::vector<int>({task->left, task->right, task->top, task->bottom}),
              std::vector<int>({0, 640, 0, 360}));
    // The band is held in pane pixels and covers the whole 440 by 330 pane, margins above and
    // below the picture included.
    EXPECT_EQ(std::vector<int>({task->csx1, task->csy1, task->csx2, task->csy2}),
              std::vector<int>({0, 0, 440, 330}));
    // A 640x360 frame fitted to 440 pixels of width is 247.5 rows high, taken as 248. The two
    // scales therefore differ slightly, about 1.4545 across and 1.4516 down, and the tight
    // tolerance tells them apart.
    EXPECT_NEAR(task->csx, 640.0 / 440, 1e-9);
    EXPECT_NEAR(task->csy, 360.0 / 248, 1e-9);
    // A full turn shows the picture unturned.
    if (c.cw90 % 360 == 0 && !c.hflip && !c.vflip) EXPECT_EQ(shown, source);
    // Flipping top to bottom and then turning by 180 degrees puts the rows back in place and
    // leaves the columns reversed, which is a plain horizontal mirror.
    if (c.cw90 == 180 && c.vflip)
      EXPECT_EQ(shown, source.mirrored(true, false)) << "a half turn after a vertical flip";
  }
  EXPECT_EQ(prompt->count(), 0);
}

TEST_F(CropEditor, MovingTheBandThenResetAndCancelAsksNothingAndKeepsTheTask) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  // The task starts flipped and turned, so the editor has to take its buttons' state from the
  // task. The snapshot is taken after these lines so that it includes them.
  task->hflip = true;
  task->cw90 = 90;
  const CropFields before = fieldsOf(*task);
  // Each flag starts at the value that fails its check, so an action that never ran cannot pass.
  bool changedAfterMove = false, resetEnabled = false, changedAfterReset = true;
  QSize cropShown;
  ASSERT_TRUE(drive(*editor, [&] {
    EXPECT_TRUE(editor->hflip());
    EXPECT_EQ(editor->RotateAngle(), 90);
    dragBandCorner(*editor->Image32, {221, 166});
    changedAfterMove = editor->changed();
    resetEnabled = editor->rest_button->isEnabled();
    // Half the band each way is half the frame: 220 of 440 columns give 320 pixels, 124 of 248
    // rows give 180. The size stays 320x180 although the task carries a quarter turn.
    cropShown = editor->Image->bitmap().size();
    editor->rest_button->click();
    changedAfterReset = editor->changed();
    editor->cancel_button->click();
  }));
  EXPECT_TRUE(changedAfterMove);
  EXPECT_TRUE(resetEnabled);
  EXPECT_EQ(cropShown, QSize(320, 180)) << "the right pane shows the crop rectangle only";
  EXPECT_FALSE(changedAfterReset);
  EXPECT_EQ(prompt->count(), 0) << "nothing to save after reset";
  EXPECT_TRUE(fieldsOf(*task) == before);

  // A change and then the close button: the save question; refusing keeps the task.
  ASSERT_TRUE(editortest::closingAfterAChangeAsks(
      *editor, prompt, 1, [&] { editor->KroButton5->click(); }, [&] { editor->KroButton1->click(); }));
  EXPECT_TRUE(fieldsOf(*task) == before);
  // Esc asks the same question; its OK saves.
  ASSERT_TRUE(editortest::closingAfterAChangeAsks(
      *editor, prompt, 2, [&] { editor->KroButton4->click(); },
      [&] {
        // sendEvent delivers at once and does not take ownership, so the event can live on the
        // stack.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(editor.get(), &esc);
      }));
  // The task still held 90 because the earlier right turn was refused, and the left turn takes it
  // to 0. Had the refused turn been kept, this would read 90.
  EXPECT_EQ(task->cw90, 0);
  EXPECT_TRUE(task->hflip);
}

TEST_F(CropEditor, ReopensWithTheBandWhereTheUserLeftIt) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  ASSERT_TRUE(drive(*editor, [&] {
    PicturePane &pane = *editor->Image32;
    // The drag starts on the last pixel of the 440x330 pane, the band's bottom-right corner. The
    // pixel it ends on belongs to the band, so a release at 300, 200 gives edges at 301 and 201.
    testsupport::mouse(pane, QEvent::MouseButtonPress, {439, 329});
    testsupport::mouse(pane, QEvent::MouseMove, {300, 200});
    testsupport::mouse(pane, QEvent::MouseButtonRelease, {300, 200});
    editor->OK_button->click();
  }));
  EXPECT_TRUE(task->Crop);
  // In frame pixels this is 438 across (437.8 rounded) and 232 down (232.3 rounded). The picture
  // starts 41 rows down the pane, so a band top of 0 lies in the margin and counts as frame row 0.
  EXPECT_EQ(std::vector<int>({task->csx1, task->csy1, task->csx2, task->csy2}),
            std::vector<int>({0, 0, 301, 201}));
  // 301 pane pixels of 440 across 640; 201 - 41 of 248 down 360.
  EXPECT_EQ(std::vector<int>({task->cx1, task->cx2, task->cy1, task->cy2}),
            std::vector<int>(
                {0, int(std::nearbyint(301 * 640.0 / 440)), 0, int(std::nearbyint(160 * 360.0 / 248))}));
  // The band has to return in pane pixels exactly as left. Worked back from the frame fields, its
  // top would be 41, the picture's first row, and not 0.
  QRectF reopened;
  ASSERT_TRUE(drive(*editor, [&] {
    reopened = editor->Image32->rubberBand().Location();
    editor->cancel_button->click();
  }));
  EXPECT_EQ(reopened, QRectF(0, 0, 301, 201));
  EXPECT_EQ(prompt->count(), 0);
}

TEST_F(CropEditor, ShortClipWritesOnlyWhatTheUserCouldChange) {
  const QString shortClip = editortest::shortClip();
  ASSERT_FALSE(shortClip.isEmpty());
  ASSERT_TRUE(cropAnotherTask());
  const PDVDItem task = open(shortClip);
  ASSERT_TRUE(task);
  // Durations are in microseconds, so this is a clip of under half a second.
  ASSERT_LT(task->FDuration, 500000);
  // Values the editor would not produce for this clip, so overwriting any of them is noticed. The
  // expected fields are copied afterwards and differ only by the two buttons pressed.
  task->cx1 = 3, task->cx2 = 77, task->cy1 = 5, task->cy2 = 99, task->csx = 0.5;
  CropFields expected = fieldsOf(*task);
  expected.hflip = true;
  expected.cw90 = 90;
  ASSERT_TRUE(drive(
      *editor,
      [&] {
        EXPECT_FALSE(editor->loaded());
        editor->KroButton2->click();
        editor->KroButton5->click();
        EXPECT_TRUE(editor->isVisible()) << "the window stays open";
        editor->OK_button->click();
      },
      false));
  // value(0) gives an empty string when nothing was asked, so a missing notice fails the
  // comparison and does not index past the end.
  EXPECT_EQ(prompt->texts().value(0), QString::fromUtf16(u"ビデオは1秒より短くて、編集＆プレイできません。"));
  EXPECT_TRUE(fieldsOf(*task) == expected);
}

TEST_F(CropEditor, AudioOnlyFileClosesHalfASecondAfterTheNotice) {
  const QString tone = editortest::tone();
  ASSERT_FALSE(tone.isEmpty());
  const PDVDItem task = open(tone);
  ASSERT_TRUE(task);
  // Longer than a second, so the notice for clips that are too short does not apply and the failed
  // picture load is what gets reported.
  ASSERT_GT(task->FDuration, 1000000);
  const CropFields before = fieldsOf(*task);
  prompt->setFallback(Prompt::Answer{2, false, {}});
  const qint64 waited = editortest::msFromNoticeToClose(*editor, prompt);
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().text, QString::fromUtf16(u"ビデオロード失敗しました。"));
  // The bounds leave room around the half second for timer inaccuracy and a slow machine, yet
  // still catch a window that closes at once or hangs.
  EXPECT_GE(waited, 400);
  EXPECT_LT(waited, 2000);
  EXPECT_TRUE(fieldsOf(*task) == before);
}

TEST_F(CropEditor, OkInTheWaitBeforeTheCloseWritesOnlyTheButtons) {
  const QString tone = editortest::tone();
  ASSERT_FALSE(tone.isEmpty());
  ASSERT_TRUE(cropAnotherTask());
  const PDVDItem task = open(tone);
  ASSERT_TRUE(task);
  CropFields expected = fieldsOf(*task);
  // Written as a toggle, so the expectation holds whatever vertical flip the task starts with.
  expected.vflip = !expected.vflip;
  bool waiting = false;
  ASSERT_TRUE(drive(
      *editor,
      [&] {
        // Read before OK is pressed, since pressing it ends the wait being tested.
        waiting = editor->Timer_close->isActive() && !editor->loaded();
        editor->KroButton3->click();
        editor->OK_button->click();
      },
      false));
  EXPECT_TRUE(waiting) << "the close was still to come";
  // OK has to stop the pending close as well; a timer left running would fire after the window had
  // already closed.
  EXPECT_FALSE(editor->Timer_close->isActive());
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(u"ビデオロード失敗しました。")});
  EXPECT_TRUE(fieldsOf(*task) == expected);
}

TEST_F(CropEditor, PlaysSeeksStopsAndRewindsAtTheEnd) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  // Readings are collected while the window is open and checked once it has closed. The thumb
  // position after the end starts at -1, which no check accepts.
  struct Seen {
    bool playing = false, pauseShown = false, stopEnabled = false;
    QString timeWhilePlaying;
    int thumbWhilePlaying = 0;
    int thumbAfterSeek = 0, playedAfterSeek = 0;
    QString timeAfterSeek;
    bool rewound = false;
    int thumbAfterEnd = -1;
    QString timeAfterEnd;
  } seen;
  ASSERT_TRUE(drive(*editor, [&] {
    TForm_crop &e = *editor;
    e.Play_Button->click();
    seen.playing = e.playing();
    seen.pauseShown = e.pause_button->isVisible() && !e.Play_Button->isVisible();
    seen.stopEnabled = e.stop_button->isEnabled();
    // Past the first second of the clip.
    ASSERT_TRUE(testsupport::waitFor([&] { return e.Image_volume_button->x() > 19 + 300; }, 10000));
    // The thumb rests at 19 and travels 847 pixels. Over a three-second clip, 300 pixels are about
    // 1.06 s, enough for a label in whole seconds to have left zero.
    seen.timeWhilePlaying = e.Label8->text();
    seen.thumbWhilePlaying = e.Image_volume_button->x();
    // Paused first, so the thumb stands still while the distance to drag it is worked out.
    e.pause_button->click();
    // The thumb dragged to the middle of the timeline seeks there.
    QWidget &thumb = *e.Image_volume_button;
    // 847 / 2 is 423 in whole numbers, so the thumb should land on 442. That is 1.498 s into the
    // clip, which the label shows as one second.
    const int target = 19 + 847 / 2, travel = target - thumb.x();
    testsupport::mouse(thumb, QEvent::MouseButtonPress, {9, 9});
    testsupport::mouse(thumb, QEvent::MouseMove, {9 + travel, 9});
    testsupport::mouse(thumb, QEvent::MouseButtonRelease, {9 + travel, 9});
    seen.thumbAfterSeek = thumb.x();
    seen.playedAfterSeek = e.Image_volume->width();
    seen.timeAfterSeek = e.Label8->text();
    // Played to the end, the editor rewinds as Stop does.
    e.Play_Button->click();
    // About a second and a half is left to play; the long limit only matters on a slow machine.
    seen.rewound = testsupport::waitFor([&] { return !e.playing(); }, 15000);
    seen.thumbAfterEnd = thumb.x();
    seen.timeAfterEnd = e.Label8->text();
    e.cancel_button->click();
  }));
  EXPECT_TRUE(seen.playing);
  EXPECT_TRUE(seen.pauseShown);
  EXPECT_TRUE(seen.stopEnabled);
  EXPECT_GT(seen.thumbWhilePlaying, 19 + 300);
  EXPECT_NE(seen.timeWhilePlaying, "00:00:00") << "the time follows the pictures drawn";
  EXPECT_EQ(seen.thumbAfterSeek, 19 + 423);
  EXPECT_EQ(seen.playedAfterSeek, 423);
  EXPECT_EQ(seen.timeAfterSeek, "00:00:01") << "half of a three-second clip";
  EXPECT_TRUE(seen.rewound);
  EXPECT_EQ(seen.thumbAfterEnd, 19);
  EXPECT_EQ(seen.timeAfterEnd, "00:00:00");
  EXPECT_EQ(prompt->count(), 0);
}

using CropEditorConversion = editortest::EditedConversion;

// The row's crop mark opens the editor; a clip cropped to its bottom-right quarter and turned half
// round converts to what ffmpeg's crop and both flips make of it.
TEST_F(CropEditorConversion, BottomRightQuarterTurnedHalfRoundMatchesFfmpeg) {
  const QString file = clip640();
  ASSERT_TRUE(addTheOneFile(file));
  TForm_crop editor(w.state());
  const bool drove = editortest::openThrough(
      Form_crop, editor, [&] { editortest::clickFirstRowMark(w, TaskListMouse::Area::Crop); },
      [&] {
        // The corner goes to the middle of the picture: 220 of 440 columns is frame column 320,
        // and 124 of 248 rows is frame row 180, leaving the bottom-right quarter.
        dragBandCorner(*editor.Image32, {221, 166});
        editor.KroButton5->click();
        editor.KroButton5->click();
        editor.OK_button->click();
      });
  ASSERT_TRUE(drove) << "the crop mark opened the crop editor";
  const PDVDItem task = w.TaskList->at(0);
  ASSERT_TRUE(task->Crop);
  EXPECT_EQ(std::vector<int>({task->left, task->right, task->top, task->bottom}),
            std::vector<int>({320, 640, 180, 360}));
  EXPECT_EQ(task->cw90, 180);

  const QString out = testsupport::convertTheOneTask(w, media.path() + "/out");
  ASSERT_FALSE(out.isEmpty());
  const QJsonObject video = convtest::firstStream(testsupport::probeMedia(out), "video");
  // A half turn keeps width and height as they are; a quarter turn would have swapped them to
  // 180x320.
  EXPECT_EQ(video.value("width").toInt(), 320);
  EXPECT_EQ(video.value("height").toInt(), 180);

  // First frames as RGB: the conversion's, and ffmpeg's crop and flips of the source.
  const QByteArray a = testsupport::rawFrames(out, "rgb24", 1);
  // The crop filter takes width, height, x and y in that order. Flipping both ways equals turning
  // by 180 degrees, so the reference needs no rotation.
  const QByteArray b = testsupport::rawFrames(file, "rgb24", 1, "crop=320:180:320:180,hflip,vflip");
  ASSERT_EQ(a.size(), 320 * 180 * 3);
  // Equal sizes are required before the loop, which indexes both arrays by the length of the
  // first.
  ASSERT_EQ(b.size(), a.size());
  double squares = 0;
  for (qsizetype i = 0; i < a.size(); ++i) {
    // QByteArray holds char, which may be signed: without the cast a sample of 200 could read as
    // -56 and distort the difference.
    const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
    squares += d * d;
  }
  const double mse = squares / double(a.size());
  // Identical frames would divide by zero, so they are given 99. The encoding is lossy and an
  // exact match cannot be asked for; 30 dB allows a mean square error of about 65, some 8 levels
  // out of 255.
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GT(psnr, 30) << "PSNR " << psnr;
}
