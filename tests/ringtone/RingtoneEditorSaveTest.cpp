// The editor's save button on the saving of the ringtone: the fade only while playing, the
// controls while the encode runs, drops ignored meanwhile, and the finished file probed.
#include "FfmpegTool.h"
#include "RingtoneDriving.h"
#include "ScriptedPrompt.h"
#include "controls/ToggleButton.h"
#include "ui/ringtone/RingtoneSaveFlow.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <gtest/gtest.h>

using namespace ringtonetest;

namespace {
// Answers the save dialog with `target` for the scope; counts how often it was shown and what the
// player did by then.
struct SaveAnswer {
  int shown = 0;
  bool pausedWhenShown = false;
  int volumeWhenShown = -1;
  SaveAnswer(TfrmRing &w, const QString &target) {
    RingtoneSaveFlow::setDialogHook([this, &w, target](QFileDialog &) {
      ++shown;
      pausedWhenShown = w.player().isPaused();
      volumeWhenShown = w.player().AudioVolume();
      return target;
    });
  }
  ~SaveAnswer() { RingtoneSaveFlow::setDialogHook({}); }
};

double seconds(const QString &file) {
  return testsupport::probeMedia(file).value("format").toObject().value("duration").toString().toDouble();
}
} // namespace

TEST(RingtoneEditorSave, SavingWhilePlayingFadesAndFromPauseLeavesTheVolume) {
  testsupport::ScopedPrompt prompt;
  Editor e(Phone::IPhone);
  ASSERT_TRUE(e.open(stereoWav(65.8)));
  TfrmRing &w = e.window;
  const QString folder = QFileInfo(w.SourceFile).absolutePath();
  e.drag(w.KroButton_start, 100); // 10 s on: the ringtone keeps 40 s of it

  // Playing: the save fades out first, then shows its dialog.
  {
    SaveAnswer answer(w, folder + QStringLiteral("/fade_iPhone.m4r"));
    testsupport::click(*w.SAVE_BUTTON);
    ASSERT_TRUE(testsupport::waitFor([&] { return answer.shown == 1; }, 5000));
    EXPECT_TRUE(answer.pausedWhenShown);
    EXPECT_EQ(answer.volumeWhenShown, 10);
    EXPECT_EQ(w.SavedVolume, 128);
    // While the encode runs nothing else can be started, and a drop is ignored.
    ASSERT_TRUE(w.saveFlow().isSaving());
    for (QWidget *c :
         std::initializer_list<QWidget *>{w.ADD_BUTTON, w.SAVE_BUTTON, w.PLAY_BUTTON, w.pause_button,
                                          w.phone_check, w.sms_check, w.KroButton_start, w.KroButton_end})
      EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_TRUE(w.PaintBox1->isHidden());
    EXPECT_FALSE(w.Label4->text().isEmpty());
    const QString source = w.SourceFile;
    w.dropFiles({stereoWav(3)});
    EXPECT_EQ(w.SourceFile, source);
    EXPECT_EQ(w.TotalDuration, 65800000);
    ASSERT_TRUE(testsupport::waitFor([&] { return !w.saveFlow().isSaving(); }, 60000));
  }
  EXPECT_TRUE(w.Label4->text().isEmpty());
  for (QWidget *c : std::initializer_list<QWidget *>{w.ADD_BUTTON, w.SAVE_BUTTON, w.PLAY_BUTTON,
                                                     w.pause_button, w.KroButton_start, w.KroButton_end})
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  EXPECT_FALSE(w.PLAY_BUTTON->isHidden());
  const QString first = folder + QStringLiteral("/fade_iPhone.m4r");
  ASSERT_TRUE(QFileInfo::exists(first));
  EXPECT_NEAR(seconds(first), 40.0, 0.05);

  // Paused: the save leaves the player's volume alone, so playing again comes back at full volume.
  {
    SaveAnswer answer(w, folder + QStringLiteral("/paused_iPhone.m4r"));
    testsupport::click(*w.SAVE_BUTTON);
    ASSERT_EQ(answer.shown, 1); // at once: no fade
    EXPECT_EQ(answer.volumeWhenShown, 10);
    EXPECT_EQ(w.SavedVolume, 128);
    ASSERT_TRUE(testsupport::waitFor([&] { return !w.saveFlow().isSaving(); }, 60000));
  }
  EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/paused_iPhone.m4r")));
  testsupport::click(*w.PLAY_BUTTON);
  ASSERT_TRUE(testsupport::waitFor([&] { return !w.fading(); }, 3000));
  EXPECT_EQ(w.player().AudioVolume(), 128);
  EXPECT_FALSE(w.player().isPaused());
}

TEST(RingtoneEditorSave, ACancelledDialogLeavesThePlayerPaused) {
  testsupport::ScopedPrompt prompt;
  Editor e(Phone::Android);
  ASSERT_TRUE(e.open(stereoWav(3)));
  TfrmRing &w = e.window;
  SaveAnswer answer(w, QString());
  testsupport::click(*w.SAVE_BUTTON);
  ASSERT_TRUE(testsupport::waitFor([&] { return answer.shown == 1; }, 5000));
  EXPECT_FALSE(w.saveFlow().isSaving());
  EXPECT_TRUE(w.player().isPaused());
  EXPECT_FALSE(w.PLAY_BUTTON->isHidden());
  EXPECT_TRUE(w.ADD_BUTTON->isEnabled());
  EXPECT_TRUE(w.SAVE_BUTTON->isEnabled());
}

TEST(RingtoneEditorSave, WithoutAPhoneChoiceTheSaveOffersAndroidFormatsAndKeepsTheWholeSection) {
  testsupport::ScopedPrompt prompt;
  Editor e(Phone::NoChoice);
  ASSERT_TRUE(e.open(stereoWav(65.8)));
  TfrmRing &w = e.window;
  QStringList offered;
  const QString target = QFileInfo(w.SourceFile).absolutePath() + QStringLiteral("/nochoice.flac");
  RingtoneSaveFlow::setDialogHook([&](QFileDialog &d) {
    offered = d.nameFilters();
    d.selectNameFilter(offered.value(2));
    return target;
  });
  testsupport::click(*w.SAVE_BUTTON);
  ASSERT_TRUE(testsupport::waitFor([&] { return !offered.isEmpty() && !w.saveFlow().isSaving(); }, 60000));
  RingtoneSaveFlow::setDialogHook({});
  ASSERT_EQ(offered.size(), 3);
  EXPECT_TRUE(offered[0].startsWith(QStringLiteral("MP3"))) << offered[0].toStdString();
  EXPECT_TRUE(offered[2].startsWith(QStringLiteral("FLAC"))) << offered[2].toStdString();
  ASSERT_TRUE(QFileInfo::exists(target));
  EXPECT_NEAR(seconds(target), 65.8, 0.05); // no length limit without a phone
}
