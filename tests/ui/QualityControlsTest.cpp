// The main window's quality slider, compression switch and knob, driven by synthetic mouse events
// (screen positions from the events themselves), with the settings dialog carrying the changes
// into the tasks.
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "WidgetInput.h"
#include "controls/PictureButton.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/OutputSettingsDialog.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString KeepOriginal = QStringLiteral("キープオリジナル");

// A main window and settings dialog held by the shared variables, with a task list of its own.
class QualityControls : public ::testing::Test {
protected:
  // Saves both globals before replacing them, so TearDown can put them back. The order matters:
  // the window and its task list exist before Haldorin points at them, and the dialog comes last
  // because it is built from the window's state.
  void SetUp() override {
    savedMain = Haldorin;
    savedSet = Form_Set;
    main = std::make_unique<THaldorin>();
    main->TaskList = std::make_unique<TaskList>(main.get());
    Haldorin = main.get();
    dialog = std::make_unique<TForm_Set>(main->state(), main.get());
    Form_Set = dialog.get();
  }
  // Undoes SetUp in reverse. The globals stop pointing at the test's windows before those windows
  // are destroyed, and the dialog goes before the main window whose state it was given.
  void TearDown() override {
    Form_Set = savedSet;
    Haldorin = savedMain;
    dialog.reset();
    main.reset();
  }

  // The dialog's size list, without running its change handler.
  void offerSizes(const QStringList &sizes, int selected = 0) {
    // The blocker lasts until the function returns, so neither clearing, filling nor selecting
    // reaches the handler. A test that needs the handler's effect has to call Video_size1Change()
    // itself or drag the knob.
    const QSignalBlocker quiet(dialog->Video_size1);
    dialog->Video_size1->clear();
    dialog->Video_size1->addItems(sizes);
    dialog->Video_size1->setCurrentIndex(selected);
    // The bitrate follows the source, so the estimate (and the compression) applies.
    const QSignalBlocker quietRate(dialog->video_quality1);
    dialog->video_quality1->clear();
    dialog->video_quality1->addItem(QStringLiteral("スマートフィット"));
    dialog->video_quality1->setCurrentIndex(0);
  }

  // Appends a task with a known source and no target chosen yet, then selects it. The returned
  // pointer shares the object held by the list, so a test sees what the dialog writes into it.
  PDVDItem addTask(int sourceWidth, int sourceHeight) {
    auto t = std::make_shared<TDVDItem>();
    t->S_file = QStringLiteral("/clips/%1x%2.mp4").arg(sourceWidth).arg(sourceHeight);
    t->S_WIDTH = sourceWidth;
    t->S_HEIGHT = sourceHeight;
    // -1 marks a target that is not set. The tests later read Width == -1 as proof that no preset
    // reached the task.
    t->Width = -1;
    t->Height = -1;
    t->Video_Bitrate = -1;
    t->Audio_Bitrate = 128000;
    t->s_Video_Bitrate = 4000000;
    t->s_Audio_Bitrate = 128000;
    t->s_VideoEncoder = QStringLiteral("h264");
    t->VideoEncoder = QStringLiteral("libx264");
    t->EXT = QStringLiteral(".mp4");
    t->FDuration = 60000000;
    t->StartTime = 0;
    t->EndTime = 60000000;
    t->Size_s = QStringLiteral("30 MB");
    main->TaskList->append(t);
    // Taken after the append, so count() - 1 is the index of the new task.
    main->TaskList->SelectedTaskIndex = main->TaskList->count() - 1;
    return t;
  }

  // A press, moves and (optionally) a release on `knob`, positions given on the screen.
  static void drag(QWidget *knob, const QList<int> &moves, bool release = true) {
    const QPoint start(5000, 300); // anywhere: only differences count
    testsupport::mouseOnScreen(*knob, QEvent::MouseButtonPress, start);
    for (int dx : moves)
      testsupport::mouseOnScreen(*knob, QEvent::MouseMove, start + QPoint(dx, 0));
    // The release repeats the last offset, so it adds no movement of its own. With no moves it
    // lands on the press point.
    if (release)
      testsupport::mouseOnScreen(*knob, QEvent::MouseButtonRelease,
                                 start + QPoint(moves.isEmpty() ? 0 : moves.last(), 0));
  }

  // Reverses the placement x = image x + 13 + 45 * position: an offset of 103 gives (103 - 13) /
  // 45 = 2. Integer division hides a knob that stands between two steps, so
  // SetQCPlacesTheKnobAndEnablesTheOfferedPresets also compares the exact x.
  int knobPosition() const { return (main->QC_BUTTON->x() - main->QC_Image->x() - 13) / 45; }
  QList<bool> indicatorsDown() const {
    QList<bool> down;
    for (TKroButton_trun *b : main->qualityIndicators())
      down << b->Down();
    return down;
  }
  // The expected result of indicatorsDown(): one of five indicators down. `position` must be 0 to
  // 4, since it indexes the list directly.
  static QList<bool> only(int position) {
    QList<bool> down(5, false);
    down[position] = true;
    return down;
  }

  // Enables the switch before clicking, so that the click counts. A failed ASSERT here leaves just
  // this helper, and the calling test carries on.
  void switchCompressionOn() {
    main->KroButton_trun1->setEnabled(true);
    main->KroButton_trun1->click();
    ASSERT_TRUE(main->KroButton_trun1->Down());
  }

  // `home` and `prompt` are constructed with the fixture, before SetUp builds the windows, and
  // destroyed after TearDown has removed them, so they cover the windows' whole life.
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt;
  std::unique_ptr<THaldorin> main;
  std::unique_ptr<TForm_Set> dialog;
  THaldorin *savedMain = nullptr;
  TForm_Set *savedSet = nullptr;
};

} // namespace

// Two inputs are checked together: the task's size decides where the knob goes, while the dialog's
// size list decides which indicators are enabled.
TEST_F(QualityControls, SetQCPlacesTheKnobAndEnablesTheOfferedPresets) {
  // 1280x536 shares just its width with the 1280*720 preset and stays at 0, while 4096x2160 goes
  // to 4 although the list offers 3840*2160. In the row with 640*360, Auto is enabled without
  // KeepOriginal. In the rows that offer nothing but presets it is disabled.
  const struct {
    QStringList offered;
    int width, height;
    int position;
    QList<bool> enabled; // QC_AUTO .. QC_4K
  } cases[] = {
      {{KeepOriginal, "720*480", "1280*720"}, 1280, 536, 0, {true, true, true, false, false}},
      {{KeepOriginal, "720*480", "1280*720"}, 1280, 720, 2, {true, true, true, false, false}},
      {{"720*480", "1920*1080", "3840*2160"}, 1920, 1080, 3, {false, true, false, true, true}},
      {{"640*360", "3840*2160"}, 4096, 2160, 4, {true, false, false, false, true}},
      {{"720*480"}, 720, 480, 1, {false, true, false, false, false}},
      {{}, -1, -1, 0, {false, false, false, false, false}},
  };
  for (const auto &c : cases) {
    // Clears what the previous row left, so the enabled states come from this row's list alone.
    main->resetQualityControls();
    offerSizes(c.offered);
    TDVDItem t;
    t.Width = c.width;
    t.Height = c.height;
    main->SetQC(t);
    const std::string label = QStringLiteral("%1x%2").arg(c.width).arg(c.height).toStdString();
    EXPECT_TRUE(main->QC_BUTTON->isEnabled()) << label;
    EXPECT_EQ(knobPosition(), c.position) << label;
    // Position 3, for example, must be exactly 13 + 45 * 3 = 148 pixels right of the image's edge.
    EXPECT_EQ(main->QC_BUTTON->x(), main->QC_Image->x() + 13 + 45 * c.position) << label;
    EXPECT_EQ(indicatorsDown(), only(c.position)) << label;
    QList<bool> enabled;
    for (TKroButton_trun *b : main->qualityIndicators())
      enabled << b->isEnabled();
    EXPECT_EQ(enabled, c.enabled) << label;
  }
}

// SetQC first fixes the enabled states from a list that has 720*480 but not 1280*720. Moving the
// slider by text afterwards must leave them alone, even when the text sends the knob to the
// disabled 720 position. Texts that match no preset go to 0.
TEST_F(QualityControls, SliderFromSizeTextKeepsTheEnabledStates) {
  offerSizes({KeepOriginal, "720*480"});
  TDVDItem t;
  main->SetQC(t);
  const struct {
    const char *text;
    int position;
  } cases[] = {{"720*480", 1},   {"1280*720", 2},         {"1920*1080", 3},
               {"3840*2160", 4}, {"スマートフィット", 0}, {"640*360", 0}};
  for (const auto &c : cases) {
    main->SetQCFromSizeText(QString::fromUtf8(c.text));
    EXPECT_EQ(knobPosition(), c.position) << c.text;
    EXPECT_EQ(indicatorsDown(), only(c.position)) << c.text;
    EXPECT_FALSE(main->QC_720->isEnabled()) << c.text;
    EXPECT_TRUE(main->QC_480->isEnabled()) << c.text;
  }
}

// The threshold is strict: 40 pixels step, exactly 35 do not. In {40, 90, 50} the successive
// differences are 50 and -40, both beyond 35, so the knob goes to 1, 2 and back to 1. A preset
// that is not offered is not skipped over, and one jump of 400 leaves the knob at 0 instead of
// taking it to the right end.
TEST_F(QualityControls, DraggingTheQualityKnobStepsOnlyPastThirtyFivePixels) {
  const struct {
    const char *name;
    QStringList offered;
    QList<int> moves;
    int position;
    QString shown; // Video_size1 afterwards
  } cases[] = {
      {"40 px right", {KeepOriginal, "720*480", "1280*720"}, {40}, 1, "720*480"},
      {"35 px right", {KeepOriginal, "720*480", "1280*720"}, {35}, 0, KeepOriginal},
      {"two steps", {KeepOriginal, "720*480", "1280*720"}, {40, 90}, 2, "1280*720"},
      {"step back", {KeepOriginal, "720*480", "1280*720"}, {40, 90, 50}, 1, "720*480"},
      {"left of Auto", {KeepOriginal, "720*480"}, {-60}, 0, KeepOriginal},
      {"preset not offered", {KeepOriginal, "1280*720"}, {40}, 0, KeepOriginal},
      {"past the right end in one move", {KeepOriginal, "720*480", "1280*720"}, {400}, 0, KeepOriginal},
  };
  for (const auto &c : cases) {
    // Fresh tasks for each row, so a size set by an earlier row cannot pass for this row's result.
    main->TaskList->freeAll();
    const PDVDItem a = addTask(1280, 536);
    const PDVDItem b = addTask(1920, 800);
    offerSizes(c.offered);
    // Comes after offerSizes because SetQC reads the offered list. The task has no target size
    // yet, so the knob starts at Auto.
    main->SetQC(*a);
    ASSERT_EQ(knobPosition(), 0) << c.name;
    drag(main->QC_BUTTON, c.moves);
    EXPECT_EQ(knobPosition(), c.position) << c.name;
    EXPECT_EQ(indicatorsDown(), only(c.position)) << c.name;
    EXPECT_EQ(dialog->Video_size1->currentText(), c.shown) << c.name;
    EXPECT_FALSE(main->SliderMouseDown) << c.name;
    if (c.position > 0) {
      // Every task takes the preset's size through the dialog's change handler.
      const QStringList wh = c.shown.split('*');
      for (const PDVDItem &t : {a, b}) {
        EXPECT_EQ(t->Width, wh[0].toInt()) << c.name;
        EXPECT_EQ(t->Height, wh[1].toInt()) << c.name;
      }
    } else {
      // A refused or ineffective drag must not run the size change, so the widths keep the -1 from
      // addTask.
      for (const PDVDItem &t : {a, b}) {
        EXPECT_EQ(t->Width, -1) << c.name;
      }
    }
  }
}

// The item given to SetQC is never added to the task list, so the list is empty at the first
// release. The knob goes from 2 to 1 under the held button and drops to 0 on release.
TEST_F(QualityControls, ReleasingWithNoTasksReturnsTheKnobToAuto) {
  offerSizes({KeepOriginal, "720*480", "1280*720"});
  TDVDItem t;
  t.Width = 1280;
  t.Height = 720;
  main->SetQC(t);
  ASSERT_EQ(knobPosition(), 2);
  // The drag moves the knob while the button is held; the release puts it back.
  drag(main->QC_BUTTON, {-40}, false);
  EXPECT_EQ(knobPosition(), 1);
  EXPECT_TRUE(main->SliderMouseDown);
  // The same screen point as the last move, so the return to 0 comes from the release and not from
  // more dragging.
  testsupport::mouseOnScreen(*main->QC_BUTTON, QEvent::MouseButtonRelease, QPoint(5000 - 40, 300));
  EXPECT_EQ(knobPosition(), 0);
  EXPECT_EQ(indicatorsDown(), only(0));
  EXPECT_FALSE(main->SliderMouseDown);

  // With a task the knob stays where it was released.
  addTask(640, 480);
  // Puts the knob back at 2, so the same 40-pixel drag can be compared with a task present.
  main->SetQC(t);
  drag(main->QC_BUTTON, {-40});
  EXPECT_EQ(knobPosition(), 1);
}

// The knob travels from 187 to 723, a span of 536 pixels. At 254 it has moved 67, and 67 / 536 =
// 12.5 %, rounded to 12, so 88 % remains. At 455 it has moved 268, exactly half. Targets outside
// the span stop at its ends: 900 becomes 723 and 100 becomes 187.
TEST_F(QualityControls, CompressionKnobSetsThePercentThatRemains) {
  addTask(1280, 720);
  offerSizes({KeepOriginal, "1280*720"});
  switchCompressionOn();
  main->compress_button->setEnabled(true);
  const struct {
    int left; // where the knob is dragged to
    int shownLeft;
    int percent;
  } cases[] = {
      {254, 254, 88}, // 12.5 % rounds to the even 12
      {455, 455, 50},  {187, 187, 100},
      {188, 188, 100}, {723, 723, 1}, // the full right end still keeps 1 % of the bitrate
      {900, 723, 1},   {100, 187, 100},
  };
  for (const auto &c : cases) {
    // Back to the left end first, because the drag is relative and its offset is counted from 187.
    main->compress_button->move(187, main->compress_button->y());
    drag(main->compress_button, {c.left - 187});
    EXPECT_EQ(main->compress_button->x(), c.shownLeft) << c.left;
    EXPECT_EQ(main->state().CompressPercent, c.percent) << c.left;
    // The label shows the part taken away, not the part kept: 88 % remaining reads "12 %".
    EXPECT_EQ(main->Label4->text(), QString::number(100 - c.percent) + " %") << c.left;
  }
}

TEST_F(QualityControls, CompressionReachesTheSizeEstimate) {
  const PDVDItem t = addTask(1280, 720);
  offerSizes({KeepOriginal, "1280*720"});
  // Switch up: the estimate at the full bitrate.
  main->KroButton_trun1->setEnabled(true);
  // Called directly because offerSizes kept the handler from running. This gives the task its
  // first estimate.
  dialog->Video_size1Change();
  const QString full = t->Size_t;
  ASSERT_FALSE(full.isEmpty());
  switchCompressionOn();
  EXPECT_TRUE(main->compress_button->isEnabled());
  drag(main->compress_button, {455 - 187});
  ASSERT_EQ(main->state().CompressPercent, 50);
  const QString half = t->Size_t;
  EXPECT_NE(half, full);
  // Continues from 455, where the previous drag left the knob, so the offset is 268 again and ends
  // at 723.
  drag(main->compress_button, {723 - 455});
  ASSERT_EQ(main->state().CompressPercent, 1);
  EXPECT_NE(t->Size_t, half);
  // At 1 % the estimate must still not read as a zero size.
  EXPECT_NE(t->Size_t.left(2), QStringLiteral("0 ")) << t->Size_t.toStdString();

  // Switching off gives the full estimate back; the knob stays where it is.
  main->KroButton_trun1->click();
  ASSERT_FALSE(main->KroButton_trun1->Down());
  EXPECT_EQ(t->Size_t, full);
  EXPECT_EQ(main->compress_button->x(), 723);
}

// A drag needs the switch both enabled and down, and each row breaks one of the two conditions.
TEST_F(QualityControls, CompressionKnobDoesNotMoveWhileTheSwitchIsUpOrDisabled) {
  addTask(1280, 720);
  const struct {
    const char *name;
    bool enabled, down;
  } cases[] = {{"switch up", true, false}, {"switch disabled and down", false, true}};
  for (const auto &c : cases) {
    main->KroButton_trun1->setEnabled(c.enabled);
    main->KroButton_trun1->setDown(c.down);
    // The knob itself is enabled, so a refusal can come from the switch alone.
    main->compress_button->setEnabled(true);
    main->compress_button->move(187, main->compress_button->y());
    main->state().CompressPercent = 100;
    // The button stays held because SliderMouseDown has to be read before a release could clear
    // it. The release at the end of the loop finishes the gesture before the next row.
    drag(main->compress_button, {200}, false);
    EXPECT_FALSE(main->SliderMouseDown) << c.name;
    EXPECT_EQ(main->compress_button->x(), 187) << c.name;
    EXPECT_EQ(main->state().CompressPercent, 100) << c.name;
    testsupport::mouseOnScreen(*main->compress_button, QEvent::MouseButtonRelease, QPoint(5200, 300));
  }
}

TEST_F(QualityControls, ChangesAreRefusedWhileAConversionRuns) {
  const PDVDItem t = addTask(1280, 720);
  offerSizes({KeepOriginal, "720*480", "1280*720"});
  main->SetQC(*t);
  main->KroButton_trun1->setEnabled(true);
  main->compress_button->setEnabled(true);
  // Showing this button is enough to make isConverting() true, so no real conversion is needed.
  main->cancel_button->show(); // a conversion runs
  ASSERT_TRUE(main->isConverting());

  drag(main->QC_BUTTON, {40});
  EXPECT_EQ(knobPosition(), 0);
  EXPECT_EQ(dialog->Video_size1->currentText(), KeepOriginal);
  EXPECT_EQ(t->Width, -1);

  main->KroButton_trun1->click();
  EXPECT_FALSE(main->KroButton_trun1->Down());

  // Sets the switch down without a click, which the run would refuse. The compression drag then
  // fails because of the run and not because the switch is up. It also stays down for the
  // successful drag at the end.
  main->KroButton_trun1->setDown(true);
  drag(main->compress_button, {268});
  EXPECT_EQ(main->compress_button->x(), 187);
  EXPECT_EQ(main->state().CompressPercent, 100);

  // After the run the same gestures work.
  main->cancel_button->hide();
  drag(main->QC_BUTTON, {40});
  EXPECT_EQ(knobPosition(), 1);
  drag(main->compress_button, {268});
  EXPECT_EQ(main->state().CompressPercent, 50);
}

// click() does not return until the dialog closes, so the checks made while it is open run from a
// timer inside its modal loop. They copy what they see into locals for comparison afterwards.
TEST_F(QualityControls, SettingsButtonShowsTheDialogCentredAndModal) {
  main->move(100, 80);
  bool wasModal = false;
  QPoint shownAt;
  QTimer::singleShot(0, dialog.get(), [&] {
    wasModal = dialog->inModalLoop();
    shownAt = dialog->pos();
    // Ends the modal loop. Without it the click would never return.
    dialog->setModalResult(2);
  });
  main->Set_button->click();
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(shownAt.x(), main->x() + main->width() / 2 - dialog->width() / 2);
  EXPECT_EQ(shownAt.y(), main->y() + main->height() / 2 - dialog->height() / 2);
  EXPECT_FALSE(dialog->isVisible());
}
