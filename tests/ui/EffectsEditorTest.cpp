// The effects editor driven through its own controls while shown modally: the one-at-a-time
// presets, what OK, cancel and reset write, the band and where it comes back, the failure notices,
// the menu item and the row mark opening it, and a grey region converted by the real run.
#include "ui/editors/EffectsEditor.h"
#include "ConvertFixtures.h"
#include "EditorDriving.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WidgetInput.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "controls/PicturePane.h"
#include "controls/ToggleButton.h"
#include "core/OldFilmReader.h"
#include "core/TaskListMouse.h"
#include "model/TaskList.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using editortest::clip640;
using editortest::dragBandCorner;
using editortest::drive;

// The effect fields of a task and its region, to compare before and after.
struct EffectFields {
  int light, Contrast, Saturation, MSC, BLUR, RH, FD, NOISE, OLD, RED, GREEN, BLUE;
  bool pen;
  int x1, y1, x2, y2, sx1, sy1, sx2, sy2;
  double sx, sy;
  // The defaulted comparison takes in every member, doubles included, by exact equality. That
  // holds up here because both sides are copies of the same stored values.
  bool operator==(const EffectFields &) const = default;
};
EffectFields fieldsOf(const TDVDItem &t) {
  // The braces fill EffectFields by position, so this list must keep the order of its declaration.
  // Two ints swapped here would still compile, and the cases that set a field by name would then
  // compare the wrong one.
  return {t.light, t.Contrast, t.Saturation, t.MSC,  t.BLUR, t.RH, t.FD, t.NOISE,
          t.OLD,   t.RED,      t.GREEN,      t.BLUE, t.pen,  t.x1, t.y1, t.x2,
          t.y2,    t.sx1,      t.sy1,        t.sx2,  t.sy2,  t.sx, t.sy};
}
// Only the effect values, none set.
EffectFields noEffects(const TDVDItem &t) {
  // The region and scale are kept as the task holds them at the moment of the call. Called before
  // the editor opens, the result also demands that the region survives; called after OK, it checks
  // the effect values alone.
  EffectFields f = fieldsOf(t);
  f.light = f.Contrast = f.Saturation = f.MSC = f.BLUR = f.RH = f.FD = f.NOISE = f.OLD = 0;
  f.RED = f.GREEN = f.BLUE = 0;
  f.pen = false;
  return f;
}

// Which of the twelve buttons are down, "None" first.
std::vector<bool> downButtons(const TForm_edit &e) {
  std::vector<bool> v;
  // The result follows the order of KroButton_trun, so an index in it is the same preset number
  // that press and onlyDown take.
  for (const TKroButton_trun *b : e.KroButton_trun)
    v.push_back(b->Down());
  return v;
}
std::vector<bool> onlyDown(int n) {
  // A negative n leaves every entry false, which stands for no button down, not even "None". The
  // test comes before the cast because -1 as a size_t would index far past the end.
  std::vector<bool> v(TForm_edit::PresetCount, false);
  if (n >= 0) v[size_t(n)] = true;
  return v;
}

// Presses a preset with the mouse, as the user does.
void press(TForm_edit &e, int n) {
  // n is not checked, so it must be a valid preset number, 0 to 11. Sending real press and release
  // events makes the button and the editor react as they do to a click, which setting the button's
  // state directly might not.
  TKroButton_trun &b = *e.KroButton_trun[size_t(n)];
  testsupport::mouse(b, QEvent::MouseButtonPress, {20, 20});
  testsupport::mouse(b, QEvent::MouseButtonRelease, {20, 20});
}

// Exact equality suits pictures taken straight from the editor. Encoded video needs a tolerance,
// which is why the conversion test measures a spread instead.
bool isGrey(QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

class EffectsEditor : public ::testing::Test {
protected:
  // Questions and notices get code 2 unless a test arranges otherwise. For the save question 2
  // means save and 1 means drop the change.
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  // Members are destroyed in reverse order, so the state the editor was built on outlives the
  // editor declared below it.
  ProgramState state;
  TaskList list;
  std::unique_ptr<TForm_edit> editor;

  // There is a new editor for each test but not for each opening inside one. The cases of a table
  // share it, so anything left over from one opening would show up in the next.
  void SetUp() override { editor = std::make_unique<TForm_edit>(state, OldFilmReader::openShipped()); }
  PDVDItem open(const QString &file) { return editortest::openTask(state, list, file); }
  // Another task given a small region and kept first, so the editor has held its region and scale.
  bool editAnotherTask() {
    // It returns false instead of asserting because the fatal gtest assertions need a void
    // function. The caller wraps the call in ASSERT_TRUE.
    if (!open(clip640())) return false;
    return drive(*editor, [&] {
      dragBandCorner(*editor->Image32, {150, 120});
      press(*editor, 9);
      editor->OK_button->click();
    });
  }
};

} // namespace

TEST_F(EffectsEditor, PresetsAreOneAtATimeAndOkStoresWhatIsDown) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  struct Case {
    const char *what;
    std::function<void(TDVDItem &)> before; // the task's values when the editor opens
    std::vector<int> presses;
    // It is applied to the result of noEffects, so any effect field a case does not name must end
    // up zero.
    std::function<void(EffectFields &)> want; // set on a task without effects
    int down;                                 // the button left down, -1 none
  };
  // Pressing {6, 9} must leave NOISE at 30 and BLUR back at 0. Pressing {6, 6} ends with no button
  // down, written -1, which differs from the 0 of a pressed "None". The two Highlight releases
  // start with Contrast 40 and must end with 0.
  const std::vector<Case> cases = {
      {"Blur then Noise", {}, {6, 9}, [](EffectFields &f) { f.NOISE = 30; }, 9},
      {"Blur twice", {}, {6, 6}, [](EffectFields &) {}, -1},
      {"Highlight down and up clears the contrast too",
       [](TDVDItem &t) { t.Contrast = 40; },
       {1, 1},
       [](EffectFields &) {},
       -1},
      {"a stored highlight released clears its contrast",
       [](TDVDItem &t) { t.light = 60, t.Contrast = 40; },
       {1},
       [](EffectFields &) {},
       -1},
      {"Highlight", {}, {1}, [](EffectFields &f) { f.light = 60; }, 1},
      {"Darken", {}, {2}, [](EffectFields &f) { f.light = -80; }, 2},
      {"Grayscale", {}, {3}, [](EffectFields &f) { f.Saturation = -255; }, 3},
      {"Bright", {}, {4}, [](EffectFields &f) { f.Saturation = 125; }, 4},
      {"Pencil drawing", {}, {5}, [](EffectFields &f) { f.pen = true; }, 5},
      {"Sharpen", {}, {7}, [](EffectFields &f) { f.RH = 3; }, 7},
      {"Emboss", {}, {8}, [](EffectFields &f) { f.FD = 1; }, 8},
      {"Mosaic", {}, {10}, [](EffectFields &f) { f.MSC = 20; }, 10},
      {"Old film", {}, {11}, [](EffectFields &f) { f.OLD = 10; }, 11},
      {"a stored effect replaced",
       [](TDVDItem &t) { t.OLD = 10, t.RED = 5; },
       {8},
       [](EffectFields &f) { f.FD = 1; },
       8},
      {"a turned task: the effect on the band, then the crop rectangle turned",
       [](TDVDItem &t) { t.cw90 = 90, t.Crop = true, t.cx1 = 100, t.cx2 = 500, t.cy1 = 40, t.cy2 = 320; },
       {3},
       [](EffectFields &f) { f.Saturation = -255; },
       3},
      {"None clears everything",
       [](TDVDItem &t) { t.BLUR = 2, t.Contrast = 9; },
       {0},
       [](EffectFields &) {},
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const PDVDItem task = open(file);
    ASSERT_TRUE(task);
    // Cases that need no preparation leave this function empty, and calling an empty std::function
    // throws.
    if (c.before) c.before(*task);
    std::vector<bool> down;
    bool resetEnabled = false;
    QImage source, shown;
    // The steps run while the window is up, so the button states and both pictures are read before
    // the click on OK closes it. The stored task is checked after drive returns.
    ASSERT_TRUE(drive(*editor, [&] {
      for (int n : c.presses)
        press(*editor, n);
      down = downButtons(*editor);
      resetEnabled = editor->rest_button->isEnabled();
      source = editor->frameBitmap();
      shown = editor->Image->bitmap();
      editor->OK_button->click();
    }));
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(down, onlyDown(c.down));
    EXPECT_TRUE(resetEnabled);
    // The region in this expectation is taken from the task itself, so the comparison proves the
    // effect values only. The region, the band and the scale have their own checks below.
    EffectFields want = noEffects(*task);
    c.want(want);
    EXPECT_TRUE(fieldsOf(*task) == want);
    // The band was not touched: the whole frame.
    EXPECT_EQ(std::vector<int>({task->x1, task->x2, task->y1, task->y2}), std::vector<int>({0, 640, 0, 360}));
    // These four are the band in pane pixels, 440 by 330, while x1 to y2 above are in picture
    // pixels.
    EXPECT_EQ(std::vector<int>({task->sx1, task->sy1, task->sx2, task->sy2}),
              std::vector<int>({0, 0, 440, 330}));
    // 640 picture columns on 440 pane columns give about 1.4545. At that width 360 rows take
    // 247.5, shown as 248, so the vertical scale is about 1.4516 and the two must be kept apart.
    EXPECT_NEAR(task->sx, 640.0 / 440, 1e-9);
    EXPECT_NEAR(task->sy, 360.0 / 248, 1e-9);
    // The right pane is the conversion's drawing of the stored values (random effects aside).
    if (task->NOISE == 0 && task->OLD == 0) {
      // drawEffectFrame draws into the image it is given, so it gets a copy of the untouched
      // frame. Its settings come from the task after OK, which ties what the pane showed to what
      // was stored.
      QImage expected = source.copy();
      ASSERT_TRUE(drawEffectFrame(expected, frameEditOf(*task), nullptr));
      EXPECT_EQ(shown, expected);
    } else {
      // Noise and old film cannot be drawn twice alike, so all that can be asked is that the pane
      // differs from the source frame.
      EXPECT_NE(shown, source);
    }
  }
  EXPECT_EQ(prompt->count(), 0);
}

TEST_F(EffectsEditor, ReopeningShowsTheStoredEffectDown) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  struct Case {
    const char *what;
    std::function<void(TDVDItem &)> set;
    // With nothing stored, "None" is down (0). Contrast alone gives 0 as well, since it matches no
    // preset.
    int down;
  } cases[] = {
      {"nothing", [](TDVDItem &) {}, 0},
      {"Highlight", [](TDVDItem &t) { t.light = 60; }, 1},
      {"Darken", [](TDVDItem &t) { t.light = -80; }, 2},
      {"Grayscale", [](TDVDItem &t) { t.Saturation = -255; }, 3},
      {"Bright", [](TDVDItem &t) { t.Saturation = 125; }, 4},
      {"Pencil drawing", [](TDVDItem &t) { t.pen = true; }, 5},
      {"Noise", [](TDVDItem &t) { t.NOISE = 30; }, 9},
      {"Old film", [](TDVDItem &t) { t.OLD = 10; }, 11},
      {"contrast alone shows no preset", [](TDVDItem &t) { t.Contrast = 40; }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const PDVDItem task = open(file);
    ASSERT_TRUE(task);
    c.set(*task);
    // Taken after the case has set its value, so the later comparison shows that opening and
    // cancelling write nothing, the region included.
    const EffectFields before = fieldsOf(*task);
    std::vector<bool> down;
    ASSERT_TRUE(drive(*editor, [&] {
      down = downButtons(*editor);
      editor->cancel_button->click();
    }));
    EXPECT_EQ(down, onlyDown(c.down));
    EXPECT_TRUE(fieldsOf(*task) == before);
  }
  // What OK stored is what the next opening shows.
  const PDVDItem task = open(file);
  // The same task is opened twice, first to store Sharpen through OK and then to look at the
  // buttons. No field is set by hand here.
  ASSERT_TRUE(drive(*editor, [&] {
    press(*editor, 7);
    editor->OK_button->click();
  }));
  std::vector<bool> down;
  ASSERT_TRUE(drive(*editor, [&] {
    down = downButtons(*editor);
    editor->cancel_button->click();
  }));
  EXPECT_EQ(down, onlyDown(7));
  EXPECT_EQ(prompt->count(), 0) << "cancel without a change asks nothing";
}

TEST_F(EffectsEditor, TheBandPlacesTheEffectAndComesBackWhereItWasLeft) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  // The effect is stored before opening and no preset is pressed, so changed() below can become
  // true through the band alone.
  task->Saturation = -255;
  QImage shown;
  FrameRegion region;
  ASSERT_TRUE(drive(*editor, [&] {
    PicturePane &pane = *editor->Image32;
    // (439, 329) is the last pixel of the 440 by 330 pane, where the bottom-right corner of a
    // whole-pane band can be grabbed.
    testsupport::mouse(pane, QEvent::MouseButtonPress, {439, 329});
    testsupport::mouse(pane, QEvent::MouseMove, {220, 165});
    testsupport::mouse(pane, QEvent::MouseButtonRelease, {220, 165});
    EXPECT_TRUE(editor->changed());
    region = editor->EffectRegion();
    shown = editor->Image->bitmap();
    editor->OK_button->click();
  }));
  // Moving the band keeps the effect and writes the new region.
  EXPECT_EQ(task->Saturation, -255);
  // The pixel under the pointer belongs to the band, so releasing at (220, 165) gives a size of
  // 221 by 166.
  EXPECT_EQ(std::vector<int>({task->sx1, task->sy1, task->sx2, task->sy2}),
            std::vector<int>({0, 0, 221, 166}));
  // 221 pane pixels of 440 across 640; 166 - 41 of 248 down 360.
  const int x2 = int(std::nearbyint(221 * 640.0 / 440)), y2 = int(std::nearbyint(125 * 360.0 / 248));
  EXPECT_EQ(std::vector<int>({task->x1, task->x2, task->y1, task->y2}), std::vector<int>({0, x2, 0, y2}));
  EXPECT_EQ(region, (FrameRegion{0, x2, 0, y2}));
  // Grey inside the region, colour outside it.
  ASSERT_EQ(shown.size(), QSize(640, 360));
  EXPECT_TRUE(isGrey(shown.pixel(x2 / 2, y2 / 2)));
  // Row 300 lies below the region as well as right of it. Of the 45 pixels sampled, more than 10
  // must have colour, which leaves room for grey spots in the picture itself.
  int coloured = 0;
  for (int x = x2 + 5; x < 640; x += 7)
    coloured += !isGrey(shown.pixel(x, 300));
  EXPECT_GT(coloured, 10);

  // Reopened: the band where it was left; reset puts it over the whole pane and "None" down.
  QRectF reopened, afterReset;
  std::vector<bool> downAfterReset;
  bool changedAfterReset = true;
  ASSERT_TRUE(drive(*editor, [&] {
    reopened = editor->Image32->rubberBand().Location();
    // Mosaic is pressed first so that reset has both a preset and a moved band to undo.
    press(*editor, 10);
    editor->rest_button->click();
    afterReset = editor->Image32->rubberBand().Location();
    downAfterReset = downButtons(*editor);
    // After reset the editor counts as unchanged even though the stored task still has Grayscale
    // and the small band. Cancel therefore asks nothing and the task keeps its values.
    changedAfterReset = editor->changed();
    editor->cancel_button->click();
  }));
  EXPECT_EQ(reopened, QRectF(0, 0, 221, 166));
  EXPECT_EQ(afterReset, QRectF(0, 0, 440, 330));
  EXPECT_EQ(downAfterReset, onlyDown(0));
  EXPECT_FALSE(changedAfterReset);
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_EQ(task->Saturation, -255);

  // A stored region beyond this picture opens with the band over the whole pane.
  task->x2 = 2000;
  ASSERT_TRUE(drive(*editor, [&] {
    reopened = editor->Image32->rubberBand().Location();
    editor->cancel_button->click();
  }));
  EXPECT_EQ(reopened, QRectF(0, 0, 440, 330));
}

TEST_F(EffectsEditor, ClosingAfterAChangeAsksAndItsOkSaves) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  const EffectFields before = fieldsOf(*task);
  // Refused: the task keeps its values.
  ASSERT_TRUE(editortest::closingAfterAChangeAsks(
      *editor, prompt, 1, [&] { press(*editor, 3); }, [&] { editor->KroButton1->click(); }));
  EXPECT_TRUE(fieldsOf(*task) == before);
  // Accepted: saved as OK saves.
  ASSERT_TRUE(editortest::closingAfterAChangeAsks(
      *editor, prompt, 2, [&] { press(*editor, 8); }, [&] { editor->cancel_button->click(); }));
  EXPECT_EQ(task->FD, 1);
  // The task was never saved before, so the full picture width here shows that accepting the
  // question writes the region along with the effect.
  EXPECT_EQ(task->x2, 640);
}

TEST_F(EffectsEditor, ShortClipWritesOnlyTheEffectValues) {
  const QString file = editortest::shortClip();
  ASSERT_FALSE(file.isEmpty());
  // The editor now holds a region and scale from another clip. If OK wrote them without a loaded
  // video, they would appear in this task.
  ASSERT_TRUE(editAnotherTask());
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  ASSERT_LT(task->FDuration, 500000);
  // Arbitrary values that no band would produce here, so an overwritten field cannot match by
  // chance. They are set before expected is taken and so become part of it.
  task->x1 = 3, task->x2 = 77, task->y1 = 5, task->y2 = 99, task->sx = 0.5, task->sx2 = 12;
  EffectFields expected = noEffects(*task);
  expected.MSC = 20;
  ASSERT_TRUE(drive(
      *editor,
      [&] {
        EXPECT_FALSE(editor->loaded());
        EXPECT_TRUE(editor->Image->bitmap().isNull()) << "nothing drawn";
        press(*editor, 10);
        EXPECT_TRUE(editor->isVisible()) << "the window stays open";
        editor->OK_button->click();
      },
      false));
  EXPECT_EQ(prompt->texts(),
            QStringList{QString::fromUtf16(u"ビデオは1秒よりも短くて、編集＆プレイできません。")});
  EXPECT_TRUE(fieldsOf(*task) == expected);
}

TEST_F(EffectsEditor, AudioOnlyFileClosesHalfASecondAfterTheNoticeUntouched) {
  const QString tone = editortest::tone();
  ASSERT_FALSE(tone.isEmpty());
  ASSERT_TRUE(editAnotherTask());
  const PDVDItem task = open(tone);
  ASSERT_TRUE(task);
  // The clip is long enough that the notice about short videos cannot be the one shown.
  ASSERT_GT(task->FDuration, 1000000);
  task->Saturation = 125;
  const EffectFields before = fieldsOf(*task);
  // The wait is given wide limits, 400 to 2000 ms around the half second, so a slow machine does
  // not fail the test.
  const qint64 waited = editortest::msFromNoticeToClose(*editor, prompt);
  EXPECT_EQ(prompt->texts(), QStringList{QString::fromUtf16(u"ビデオロード失敗しました。")});
  EXPECT_GE(waited, 400);
  EXPECT_LT(waited, 2000);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(fieldsOf(*task) == before);

  // OK within the wait writes the effect values alone.
  EffectFields expected = noEffects(*task);
  // The stored Saturation of 125 must go when Blur replaces it, while the region fields stay as
  // they were.
  expected.BLUR = 2;
  bool waiting = false;
  ASSERT_TRUE(drive(
      *editor,
      [&] {
        // Recorded to prove that OK was clicked while the closing timer was still running and no
        // video was loaded.
        waiting = editor->Timer_close->isActive() && !editor->loaded();
        press(*editor, 6);
        editor->OK_button->click();
      },
      false));
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(fieldsOf(*task) == expected);
}

TEST_F(EffectsEditor, OldFilmMovesWhilePlayingAndTheTimeFollows) {
  const QString file = clip640();
  ASSERT_FALSE(file.isEmpty());
  const PDVDItem task = open(file);
  ASSERT_TRUE(task);
  QImage still1, still2;
  int overlays = 0;
  bool rewound = false;
  ASSERT_TRUE(drive(*editor, [&] {
    TForm_edit &e = *editor;
    // Old film is pressed, dropped with "None" and pressed again without playing, so a difference
    // between the two stills comes from the film and not from the source picture.
    press(e, 11);
    still1 = e.Image->bitmap();
    // The same source picture drawn again takes the clip's next pictures.
    press(e, 0);
    press(e, 11);
    still2 = e.Image->bitmap();
    e.Play_Button->click();
    QImage last = e.Image->bitmap();
    testsupport::waitFor(
        [&] {
          // QImage gives changed contents a new cache key, so a new picture in the pane is noticed
          // without comparing pixels. Holding a copy in last keeps the previous key to compare
          // against.
          if (e.Image->bitmap().cacheKey() != last.cacheKey()) {
            last = e.Image->bitmap();
            ++overlays;
          }
          return overlays >= 5;
        },
        10000);
    // Playing stops by itself at the end of the clip; nothing here presses stop. The window must
    // stay open until then, so cancel comes after the wait.
    rewound = testsupport::waitFor([&] { return !e.playing(); }, 15000);
    e.cancel_button->click();
  }));
  EXPECT_NE(still1, still2) << "the film moves on even on one source picture";
  EXPECT_GE(overlays, 5);
  EXPECT_TRUE(rewound) << "played to the end, the editor rewinds";
  EXPECT_EQ(editor->Label8->text(), "00:00:00");
  ASSERT_EQ(prompt->count(), 1) << "Old film was pressed: the save question";
}

using EffectsEditorConversion = editortest::EditedConversion;

// The menu item and the row's effects mark open the editor for the row; a grey region chosen there
// converts with only that region grey.
TEST_F(EffectsEditorConversion, GreyRegionFromTheRowMarkConvertsOnlyThatRegionGrey) {
  const QString file = clip640();
  ASSERT_TRUE(addTheOneFile(file));
  // One editor built on the window's own state serves both openings, so the second also shows that
  // the dropped Mosaic does not come back.
  TForm_edit editor(w.state(), OldFilmReader::openShipped());
  // The menu item: Mosaic chosen, then dropped by cancel's question answered no.
  prompt->queueCode(1);
  // The menu item has no row of its own to act on, so the row is selected first. The mark further
  // down is clicked on the row itself.
  w.TaskList->SelectedTaskIndex = 0;
  EXPECT_TRUE(editortest::openThrough(
      Form_edit, editor, [&] { w.Edit2->trigger(); },
      [&] {
        press(editor, 10);
        editor.cancel_button->click();
      }))
      << "the menu item opened the effects editor";
  EXPECT_EQ(w.TaskList->at(0)->MSC, 0);
  // The row mark: the bottom-right quarter grey.
  ASSERT_TRUE(editortest::openThrough(
      Form_edit, editor, [&] { editortest::clickFirstRowMark(w, TaskListMouse::Area::Effects); },
      [&] {
        dragBandCorner(*editor.Image32, {221, 166});
        press(editor, 3);
        editor.OK_button->click();
      }))
      << "the effects mark opened the effects editor";
  const PDVDItem task = w.TaskList->at(0);
  ASSERT_EQ(task->Saturation, -255);
  // The top-left corner has moved to the middle while the right and bottom edges stay at the
  // picture's. 220 pane columns times 640 / 440 give 320, and 124 rows below the 41 empty ones
  // times 360 / 248 give 180.
  EXPECT_EQ(std::vector<int>({task->x1, task->x2, task->y1, task->y2}),
            std::vector<int>({320, 640, 180, 360}));

  const QString out = testsupport::convertTheOneTask(w, media.path() + "/out");
  ASSERT_FALSE(out.isEmpty());
  const QJsonObject video = convtest::firstStream(testsupport::probeMedia(out), "video");
  // The size is asserted first because the pixel arithmetic below relies on 640 pixels to a row
  // and 360 rows.
  ASSERT_EQ(video.value("width").toInt(), 640);
  ASSERT_EQ(video.value("height").toInt(), 360);
  const QByteArray rgb = testsupport::rawFrames(out, "rgb24", 1);
  ASSERT_EQ(rgb.size(), 640 * 360 * 3);
  // Colour spread of a block: grey pixels have none (the encoder's chroma may blur the edge).
  auto spread = [&](int x0, int y0, int x1, int y1) {
    // Averages the largest minus the smallest channel over every third pixel both ways. A pixel of
    // 200, 100, 50 adds 150 and a grey one adds 0. The block must not be empty, since the sum is
    // divided by the count.
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; y += 3)
      for (int x = x0; x < x1; x += 3) {
        // rgb24 packs three bytes to a pixel without row padding, so pixel (x, y) starts at (y *
        // 640 + x) * 3.
        const auto *p = reinterpret_cast<const uint8_t *>(rgb.constData()) + (size_t(y) * 640 + x) * 3;
        sum += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        ++n;
      }
    return sum / n;
  };
  // The blocks stay at least 10 pixels away from the region's edges at column 320 and row 180,
  // where blurred chroma would mix grey and colour. The limit of 6 leaves room for encoding loss.
  EXPECT_LT(spread(330, 190, 630, 350), 6) << "the region is grey";
  EXPECT_GT(spread(10, 10, 300, 170), 30) << "the rest keeps its colour";
  EXPECT_GT(spread(10, 190, 300, 350), 30) << "beside the region keeps its colour";
  EXPECT_GT(spread(330, 10, 630, 170), 30) << "above the region keeps its colour";
}
