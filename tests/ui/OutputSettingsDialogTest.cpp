// The output settings dialog: the fill from a profile and a task, the change handler's own
// state, the writing into the tasks, Default, Save and Cancel with its undo.
#include "ui/settings/OutputSettingsDialog.h"
#include "ScriptedPrompt.h"
#include "WidgetInput.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "ui/mainwindow/MainWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Returns the item texts in list order, so comparing the result with a QStringList checks content,
// order and the absence of extra items at once. An empty box gives an empty list.
QStringList itemsOf(const QComboBox *box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i)
    out << box->itemText(i);
  return out;
}

// A video profile whose lists hold the usual offers.
TFormat videoProfile() {
  // Each offer list is one comma-separated string, and the single values further down match an
  // item in their list: 1280 and 720 match "1280*720", 3200000 matches "3200 kbps", 25 matches "25
  // fps". The size and rate lists hold no "Custom" item, so tests that need the custom toggles
  // replace those lists.
  TFormat f;
  f.Format = ".mp4";
  f.FourCC = "MP4";
  f.Name = "MP4 Video";
  f.Resolution = "スマートフィット,1280*720,1920*1080,3840*2160";
  f.FrameRate = "スマートフィット,25 fps,29.97 fps";
  f.VideoBitrate = "スマートフィット,1000 kbps,3200 kbps";
  f.AudioBitrate = "128 kbps,192 kbps";
  f.SampleRate = "44100 Hz,48000 Hz";
  f.Channel = "2 チャンネルステレオ,1 チャンネルモノラル,6 チャンネル";
  f.AudioEnclist = "aac,mp3";
  f.VideoEnclist = "mpeg4,libx264,h264,h265,vp,vp9";
  f.Width = 1280;
  f.Height = 720;
  f.Video_Bitrate = 3200000;
  f.Frame_Rate = 25;
  f.Sample_Rate = 48000;
  f.Audio_Bitrate = 192000;
  f.Channels = 2;
  f.AudioEncoder = "aac";
  f.VideoEncoder = "mpeg4";
  f.Norm = 2;
  return f;
}

// The S_ and s_ fields describe the source (1920*1080, 29.97 fps), the plain ones the chosen
// output (1280*720, 25 fps). Both bitrates and the sample rate differ from videoProfile() on
// purpose: a task still at 1000000 has kept its own value, one at 3200000 has taken the profile's.
// Index 0 ties the task to Formats[0].
PDVDItem task(const QString &file = "/clips/a.mp4") {
  auto t = std::make_shared<TDVDItem>();
  t->S_file = file;
  t->S_WIDTH = 1920;
  t->S_HEIGHT = 1080;
  t->s_Frame_Rate = 29.97;
  t->s_Video_Bitrate = 8000000;
  t->s_Audio_Bitrate = 128000;
  t->s_VideoEncoder = "h264";
  t->FDuration = 10000000;
  t->StartTime = 0;
  t->EndTime = 10000000;
  t->Size_s = "10 MB";
  t->EXT = ".mp4";
  t->Index = 0;
  t->Width = 1280;
  t->Height = 720;
  t->Video_Bitrate = 1000000;
  t->Frame_Rate = 25;
  t->Sample_Rate = 44100;
  t->Audio_Bitrate = 128000;
  t->Channels = 2;
  t->VideoEncoder = "mpeg4";
  t->AudioEncoder = "aac";
  t->Audio_Volume = 100;
  t->State = "Ready";
  return t;
}

// Builds a fresh main window, task list and dialog for each test, with a scripted prompt standing
// in for the questions a user would answer. Tests either call fill(), which must leave the tasks
// alone, or change a control afterwards, which lets the dialog's handlers write into the tasks.
struct OutputSettingsDialogTest : ::testing::Test {
  testsupport::ScopedPrompt prompt;
  std::unique_ptr<THaldorin> main;
  std::unique_ptr<TForm_Set> dlg;

  void SetUp() override {
    // The window comes first because the dialog is built on its state and the task list on the
    // window itself. The globals Haldorin and Form_Set then point to the same objects the fixture
    // owns.
    main = std::make_unique<THaldorin>();
    main->TaskList = std::make_unique<TaskList>(main.get());
    Haldorin = main.get();
    dlg = std::make_unique<TForm_Set>(main->state(), main.get());
    Form_Set = dlg.get();
    // With SettingsUpdating off, a change to a control counts as the user's and reaches the tasks.
    state().SettingsUpdating = false;
    state().EditToolsLocked = false;
    state().AudioMuted = false;
    state().CompressPercent = 100;
    state().Formats = {videoProfile()};
    // Profiles up to this index count as built in. With 0 only the first one does, so a profile
    // pushed behind it is treated as the user's own.
    state().LastBuiltinFormat = 0;
  }
  void TearDown() override {
    // The dialog must go before the window, since it was constructed with the window's state and
    // would otherwise outlive it.
    dlg.reset();
    main.reset();
    Haldorin = nullptr;
  }

  ProgramState &state() { return main->state(); }
  TaskList &tasks() { return *main->TaskList; }
  // The newest task becomes the selected one, so after adding a and then b the selection is on b.
  // The list and the caller share the same object, which is how tests see what the dialog writes.
  PDVDItem add(PDVDItem t) {
    tasks().append(t);
    tasks().SelectedTaskIndex = tasks().count() - 1;
    return t;
  }
  // The fill as its callers run it.
  void fill(const TFormat &p, TDVDItem &t) {
    // Setting the controls fires their change signals, and the flag keeps the handlers from
    // writing those values into the tasks. It has to be cleared again, or later changes in the
    // test would be ignored in the same way.
    state().SettingsUpdating = true;
    dlg->FillSettingsFromTask(p, t);
    state().SettingsUpdating = false;
  }
  // Passes the profile stored in the state, not a copy, so whatever the fill stores in the profile
  // can be read back from Formats[0].
  void fill(TDVDItem &t) { fill(state().Formats[0], t); }
};

// ---------------------------------------------------------------------------------------------

TEST_F(OutputSettingsDialogTest, ControlsCarryTheirNamesCaptionsAndFixedLists) {
  EXPECT_EQ(dlg->size(), QSize(750, 455));
  EXPECT_EQ(dlg->dragBand(), 20);
  EXPECT_TRUE(dlg->roundedOutline());
  const std::vector<std::pair<const char *, QString>> captions = {
      {"Label1", "エンコーダー:"},  {"Label4", "解像度:"},           {"Label5", "ビットレート:"},
      {"Label24", "VBR"},           {"Label8", "ロスレスモード"},    {"Label2", "フレームレート:"},
      {"Label12", "アスペクト比:"}, {"Label3", "チャンネル:"},       {"Label6", "エンコーダー:"},
      {"Label14", "ビットレート:"}, {"Label13", "サンプルレート:"},  {"Label7", "100%"},
      {"Label10", "ノーム:"},       {"Label20", "デインターレース"}, {"label_c", "X"},
  };
  // The lookup goes by object name, so renaming a label fails here just as a changed caption does.
  // The ASSERT stops before a missing label is dereferenced.
  for (const auto &[name, text] : captions) {
    auto *l = dlg->findChild<QLabel *>(name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->text(), text) << name;
  }
  EXPECT_EQ(itemsOf(dlg->AspectRatio), QStringList({"オート", "4:3", "16:9", "37:20", "47:20"}));
  EXPECT_EQ(itemsOf(dlg->Vbr_value), QStringList({"最高", "ミディアム", "最低"}));
  EXPECT_EQ(itemsOf(dlg->Norm), QStringList({"オート", "PAL", "NTSC"}));
  EXPECT_TRUE(dlg->Label24->toolTip().startsWith(
      "可変ビットレート（VBR）とは、音声およびビデオのエンコードに使用 \n"));
  EXPECT_TRUE(dlg->Label8->toolTip().contains("モードです。\n1.HiFiオーディオとビデオ"));
  // One slider step is 10 percent of volume: the starting value 10 goes with the "100%" in Label7,
  // and 15 gives 150.
  EXPECT_EQ(dlg->TrackBar1->minimum(), 0);
  EXPECT_EQ(dlg->TrackBar1->maximum(), 20);
  EXPECT_EQ(dlg->TrackBar1->value(), 10);
  for (const char *name : {"Video_Encoder",
                           "Video_size1",
                           "KroButton_trun1",
                           "WIDTH_C",
                           "height_c",
                           "video_quality1",
                           "VBR_CHECK",
                           "Vbr_value",
                           "best_check",
                           "Video_FrameRate",
                           "KroButton_trun2",
                           "fps_edit",
                           "AspectRatio",
                           "Channels",
                           "Audio_Encoder",
                           "audio_quality1",
                           "Audio_SampleRate",
                           "TrackBar1",
                           "Image1",
                           "Image2",
                           "Norm",
                           "Deinterlace_check",
                           "DEFAULT_BUTTON",
                           "SAVE_BUTTON",
                           "ok_button",
                           "cancel_button",
                           "kwosys_max"}) {
    auto *w = dlg->findChild<QWidget *>(name);
    ASSERT_NE(w, nullptr) << name;
    // Labels are let off, while other controls must carry a name for screen readers.
    if (!qobject_cast<QLabel *>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << name;
    }
  }
}

// Enabled states, EditToolsLocked and VBR after a fill: audio-only, H.265, 4K and plain choices.
TEST_F(OutputSettingsDialogTest, FillSetsEnabledStatesLockAndVbr) {
  // "locked" is the expected EditToolsLocked. "vbrCleared" means that a ticked VBR box must come
  // out unticked. The audio-only row sets neither VBR flag, so for it only the disabled box is
  // checked, not its tick.
  struct Case {
    const char *what;
    QString resolution, encoders, taskEncoder;
    int width, height;
    bool videoEnabled, locked, vbrEnabled, vbrCleared;
  };
  // Two things lock the edit tools: a codec of h265 or vp9, or a size such as 3840*2160. VBR stays
  // available for mpeg4 alone, whatever the size. So libx264 at 1280*720 gives no lock but no VBR
  // either, while mpeg4 at 3840*2160 gives the lock and keeps VBR.
  const Case cases[] = {
      {"audio only", "0*0", "", "", 0, 0, false, false, false, false},
      {"h265", "1280*720,1920*1080", "mpeg4,h265", "h265", 1280, 720, true, true, false, true},
      {"VP9 in capitals", "1280*720,1920*1080", "mpeg4,VP9", "VP9", 1280, 720, true, true, false, true},
      {"4K mpeg4", "1280*720,3840*2160", "mpeg4", "mpeg4", 3840, 2160, true, true, true, false},
      {"8K mpeg4", "1280*720,7680*4320", "mpeg4", "mpeg4", 7680, 4320, true, true, true, false},
      {"720p mpeg4", "1280*720,3840*2160", "mpeg4", "mpeg4", 1280, 720, true, false, true, false},
      {"vp is in the list text", "1280*720", "vp,mpeg4", "vp", 1280, 720, true, false, false, true},
      // The catalogue's encoders count by the codec they make.
      {"libx264 makes h264", "1280*720", "libx264", "libx264", 1280, 720, true, false, false, true},
      {"libx265 makes h265", "1280*720", "libx264,libx265", "libx265", 1280, 720, true, true, false, true},
      {"libvpx makes vp8", "1280*720", "libvpx", "libvpx", 1280, 720, true, false, false, true},
      {"libvpx-vp9 makes vp9", "1280*720", "libvpx-vp9", "libvpx-vp9", 1280, 720, true, true, false, true},
      {"libxvid makes mpeg4", "1280*720", "libxvid,mpeg4", "libxvid", 1280, 720, true, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TFormat p = videoProfile();
    p.Resolution = c.resolution;
    p.VideoEnclist = c.encoders;
    PDVDItem t = task();
    t->Width = c.width;
    t->Height = c.height;
    t->VideoEncoder = c.taskEncoder;
    // Both toggles are switched on and VBR is ticked beforehand, so a disabled toggle or an empty
    // box after the fill must be the fill's own work and not a leftover from the previous case.
    dlg->KroButton_trun1->setEnabled(true);
    dlg->KroButton_trun2->setEnabled(true);
    dlg->VBR_CHECK->setChecked(true);
    fill(p, *t);
    // With an empty encoder list and no encoder in the task, the fill puts in the placeholder item
    // "-1".
    EXPECT_EQ(dlg->Video_Encoder->currentText(), c.taskEncoder.isEmpty() ? "-1" : c.taskEncoder);
    for (QWidget *w : std::initializer_list<QWidget *>{
             dlg->Video_size1, dlg->video_quality1, dlg->Video_FrameRate, dlg->Video_Encoder,
             dlg->AspectRatio, dlg->Norm, dlg->Vbr_value, dlg->Deinterlace_check})
      EXPECT_EQ(w->isEnabled(), c.videoEnabled) << w->objectName().toStdString();
    if (!c.videoEnabled) {
      EXPECT_FALSE(dlg->KroButton_trun1->isEnabled());
      EXPECT_FALSE(dlg->KroButton_trun2->isEnabled());
    }
    EXPECT_EQ(state().EditToolsLocked, c.locked);
    EXPECT_EQ(dlg->VBR_CHECK->isEnabled(), c.vbrEnabled);
    if (c.vbrCleared) {
      EXPECT_FALSE(dlg->VBR_CHECK->isChecked());
      // The dialog is not shown here, so isVisible() would be false for all its children.
      // isHidden() tells whether the control itself was hidden, which is what the handler decides.
      EXPECT_TRUE(dlg->Vbr_value->isHidden());
      EXPECT_FALSE(dlg->video_quality1->isHidden());
    } else if (c.vbrEnabled) {
      // The box can be ticked and shows the VBR quality over the bitrate.
      dlg->VBR_CHECK->setChecked(false);
      // The untick just above makes this a real change. Setting a box to the state it already has
      // emits no signal in Qt, and the handler that swaps the two quality boxes would not run.
      dlg->VBR_CHECK->setChecked(true);
      EXPECT_TRUE(dlg->VBR_CHECK->isChecked());
      EXPECT_FALSE(dlg->Vbr_value->isHidden());
      EXPECT_EQ(dlg->Vbr_value->y(), 111);
      EXPECT_TRUE(dlg->video_quality1->isHidden());
    }
  }
}

TEST_F(OutputSettingsDialogTest, ChoosingEncodersMovesTheLockAndTheVbrBox) {
  // The task is in the list this time, so each choice below runs the change handler with writing
  // allowed, and the task's fields can be checked along with the controls.
  PDVDItem t = add(task());
  fill(*t);
  dlg->VBR_CHECK->setChecked(true);
  EXPECT_FALSE(dlg->Vbr_value->isHidden());
  EXPECT_TRUE(dlg->video_quality1->isHidden());

  // Moving to a codec without VBR has to do more than disable the box: it also unticks it and
  // brings the bitrate list back, or the dialog would be left showing a VBR quality that cannot be
  // switched off.
  dlg->Video_Encoder->setCurrentText("h265");
  EXPECT_TRUE(state().EditToolsLocked);
  EXPECT_FALSE(dlg->VBR_CHECK->isEnabled());
  EXPECT_FALSE(dlg->VBR_CHECK->isChecked());
  EXPECT_TRUE(dlg->Vbr_value->isHidden());
  EXPECT_FALSE(dlg->video_quality1->isHidden());
  EXPECT_EQ(t->VideoEncoder, "h265");

  dlg->Video_Encoder->setCurrentText("mpeg4");
  EXPECT_FALSE(state().EditToolsLocked);
  EXPECT_TRUE(dlg->VBR_CHECK->isEnabled());

  // The lock is worked out from encoder and size together. At 3840*2160 it holds even for mpeg4,
  // so going back to an encoder that needs no lock must not release it.
  dlg->Video_size1->setCurrentText("3840*2160");
  EXPECT_TRUE(state().EditToolsLocked);
  EXPECT_EQ(t->Width, 3840);
  dlg->Video_Encoder->setCurrentText("libx264");
  EXPECT_TRUE(state().EditToolsLocked) << "the size keeps it locked";
  EXPECT_FALSE(dlg->VBR_CHECK->isEnabled()) << "libx264 makes h264";
  dlg->Video_Encoder->setCurrentText("mpeg4");
  EXPECT_TRUE(state().EditToolsLocked) << "the size keeps it locked";
  EXPECT_TRUE(dlg->VBR_CHECK->isEnabled());
}

// Encoder names read back from tasks and saved profiles find their item whatever their letter case;
// an exact match comes first.
TEST_F(OutputSettingsDialogTest, FillFindsEncodersWhateverTheirLetterCase) {
  // The second row finds "libx265" for "LibX265" by ignoring case. In the third, "mpeg4" would
  // also match that way, but the exact "MPEG4" behind it wins. In the last, "vp9" is not offered,
  // so the box falls back to the first item.
  const struct {
    QString list, taskEncoder, shown;
  } cases[] = {
      {"libx264,libx265,mpeg4", "MPEG4", "mpeg4"},
      {"libx264,libx265,mpeg4", "LibX265", "libx265"},
      {"mpeg4,MPEG4", "MPEG4", "MPEG4"},
      {"libx264,mpeg4", "vp9", "libx264"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.taskEncoder.toStdString());
    TFormat p = videoProfile();
    p.VideoEnclist = c.list;
    PDVDItem t = task();
    t->VideoEncoder = c.taskEncoder;
    fill(p, *t);
    EXPECT_EQ(dlg->Video_Encoder->currentText(), c.shown);
    // Showing a fallback must not change the task: it still says "vp9" while the box displays
    // "libx264".
    EXPECT_EQ(t->VideoEncoder, c.taskEncoder) << "the fill writes no task";
  }
}

TEST_F(OutputSettingsDialogTest, LosslessModeOnlyWhereTheBitrateFollowsTheSource) {
  // The task's bitrate of 1000000 selects "1000 kbps", a fixed rate, so lossless mode starts out
  // disabled together with its caption.
  PDVDItem t = add(task());
  fill(*t);
  EXPECT_FALSE(dlg->best_check->isEnabled());
  EXPECT_FALSE(dlg->Label8->isEnabled());
  dlg->video_quality1->setCurrentText("スマートフィット");
  EXPECT_TRUE(dlg->best_check->isEnabled());
  EXPECT_TRUE(dlg->Label8->isEnabled());
  // The first list item is stored as -1, meaning that the bitrate follows the source. A fixed item
  // is stored in bits per second, so "1000 kbps" below becomes 1000000.
  EXPECT_EQ(t->Video_Bitrate, -1);
  // A click on the caption toggles the box.
  testsupport::press(*dlg->Label8);
  EXPECT_TRUE(dlg->best_check->isChecked());
  dlg->video_quality1->setCurrentText("1000 kbps");
  EXPECT_FALSE(dlg->best_check->isEnabled());
  EXPECT_EQ(t->Video_Bitrate, 1000000);
}

TEST_F(OutputSettingsDialogTest, CustomFrameRateKeepsTwoDecimals) {
  struct Case {
    QString typed, shown;
  };
  // More than two decimals are rounded, so "29.976" becomes "29.98" and "59.9449" becomes "59.94".
  // A trailing point and an empty field are left alone, since the user may still be typing. Text
  // that is no number is replaced by "25".
  const Case cases[] = {
      {"29.976", "29.98"}, {"29.", "29."}, {"23.976023", "23.98"}, {"30", "30"},
      {"12.5", "12.5"},    {"abc", "25"},  {"59.9449", "59.94"},   {"", ""},
  };
  for (const Case &c : cases) {
    // setText() emits the change signal at once, so the handler has already corrected the text
    // when the next line reads it.
    dlg->fps_edit->setText(c.typed);
    EXPECT_EQ(dlg->fps_edit->text(), c.shown) << c.typed.toStdString();
    // The handler replaces the text while the user types, so the cursor has to end up behind the
    // last character for the next digit to land in the right place.
    EXPECT_EQ(dlg->fps_edit->cursorPosition(), c.shown.size()) << c.typed.toStdString();
  }
}

TEST_F(OutputSettingsDialogTest, CustomFrameRateGoesIntoTheTasks) {
  // The "Custom" entry is what enables the rate toggle; the list in videoProfile() has none, and
  // the click below would do nothing on a disabled button.
  state().Formats[0].FrameRate = "25 fps,Custom,29.97 fps,30 fps";
  PDVDItem t = add(task());
  fill(*t);
  ASSERT_TRUE(dlg->KroButton_trun2->isEnabled());
  dlg->KroButton_trun2->click();
  EXPECT_TRUE(dlg->KroButton_trun2->Down());
  EXPECT_FALSE(dlg->fps_edit->isHidden());
  EXPECT_TRUE(dlg->Video_FrameRate->isHidden());
  EXPECT_EQ(dlg->fps_edit->y(), 111);
  dlg->fps_edit->setText("23.976");
  EXPECT_EQ(dlg->fps_edit->text(), "23.98");
  // The task gets the rounded number that the field shows, not the 23.976 that was typed.
  EXPECT_DOUBLE_EQ(t->Frame_Rate, 23.98);
  // Rates are capped at 160, and the cap is written back into the field so that it agrees with the
  // task.
  dlg->fps_edit->setText("500");
  EXPECT_DOUBLE_EQ(t->Frame_Rate, 160);
  EXPECT_EQ(dlg->fps_edit->text(), "160");
  // Releasing the toggle makes the hidden list count again. It still stands on "25 fps" from the
  // fill, so the task goes from 160 back to 25.
  dlg->KroButton_trun2->click();
  EXPECT_TRUE(dlg->fps_edit->isHidden());
  EXPECT_FALSE(dlg->Video_FrameRate->isHidden());
  EXPECT_DOUBLE_EQ(t->Frame_Rate, 25) << "the list's value again";
}

// The size step of the fill: "C" items, custom sizes and the first-item fallback.
TEST_F(OutputSettingsDialogTest, FillChoosesSizesAndCustomSizes) {
  // "items" is the list expected after the fill, "shown" its current text. editW and editH are the
  // texts expected in the custom size fields, whether these are visible or not.
  struct Case {
    const char *what;
    QString resolution;
    int width, height;
    QStringList items;
    QString shown;
    bool toggleEnabled, toggleDown;
    QString editW, editH;
  };
  // The source is 1920*1080. A "Custom" entry in a list of three is taken out and enables the
  // toggle instead. 1000*500 is neither listed nor the source's size, so the toggle goes down and
  // the fields hold 1000 and 500. At 1000*1080 the height equals the source's, so it does not
  // count as custom: the first item is shown and the fields are prefilled with 1920 and 1080. In a
  // list of just two the entry stays an ordinary item.
  const Case cases[] = {
      {"listed size",
       "1920*1080,Custom,1280*720",
       1280,
       720,
       {"1920*1080", "1280*720"},
       "1280*720",
       true,
       false,
       "1920",
       "1080"},
      {"custom size",
       "1920*1080,Custom,1280*720",
       1000,
       500,
       {"1920*1080", "1280*720"},
       "1920*1080",
       true,
       true,
       "1000",
       "500"},
      {"source height",
       "1920*1080,Custom,1280*720",
       1000,
       1080,
       {"1920*1080", "1280*720"},
       "1920*1080",
       true,
       false,
       "1920",
       "1080"},
      {"follows the source",
       "1920*1080,Custom,1280*720",
       -1,
       -1,
       {"1920*1080", "1280*720"},
       "1920*1080",
       true,
       false,
       "1920",
       "1080"},
      {"no custom offer",
       "1920*1080,1280*720,720*480",
       1000,
       500,
       {"1920*1080", "1280*720", "720*480"},
       "1920*1080",
       false,
       false,
       "",
       ""},
      {"C in two items stays",
       "1920*1080,Custom",
       1000,
       500,
       {"1920*1080", "Custom"},
       "1920*1080",
       false,
       false,
       "",
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A toggle left down and enabled by an earlier profile never carries over.
    dlg->KroButton_trun1->setEnabled(true);
    dlg->KroButton_trun1->setDown(true);
    // Emptying the fields separates what the fill wrote from what an earlier case left behind: an
    // expected "" means the fill put nothing there.
    dlg->WIDTH_C->clear();
    dlg->height_c->clear();
    TFormat p = videoProfile();
    p.Resolution = c.resolution;
    PDVDItem t = task();
    t->Width = c.width;
    t->Height = c.height;
    fill(p, *t);
    EXPECT_EQ(itemsOf(dlg->Video_size1), c.items);
    EXPECT_EQ(dlg->Video_size1->currentText(), c.shown);
    EXPECT_EQ(dlg->KroButton_trun1->isEnabled(), c.toggleEnabled);
    EXPECT_EQ(dlg->KroButton_trun1->Down(), c.toggleDown);
    EXPECT_EQ(dlg->WIDTH_C->text(), c.editW);
    EXPECT_EQ(dlg->height_c->text(), c.editH);
    // The custom fields and the size list exclude each other, and values() must report the same
    // choice that the user sees.
    EXPECT_EQ(dlg->WIDTH_C->isHidden(), !c.toggleDown);
    EXPECT_EQ(dlg->label_c->isHidden(), !c.toggleDown);
    EXPECT_EQ(dlg->Video_size1->isHidden(), c.toggleDown);
    EXPECT_EQ(dlg->values().customSize, c.toggleDown);
    if (c.toggleDown) {
      EXPECT_EQ(dlg->WIDTH_C->y(), 68);
      EXPECT_EQ(dlg->label_c->y(), 71);
      // The custom size is what the tasks then get.
      const SettingsDialogValues v = dlg->values();
      EXPECT_TRUE(v.customSize);
      // The custom size is handed over as the field's text, not as a number.
      EXPECT_EQ(v.customWidth, "1000");
    }
  }
}

TEST_F(OutputSettingsDialogTest, FillChoosesRatesAndCustomRates) {
  // The last three members have defaults that suit a list with a custom offer, so just the row
  // without one spells them out.
  struct Case {
    const char *what;
    double rate;
    QString shown;
    bool down;
    QString edit;
    QString list = "25 fps,Custom,30 fps";
    QStringList items = {"25 fps", "30 fps"};
    bool enabled = true;
  };
  // The source runs at 29.97. A task rate of 23.5 is neither listed nor the source's, so it
  // becomes a custom rate. 29.97 itself and -1 both mean the source's rate: the list shows its
  // first item, the toggle stays up and the field is prefilled with "29.97".
  const Case cases[] = {
      {"listed rate", 30, "30 fps", false, "29.97"},
      {"custom rate", 23.5, "25 fps", true, "23.5"},
      {"source rate", 29.97, "25 fps", false, "29.97"},
      {"follows the source", -1, "25 fps", false, "29.97"},
      {"no custom offer", 23.5, "25 fps", false, "", "25 fps,30 fps", {"25 fps", "30 fps"}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dlg->KroButton_trun2->setEnabled(true);
    dlg->KroButton_trun2->setDown(true);
    dlg->fps_edit->clear();
    TFormat p = videoProfile();
    p.FrameRate = c.list;
    PDVDItem t = task();
    t->Frame_Rate = c.rate;
    fill(p, *t);
    EXPECT_EQ(itemsOf(dlg->Video_FrameRate), c.items);
    EXPECT_EQ(dlg->Video_FrameRate->currentText(), c.shown);
    EXPECT_EQ(dlg->KroButton_trun2->isEnabled(), c.enabled);
    EXPECT_EQ(dlg->values().customRate, c.down);
    EXPECT_EQ(dlg->KroButton_trun2->Down(), c.down);
    EXPECT_EQ(dlg->fps_edit->text(), c.edit);
    EXPECT_EQ(dlg->fps_edit->isHidden(), !c.down);
    EXPECT_EQ(dlg->Video_FrameRate->isHidden(), c.down);
  }
}

TEST_F(OutputSettingsDialogTest, FillSelectsTheTaskValuesAndStoresDefaultEncoderLists) {
  // Emptying both encoder lists makes the fill fall back to its placeholders. Norm is set to 1 on
  // the profile to show that the box follows the profile, since the tasks here set no Norm of
  // their own.
  state().Formats[0].VideoEnclist.clear();
  state().Formats[0].AudioEnclist.clear();
  state().Formats[0].Norm = 1;
  struct Case {
    int channels;
    int64_t audioBitrate, videoBitrate;
    QString channelsText, audioText, videoText;
  };
  // In the last row 96000 has no match in "128 kbps,192 kbps", so the first item is shown, and -1
  // selects the item that follows the source.
  const Case cases[] = {
      {1, 192000, 3200000, "1 チャンネルモノラル", "192 kbps", "3200 kbps"},
      {6, 128000, 1000000, "6 チャンネル", "128 kbps", "1000 kbps"},
      {2, 96000, -1, "2 チャンネルステレオ", "128 kbps", "スマートフィット"},
  };
  for (const Case &c : cases) {
    PDVDItem t = task();
    t->VideoEncoder.clear();
    t->AudioEncoder.clear();
    t->Channels = c.channels;
    t->Audio_Bitrate = c.audioBitrate;
    t->Video_Bitrate = c.videoBitrate;
    t->Sample_Rate = 48000;
    fill(*t);
    EXPECT_EQ(dlg->Channels->currentText(), c.channelsText);
    EXPECT_EQ(dlg->audio_quality1->currentText(), c.audioText);
    EXPECT_EQ(dlg->video_quality1->currentText(), c.videoText);
    EXPECT_EQ(dlg->Audio_SampleRate->currentText(), "48000 Hz");
    EXPECT_EQ(itemsOf(dlg->Video_Encoder), QStringList({"-1"}));
    EXPECT_EQ(itemsOf(dlg->Audio_Encoder), QStringList({"Default"}));
    // A task without an encoder is the case where the fill does write to the task it is given:
    // both encoder fields become "-1", even though the audio box displays "Default".
    EXPECT_EQ(t->VideoEncoder, "-1");
    EXPECT_EQ(t->AudioEncoder, "-1");
    EXPECT_EQ(dlg->Norm->currentText(), "PAL");
  }
  // The placeholders are also stored in the profile the fill was handed. All three cases share
  // that profile, so the result must be the same once the lists are no longer empty.
  EXPECT_EQ(state().Formats[0].VideoEnclist, "-1");
  EXPECT_EQ(state().Formats[0].AudioEnclist, "Default");
}

TEST_F(OutputSettingsDialogTest, FillWritesNoTaskAndProfileSwitchesRunTheirHandlers) {
  // This task is in the list while the filled one is not. The fill switches the boxes to
  // 1920*1080, and that would show up in this task if the handlers were allowed to write.
  PDVDItem other = add(task("/clips/b.mp4"));
  PDVDItem t = task();
  t->Width = 1920;
  t->Height = 1080;
  fill(*t);
  EXPECT_EQ(other->Width, 1280) << "nothing is written while SettingsUpdating is set";

  TFormat p = videoProfile();
  // VBR holds the index of the quality in Vbr_value, here 2 for the third entry, and -1 stands for
  // VBR off.
  p.VBR = 2;
  p.best = true;
  p.Deinterlace = true;
  // Lossless mode is available only when the bitrate follows the source, so this choice comes
  // before the profile asks for it.
  dlg->video_quality1->setCurrentText("スマートフィット");
  // The bitrate choice just made can set this flag too. Clearing it leaves applyProfileSwitches()
  // as the one cause when the flag is found set below.
  dlg->SettingsChanged = false;
  dlg->applyProfileSwitches(p);
  EXPECT_TRUE(dlg->VBR_CHECK->isChecked());
  EXPECT_EQ(dlg->Vbr_value->currentIndex(), 2);
  EXPECT_FALSE(dlg->Vbr_value->isHidden());
  EXPECT_TRUE(dlg->best_check->isChecked());
  EXPECT_TRUE(dlg->Deinterlace_check->isChecked());
  EXPECT_TRUE(dlg->SettingsChanged);
  p.VBR = -1;
  dlg->applyProfileSwitches(p);
  EXPECT_FALSE(dlg->VBR_CHECK->isChecked());
  EXPECT_TRUE(dlg->Vbr_value->isHidden());
}

TEST_F(OutputSettingsDialogTest, ChangesGoIntoEveryTaskButDownloadsAndNoneWhileConverting) {
  // With no task the start button stays off.
  fill(*task());
  // The button is turned off by hand before each change, so finding it on afterwards proves that
  // the change handler did it.
  main->run_button->setEnabled(false);
  dlg->Video_size1->setCurrentText("1920*1080");
  EXPECT_FALSE(main->run_button->isEnabled());

  PDVDItem a = add(task("/clips/a.mp4"));
  PDVDItem b = add(task("/clips/b.mp4"));
  PDVDItem downloading = add(task("/clips/c.mp4"));
  // A task marked as a download is passed over by the writing, even though it was added last and
  // is therefore the selected one.
  downloading->isDown = true;
  fill(*a);
  main->run_button->setEnabled(false);

  dlg->Video_size1->setCurrentText("1920*1080");
  dlg->Norm->setCurrentIndex(1);
  dlg->AspectRatio->setCurrentText("16:9");
  dlg->TrackBar1->setValue(15);
  // Both tasks change although the fill used only a. Norm is stored as the index in its list, and
  // slider value 15 becomes a volume of 150.
  for (const PDVDItem &t : {a, b}) {
    EXPECT_EQ(t->Width, 1920);
    EXPECT_EQ(t->Height, 1080);
    EXPECT_EQ(t->Norm, 1) << "PAL";
    EXPECT_EQ(t->AspectRatio, "16:9");
    EXPECT_EQ(t->Audio_Volume, 150);
  }
  EXPECT_EQ(dlg->Label7->text(), "150%");
  EXPECT_EQ(downloading->Width, 1280);
  EXPECT_EQ(downloading->Norm, 0);
  EXPECT_TRUE(main->run_button->isEnabled());
  dlg->Norm->setCurrentIndex(2);
  EXPECT_EQ(a->Norm, 2) << "NTSC";

  // A running conversion keeps its tasks as they are.
  main->cancel_button->show();
  // Showing the main window's cancel button is enough for isConverting() to report true, so no
  // real conversion has to run.
  ASSERT_TRUE(main->isConverting());
  main->run_button->setEnabled(false);
  dlg->Video_size1->setCurrentText("1280*720");
  EXPECT_EQ(a->Width, 1920);
  EXPECT_FALSE(main->run_button->isEnabled());
  dlg->DEFAULT_BUTTONClick();
  // Default is held back as well: had it run, the volume would be -1 instead of 150.
  EXPECT_EQ(a->Audio_Volume, 150);
}

TEST_F(OutputSettingsDialogTest, TheQualitySliderFollowsTheDialog) {
  PDVDItem t = add(task());
  t->Width = 1920;
  t->Height = 1080;
  fill(*t);
  // The knob position is not the index in the size list: 1920*1080 is item 2 but gives position 3,
  // and 1280*720 is item 1 but gives position 2.
  EXPECT_EQ(main->qualityPosition(), 3) << "the fill places the knob for the task";
  // Showing the dialog takes the snapshot that a refused Cancel goes back to, so it must come
  // after the fill and before the first change.
  dlg->show();
  dlg->Video_size1->setCurrentText("1280*720");
  EXPECT_EQ(main->qualityPosition(), 2);
  dlg->Video_size1->setCurrentText("スマートフィット");
  EXPECT_EQ(main->qualityPosition(), 0);
  // Refusing the changes puts the knob back with the size.
  prompt->queueCode(1);
  dlg->cancel_buttonClick();
  EXPECT_EQ(dlg->Video_size1->currentText(), "1920*1080");
  EXPECT_EQ(main->qualityPosition(), 3);
}

TEST_F(OutputSettingsDialogTest, EstimatesReadTheSwitchesAndTheCopyTest) {
  EstimateContext c = dlg->estimateContext();
  EXPECT_FALSE(c.switches.lossless);
  EXPECT_FALSE(c.switches.compress);
  // Until a copy test is set, the function in the context is empty, so callers have to check it
  // before calling.
  EXPECT_FALSE(bool(c.isCopy));

  dlg->best_check->setChecked(true);
  // This is the main window's button, not the dialog's size toggle of the same name. It switches
  // compression on, and the percentage comes from the state.
  main->KroButton_trun1->setDown(true);
  state().CompressPercent = 40;
  QStringList asked;
  dlg->setCopyTest([&](TDVDItem &t, const TForm_Set &d) {
    asked << t.S_file;
    return d.Deinterlace_check->isChecked();
  });
  // The context is fetched again because the switches are read when it is made.
  c = dlg->estimateContext();
  EXPECT_TRUE(c.switches.lossless);
  EXPECT_TRUE(c.switches.compress);
  EXPECT_EQ(c.switches.compressPercent, 40);
  ASSERT_TRUE(bool(c.isCopy));
  PDVDItem t = task();
  EXPECT_FALSE(c.isCopy(*t));
  // The copy test, unlike the switches, is asked at the time of the call. The same context answers
  // differently once the box is ticked, and the two entries in "asked" show that no answer is kept
  // from the first call.
  dlg->Deinterlace_check->setChecked(true);
  EXPECT_TRUE(c.isCopy(*t));
  EXPECT_EQ(asked, QStringList({"/clips/a.mp4", "/clips/a.mp4"}));
}

TEST_F(OutputSettingsDialogTest, OutputControlsGoOffAndOnTogether) {
  // The tick has to be there first, or the check for an unticked box at the end would prove
  // nothing.
  dlg->best_check->setEnabled(true);
  dlg->best_check->setChecked(true);
  const std::vector<QWidget *> controls = {
      dlg->Video_size1,     dlg->video_quality1,   dlg->Video_FrameRate,  dlg->Video_Encoder,
      dlg->AspectRatio,     dlg->audio_quality1,   dlg->Audio_SampleRate, dlg->Channels,
      dlg->Audio_Encoder,   dlg->TrackBar1,        dlg->VBR_CHECK,        dlg->Vbr_value,
      dlg->best_check,      dlg->Label8,           dlg->Label24,          dlg->Norm,
      dlg->WIDTH_C,         dlg->height_c,         dlg->fps_edit,         dlg->KroButton_trun1,
      dlg->KroButton_trun2, dlg->Deinterlace_check};
  for (const bool on : {false, true}) {
    // Turning on enables every control in the list without regard to encoder or bitrate. The finer
    // rules, such as VBR for mpeg4, are not applied by this call.
    dlg->setOutputControlsEnabled(on);
    for (QWidget *w : controls)
      EXPECT_EQ(w->isEnabled(), on) << w->objectName().toStdString();
  }
  // The loop ends with the controls on, so this also shows that turning them on again does not
  // bring the tick back.
  EXPECT_FALSE(dlg->best_check->isChecked()) << "turning off also unticks the lossless mode";
}

TEST_F(OutputSettingsDialogTest, MuteSwapsThePicturesAndTheSlider) {
  // Image1 is the picture for sound on and Image2 the one for muted. Each click swaps them, and
  // the volume slider is usable only while sound is on.
  dlg->Image1Click();
  EXPECT_TRUE(state().AudioMuted);
  EXPECT_TRUE(dlg->Image1->isHidden());
  EXPECT_FALSE(dlg->Image2->isHidden());
  EXPECT_FALSE(dlg->TrackBar1->isEnabled());
  dlg->Image2Click();
  EXPECT_FALSE(state().AudioMuted);
  EXPECT_FALSE(dlg->Image1->isHidden());
  EXPECT_TRUE(dlg->Image2->isHidden());
  EXPECT_TRUE(dlg->TrackBar1->isEnabled());
}

TEST_F(OutputSettingsDialogTest, SaveButtonOnlyForBuiltInProfiles) {
  // The added profile gets index 1, which lies beyond LastBuiltinFormat and so makes it a user's
  // profile.
  state().Formats.push_back(videoProfile());
  state().Formats.back().Name = "Mine";
  struct Case {
    int index;
    bool enabled;
  };
  // Index 0 comes twice, so the button must be seen going off and also coming back on. The state
  // is worked out at each showing from the selected task's Index.
  for (const Case &c : {Case{0, true}, Case{1, false}, Case{0, true}}) {
    tasks().clear();
    PDVDItem t = add(task());
    t->Index = c.index;
    dlg->show();
    EXPECT_EQ(dlg->SAVE_BUTTON->isEnabled(), c.enabled) << c.index;
    dlg->close();
  }
  // With no task the button keeps its state.
  tasks().clear();
  dlg->SAVE_BUTTON->setEnabled(false);
  dlg->show();
  EXPECT_FALSE(dlg->SAVE_BUTTON->isEnabled());
  dlg->close();
}

TEST_F(OutputSettingsDialogTest, SaveAsksForTheNameAndStoresTheProfile) {
  QTemporaryDir dir;
  // File names are appended directly to DataFolder, so it needs the slash at the end. The
  // temporary folder is removed with its contents when the test ends.
  state().DataFolder = dir.path() + "/";
  PDVDItem t = add(task());
  fill(*t);
  dlg->Deinterlace_check->setChecked(true);
  dlg->VBR_CHECK->setChecked(true);
  dlg->Vbr_value->setCurrentIndex(1);

  // For this prompt, code 2 cancels and code 1 accepts the name. The profile's own name is offered
  // as the starting text.
  prompt->queueText("Holiday", 2);
  dlg->SAVE_BUTTONClick();
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().kind, Prompt::Kind::SaveName);
  EXPECT_EQ(prompt->last().text, "MP4 Video");
  EXPECT_EQ(state().Formats.size(), 1u) << "cancelled";

  prompt->queueText("Holiday", 1);
  dlg->SAVE_BUTTONClick();
  ASSERT_EQ(state().Formats.size(), 2u);
  EXPECT_EQ(state().Formats[1].Name, "Holiday");
  EXPECT_EQ(state().Formats[1].Width, 1280);
  // The stored VBR value is the index chosen in Vbr_value, the same form that
  // applyProfileSwitches() reads.
  EXPECT_EQ(state().Formats[1].VBR, 1);
  EXPECT_TRUE(state().Formats[1].Deinterlace);
  EXPECT_FALSE(state().Formats[1].best);
  EXPECT_TRUE(QFileInfo(state().DataFolder + "User.ini").isFile());

  // A name the store refuses is reported, not passed off as saved.
  prompt->clearRequests();
  prompt->queueText("[bad]", 1);
  dlg->SAVE_BUTTONClick();
  EXPECT_EQ(state().Formats.size(), 2u);
  // The two requests are the question for the name and the message that follows the refusal; the
  // profile list keeps its two entries.
  ASSERT_EQ(prompt->count(), 2);
  EXPECT_EQ(prompt->last().kind, Prompt::Kind::Tips);
  EXPECT_FALSE(prompt->last().text.isEmpty());
}

TEST_F(OutputSettingsDialogTest, CancelWithoutChangesClosesSilently) {
  PDVDItem t = add(task());
  fill(*t);
  dlg->show();
  // The fill moved the controls, but that does not count as a change by the user, so Cancel has
  // nothing to ask.
  EXPECT_FALSE(dlg->SettingsChanged);
  dlg->cancel_button->click();
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_TRUE(dlg->isHidden());
  // Closing gives up the snapshot, so the next showing takes a new one.
  EXPECT_FALSE(dlg->SettingsSnapshotTaken);
  EXPECT_EQ(t->Width, 1280);
}

TEST_F(OutputSettingsDialogTest, EveryShowingTakesItsOwnSnapshot) {
  PDVDItem t = add(task());
  fill(*t);
  dlg->show();
  dlg->Video_size1->setCurrentText("1920*1080");
  EXPECT_TRUE(dlg->SettingsChanged);
  // Hiding the dialog this way keeps the change: the task stays at 1920, and that becomes the
  // starting point of the next showing.
  dlg->setModalResult(1); // hidden by code, not closed
  EXPECT_TRUE(dlg->isHidden());
  EXPECT_FALSE(dlg->SettingsSnapshotTaken);
  dlg->show();
  EXPECT_FALSE(dlg->SettingsChanged);
  // Refusing now goes back to this showing's values, not the first one's.
  dlg->Video_size1->setCurrentText("3840*2160");
  prompt->queueCode(1);
  dlg->cancel_buttonClick();
  // The width went from 1280 to 1920 in the first showing and to 3840 in the second. Refusing
  // gives 1920; 1280 would mean the first snapshot was still in use.
  EXPECT_EQ(t->Width, 1920);
  EXPECT_EQ(dlg->Video_size1->currentText(), "1920*1080");
}

// Cancel after changes: refusing puts the dialog and every task back, confirming keeps them.
TEST_F(OutputSettingsDialogTest, CancelAfterChangesAsksAndUndoesOnRefusal) {
  // The "Custom" entry enables the size toggle that is clicked below.
  state().Formats[0].Resolution = "1280*720,Custom,1920*1080";
  // For this question code 1 refuses the changes and code 2 keeps them.
  for (const int answer : {1, 2}) {
    SCOPED_TRACE(answer == 1 ? "refused" : "kept");
    tasks().clear();
    PDVDItem a = add(task("/clips/a.mp4"));
    PDVDItem b = add(task("/clips/b.mp4"));
    // b differs from a and from what the dialog shows, so a correct undo has to restore each task
    // from its own saved values. Writing the restored controls into all the tasks would give b a
    // width of 1280.
    b->Width = 1920;
    b->Height = 1080;
    b->Size_t = "7 MB";
    fill(*a);
    dlg->setOutputControlsEnabled(true);
    // A full copy, not another pointer, since b itself is about to be changed.
    const TDVDItem before = *b;
    dlg->show();

    dlg->Video_Encoder->setCurrentText("libx264");
    dlg->KroButton_trun1->click();
    dlg->WIDTH_C->setText("640");
    dlg->height_c->setText("360");
    dlg->TrackBar1->setValue(4);
    dlg->Image1Click();
    dlg->Norm->setCurrentIndex(1);
    dlg->Deinterlace_check->setChecked(true);
    // Without proof that the changes arrived, the undo checks below would also pass if nothing had
    // been written at all.
    ASSERT_EQ(b->Width, 640);
    ASSERT_EQ(b->VideoEncoder, "libx264");

    prompt->clearRequests();
    prompt->queueCode(answer);
    // This button takes the same path as cancel_button, including the question.
    dlg->kwosys_max->click();
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().text, "変更を保存しますか?");
    EXPECT_EQ(prompt->last().tag, 1);
    EXPECT_TRUE(dlg->isHidden());
    if (answer == 1) {
      EXPECT_EQ(b->Width, before.Width);
      EXPECT_EQ(b->Height, before.Height);
      EXPECT_EQ(b->VideoEncoder, before.VideoEncoder);
      EXPECT_EQ(b->Audio_Volume, before.Audio_Volume);
      EXPECT_EQ(b->Norm, before.Norm);
      EXPECT_EQ(b->Size_t, before.Size_t);
      EXPECT_EQ(a->Width, 1280);
      EXPECT_EQ(dlg->Video_Encoder->currentText(), "mpeg4");
      EXPECT_FALSE(dlg->KroButton_trun1->Down());
      EXPECT_TRUE(dlg->WIDTH_C->isHidden());
      EXPECT_FALSE(dlg->Video_size1->isHidden());
      // The field returns to the source width that the fill had put there, not to the 640 typed
      // since.
      EXPECT_EQ(dlg->WIDTH_C->text(), "1920");
      EXPECT_EQ(dlg->TrackBar1->value(), 10);
      EXPECT_EQ(dlg->Label7->text(), "100%");
      EXPECT_FALSE(state().AudioMuted);
      EXPECT_FALSE(dlg->Image1->isHidden());
      // The box goes back to the profile's Norm, which the fill had shown, while the task gets its
      // own earlier value back.
      EXPECT_EQ(dlg->Norm->currentIndex(), 2);
      EXPECT_FALSE(dlg->Deinterlace_check->isChecked());
    } else {
      EXPECT_EQ(b->Width, 640);
      EXPECT_EQ(b->Height, 360);
      EXPECT_EQ(b->VideoEncoder, "libx264");
      // Slider value 4 stands for a volume of 40.
      EXPECT_EQ(b->Audio_Volume, 40);
      EXPECT_EQ(b->Norm, 1);
      EXPECT_TRUE(state().AudioMuted);
      EXPECT_TRUE(dlg->Deinterlace_check->isChecked());
    }
    // Keeping the changes leaves the sound muted, and the dialog is used again in the next pass,
    // so mute is lifted here.
    dlg->Image2Click();
  }
}

TEST_F(OutputSettingsDialogTest, DefaultPutsTheProfileBack) {
  state().Formats[0].Resolution = "1280*720,Custom,1920*1080";
  PDVDItem a = add(task("/clips/a.mp4"));
  PDVDItem b = add(task("/clips/b.mp4"));
  // The fill uses a, but b was added last and is the selected task. Both carry Index 0, so Default
  // finds the same profile either way.
  fill(*a);
  dlg->show();
  dlg->Video_size1->setCurrentText("1920*1080");
  dlg->video_quality1->setCurrentText("1000 kbps");
  dlg->TrackBar1->setValue(3);
  dlg->Image1Click();
  dlg->AspectRatio->setCurrentText("4:3");
  dlg->Deinterlace_check->setChecked(true);
  dlg->VBR_CHECK->setChecked(true);
  // Slider value 3 has reached b as 30, so the values checked after Default cannot be ones that
  // never changed.
  ASSERT_EQ(b->Audio_Volume, 30);

  dlg->DEFAULT_BUTTON->click();
  const TFormat &p = state().Formats[0];
  for (const PDVDItem &t : {a, b}) {
    EXPECT_EQ(t->Width, p.Width);
    EXPECT_EQ(t->Height, p.Height);
    EXPECT_EQ(t->Video_Bitrate, p.Video_Bitrate);
    EXPECT_EQ(t->Sample_Rate, p.Sample_Rate);
    EXPECT_EQ(t->Audio_Volume, -1);
    EXPECT_EQ(t->Norm, p.Norm);
  }
  // If the flag stayed set after Default, later changes to the controls would no longer reach the
  // tasks.
  EXPECT_FALSE(state().SettingsUpdating);
  // Default fills the lists anew, so "Custom" is taken out again and no item appears twice.
  EXPECT_EQ(itemsOf(dlg->Video_size1), QStringList({"1280*720", "1920*1080"}));
  EXPECT_EQ(dlg->Video_size1->currentText(), "1280*720");
  EXPECT_EQ(dlg->video_quality1->currentText(), "3200 kbps");
  EXPECT_EQ(dlg->Audio_SampleRate->currentText(), "48000 Hz");
  EXPECT_EQ(dlg->audio_quality1->currentText(), "192 kbps");
  EXPECT_EQ(dlg->AspectRatio->currentIndex(), 0);
  EXPECT_EQ(dlg->TrackBar1->value(), 10);
  EXPECT_FALSE(state().AudioMuted);
  EXPECT_FALSE(dlg->Image1->isHidden());
  EXPECT_FALSE(dlg->VBR_CHECK->isChecked());
  EXPECT_FALSE(dlg->Deinterlace_check->isChecked());
  EXPECT_EQ(dlg->Norm->currentText(), "NTSC");
  // The slider goes from 3 back to 10, and its handler would write that as 100 if it were not held
  // back during the Default.
  EXPECT_EQ(a->Audio_Volume, -1) << "the slider's reset was not written back over the Default";

  // Cancel and refusing undoes the Default too.
  prompt->queueCode(1);
  dlg->cancel_buttonClick();
  // The undo returns to the values from before the showing: 100 and 1000000 are the task's own,
  // neither the profile's nor the ones edited before Default.
  EXPECT_EQ(b->Audio_Volume, 100);
  EXPECT_EQ(b->Video_Bitrate, 1000000);
}

TEST_F(OutputSettingsDialogTest, DefaultNeedsASelectedTask) {
  PDVDItem a = add(task());
  a->Audio_Volume = 70;
  // With no selection there is no task to take the profile from, so Default must return before
  // touching anything; otherwise the volume would become -1.
  tasks().SelectedTaskIndex = -1;
  dlg->DEFAULT_BUTTONClick();
  EXPECT_EQ(a->Audio_Volume, 70);
  tasks().SelectedTaskIndex = 0;
  // There is only one profile, so index 5 lies beyond the list and has to be caught before the
  // profile is read.
  a->Index = 5; // names no profile
  dlg->DEFAULT_BUTTONClick();
  EXPECT_EQ(a->Audio_Volume, 70);
}

} // namespace
