// The settings dialog as far as the converted file: what new tasks take from it, the VBR and lock
// rules with the shipped catalogue's encoders, saved profiles' encoders, and odd source sizes.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "core/SettingsPasses.h"
#include "model/TaskList.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

using testsupport::HeldSettingsDialog;

// The root mean square of a file's sound, decoded to mono 16-bit samples; -1 when it cannot be read.
double soundLevel(const QString &file, const QString &folder) {
  const QString pcm = folder + "/" + QFileInfo(file).completeBaseName() + ".s16";
  if (!testsupport::ffmpeg({"-i", file, "-vn", "-ac", "1", "-f", "s16le", pcm})) return -1;
  const QByteArray bytes = testsupport::readFile(pcm);
  const auto *samples = reinterpret_cast<const int16_t *>(bytes.constData());
  const qsizetype n = bytes.size() / 2;
  if (n == 0) return -1;
  double sum = 0;
  for (qsizetype i = 0; i < n; ++i)
    sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(n));
}

class DialogIntoConversion : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;

  // The index of the catalogue profile called `name`; -1 when there is none.
  static int profileNamed(THaldorin &w, const QString &name) {
    const auto &formats = w.state().Formats;
    for (size_t i = 0; i < formats.size(); ++i)
      if (formats[i].Name == name) return int(i);
    return -1;
  }
  // An H.264 clip in MP4 with a sine tone.
  QString h264Clip(const QString &name, double seconds) {
    QStringList args = testsupport::testPattern(seconds, 320, 240);
    args << testsupport::sineTone(440, seconds) << testsupport::x264Fast() << "-c:a"
         << "aac"
         << "-shortest";
    return testsupport::makeOnce(media.path(), name, args);
  }
  // The file the run's only job wrote; empty when the run did not finish it.
  static QString onlyOutput(const ConversionRun *run) {
    if (!run || run->jobs().size() != 1 || run->jobs()[0].State != JobState::Finished) return QString();
    return run->jobs()[0].OutputFile;
  }
  // Converts the list into `folder` of the media folder with the start button; the video stream of
  // the only output as probed, empty when the run did not finish it.
  QJsonObject convertedVideo(THaldorin &w, const QString &folder) {
    w.Edit1->setText(media.path() + "/" + folder);
    const QString out = onlyOutput(testsupport::runAndWait(w));
    return out.isEmpty() ? QJsonObject() : convtest::firstStream(testsupport::probeMedia(out), "video");
  }
};

} // namespace

// A task added while the slider shows 50 % converts at that volume; a stream-copied task shows its
// source's size; the lossless box counts in the estimate from the start.
TEST_F(DialogIntoConversion, NewTasksTakeTheDialogsVolumeLosslessBoxAndCopyRule) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  const QString copied = h264Clip("copied.mp4", 1);
  ASSERT_FALSE(copied.isEmpty());

  dialog->TrackBar1->setValue(5);
  ASSERT_TRUE(testsupport::addAndWait(w, {copied}));
  ASSERT_EQ(w.TaskList->count(), 1);
  const PDVDItem copyTask = w.TaskList->at(0);
  EXPECT_EQ(copyTask->Audio_Volume, 50);
  ASSERT_TRUE(w.videoIsCopied(*copyTask)) << "the default profile copies H.264 into MP4";
  EXPECT_EQ(copyTask->Size_t, copyTask->Size_s);

  w.Edit1->setText(media.path() + "/out");
  const QString out = onlyOutput(testsupport::runAndWait(w));
  ASSERT_FALSE(out.isEmpty());
  const QJsonObject probed = testsupport::probeMedia(out);
  EXPECT_EQ(convtest::firstStream(probed, "video").value("codec_name").toString(), "h264");
  const double before = soundLevel(copied, media.path());
  const double after = soundLevel(out, media.path());
  ASSERT_GT(before, 100);
  ASSERT_GE(after, 0);
  // The slider's 50 % is 20 dB down (a tenth of the level); full volume would keep it.
  EXPECT_LT(after, before * 0.2) << before << " " << after;
  EXPECT_GT(after, before * 0.05) << before << " " << after;

  // The lossless box as a profile saved with it shows it: the new task's estimate takes it at
  // once, and touching the dialog (which re-estimates every task) changes nothing.
  const QString still = testsupport::makeOnce(
      media.path(), "still.mkv", {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=1:d=120", "-c:v", "mpeg4"});
  ASSERT_FALSE(still.isEmpty());
  ASSERT_TRUE(dialog->best_check->isEnabled());
  dialog->best_check->click();
  prompt->queueText("Lossless", 1);
  dialog->SAVE_BUTTONClick();
  const int lossless = w.state().LastBuiltinFormat + 1;
  ASSERT_TRUE(w.state().Formats[size_t(lossless)].best);
  dialog->best_check->click();
  w.chooseProfile(lossless);
  ASSERT_TRUE(dialog->best_check->isChecked());
  ASSERT_TRUE(testsupport::addAndWait(w, {still}));
  ASSERT_EQ(w.TaskList->count(), 2);
  const PDVDItem stillTask = w.TaskList->at(1);
  ASSERT_FALSE(w.videoIsCopied(*stillTask));
  ASSERT_TRUE(dialog->best_check->isChecked());
  const QString added = stillTask->Size_t;
  dialog->best_check->click();
  const QString withoutLossless = stillTask->Size_t;
  dialog->best_check->click();
  EXPECT_EQ(stillTask->Size_t, added);
  EXPECT_NE(withoutLossless, added) << "the clip tells the two estimates apart";
}

// Every video encoder of the shipped catalogue in the dialog: the lock and VBR go by the codec the
// encoder makes.
TEST_F(DialogIntoConversion, CatalogueEncodersLockAndOfferVbrByTheirCodec) {
  struct Expected {
    bool locked, vbr;
  };
  const std::map<QString, Expected> expected = {
      {"libx264", {false, false}},  {"libx265", {true, false}},    {"libvpx", {false, false}},
      {"libxvid", {false, true}},   {"mpeg4", {false, true}},      {"mjpeg", {false, true}},
      {"wmv2", {false, true}},      {"mpeg2video", {false, true}}, {"mpeg1video", {false, true}},
      {"libtheora", {false, true}}, {"libsvtav1", {false, true}},  {"flv", {false, true}},
      {"h263", {false, true}},
  };
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  ASSERT_TRUE(testsupport::addAndWait(w, {convtest::makeClip(media.path(), "small", 0.4, false, 320, 240)}));
  std::set<QString> seen;
  const auto formats = w.state().Formats;
  for (size_t p = 0; p < formats.size() && int(p) <= w.state().LastBuiltinFormat; ++p) {
    for (const QString &encoder : formats[p].VideoEnclist.split(',', Qt::SkipEmptyParts)) {
      if (!seen.insert(encoder).second) continue;
      SCOPED_TRACE(encoder.toStdString() + " in " + formats[p].Name.toStdString());
      const auto it = expected.find(encoder);
      ASSERT_NE(it, expected.end()) << "an encoder the table does not know";
      w.chooseProfile(int(p));
      dialog->Video_Encoder->setCurrentText(encoder);
      ASSERT_EQ(dialog->Video_Encoder->currentText(), encoder);
      const QString size = dialog->Video_size1->currentText();
      const bool bigFrame = size == "3840*2160" || size == "7680*4320";
      EXPECT_EQ(w.state().EditToolsLocked, it->second.locked || bigFrame);
      EXPECT_EQ(dialog->VBR_CHECK->isEnabled(), it->second.vbr);
      if (!it->second.vbr) EXPECT_FALSE(dialog->VBR_CHECK->isChecked());
    }
  }
  EXPECT_EQ(seen.size(), expected.size());
}

// For every catalogue encoder that offers VBR, "最高" and "最低" give clearly different files.
TEST_F(DialogIntoConversion, VbrQualityEndsGiveDifferentSizesWithEveryEncoderOffered) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  ASSERT_TRUE(testsupport::addAndWait(w, {convtest::makeClip(media.path(), "vbr", 1, false, 320, 240)}));
  const PDVDItem task = w.TaskList->at(0);
  w.Edit1->setText(media.path() + "/out");

  std::set<QString> seen;
  const auto formats = w.state().Formats;
  for (size_t p = 0; p < formats.size() && int(p) <= w.state().LastBuiltinFormat; ++p) {
    for (const QString &encoder : formats[p].VideoEnclist.split(',', Qt::SkipEmptyParts)) {
      if (!seen.insert(encoder).second) continue;
      w.chooseProfile(int(p));
      dialog->Video_Encoder->setCurrentText(encoder);
      if (!dialog->VBR_CHECK->isEnabled()) continue;
      SCOPED_TRACE(encoder.toStdString() + " in " + formats[p].Name.toStdString());
      dialog->VBR_CHECK->setChecked(true);
      ASSERT_FALSE(dialog->Vbr_value->isHidden());
      qint64 sizes[2] = {0, 0};
      for (int end = 0; end < 2; ++end) {
        dialog->Vbr_value->setCurrentIndex(end == 0 ? 0 : 2);
        task->done = false;
        const QString out = onlyOutput(testsupport::runAndWait(w));
        ASSERT_FALSE(out.isEmpty());
        const QJsonObject video = convtest::firstStream(testsupport::probeMedia(out), "video");
        EXPECT_EQ(video.value("codec_name").toString(), convtest::codecOfEncoder(encoder));
        sizes[end] = QFileInfo(out).size();
      }
      EXPECT_LT(double(sizes[1]), double(sizes[0]) * 0.75) << "best " << sizes[0] << ", lowest " << sizes[1];
      dialog->VBR_CHECK->setChecked(false);
    }
  }
}

// A profile saved with mpeg4 keeps that name in its file, comes back with it, and converts to MPEG-4;
// a name stored in capitals by an earlier version is found in the list all the same.
TEST_F(DialogIntoConversion, ASavedProfileKeepsItsVideoEncoder) {
  const QString clip = h264Clip("source.mp4", 0.6);
  ASSERT_FALSE(clip.isEmpty());
  QString userIni;
  int userProfile = -1;
  {
    THaldorin w;
    ASSERT_TRUE(w.FormCreate());
    HeldSettingsDialog dialog(w);
    const int standard = w.state().CurrentFormat;
    ASSERT_TRUE(testsupport::addAndWait(w, {clip}));
    const PDVDItem task = w.TaskList->at(0);
    dialog->Video_Encoder->setCurrentText("mpeg4");
    EXPECT_EQ(task->VideoEncoder, "mpeg4");
    EXPECT_FALSE(w.videoIsCopied(*task));
    EXPECT_EQ(task->VideoEncoder, "mpeg4") << "the copy test leaves the name as chosen";

    prompt->queueText("Mine", 1);
    dialog->SAVE_BUTTONClick();
    userProfile = w.state().LastBuiltinFormat + 1;
    ASSERT_LT(userProfile, int(w.state().Formats.size()));
    ASSERT_EQ(w.state().Formats[size_t(userProfile)].Name, "Mine");
    userIni = w.state().DataFolder + "User.ini";
    EXPECT_EQ(IniFile(userIni).readString("Save_1", "VideoEncoder"), "mpeg4");

    w.chooseProfile(standard);
    EXPECT_EQ(dialog->Video_Encoder->currentText(), "libx264");
    w.chooseProfile(userProfile);
    EXPECT_EQ(dialog->Video_Encoder->currentText(), "mpeg4");
    EXPECT_EQ(convertedVideo(w, "first").value("codec_name").toString(), "mpeg4");
  }

  // A file written in capitals.
  IniFile(userIni).writeString("Save_1", "VideoEncoder", "MPEG4");
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  ASSERT_TRUE(testsupport::addAndWait(w, {clip}));
  w.chooseProfile(userProfile);
  EXPECT_EQ(dialog->Video_Encoder->currentText(), "mpeg4");
  EXPECT_EQ(convertedVideo(w, "second").value("codec_name").toString(), "mpeg4");
}

// A 720x405 MPEG-2 source with the default profile: the encoder gets an even frame.
TEST_F(DialogIntoConversion, AnOddSizedSourceConvertsWithTheDefaultProfile) {
  const QString odd = testsupport::makeOnce(
      media.path(), "odd.mpg", {"-f", "lavfi", "-i", "testsrc=s=720x405:r=25:d=0.4", "-c:v", "mpeg2video"});
  ASSERT_FALSE(odd.isEmpty());
  ASSERT_EQ(convtest::firstStream(testsupport::probeMedia(odd), "video").value("height").toInt(), 405);
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  ASSERT_TRUE(testsupport::addAndWait(w, {odd}));
  const QJsonObject video = convertedVideo(w, "out");
  EXPECT_EQ(video.value("codec_name").toString(), "h264");
  EXPECT_EQ(video.value("width").toInt(), 720);
  EXPECT_EQ(video.value("height").toInt(), 406);
}

// A ringtone's estimate counts the 40 seconds it is cut to, or a shorter trim range; other profiles
// count the whole source.
TEST_F(DialogIntoConversion, ARingtoneIsEstimatedAtTheLengthItWillHave) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  const QString talk = testsupport::makeOnce(media.path(), "long.mp3",
                                             testsupport::sineTone(440, 600) +
                                                 QStringList{"-ar", "8000", "-ac", "1", "-b:a", "16k"});
  ASSERT_FALSE(talk.isEmpty());
  const int ringtone = profileNamed(w, "iPhone 着信音 (M4R)");
  const int audiobook = profileNamed(w, "オーディオブック (M4B)");
  ASSERT_GE(ringtone, 0);
  ASSERT_GE(audiobook, 0);

  w.chooseProfile(ringtone);
  ASSERT_TRUE(testsupport::addAndWait(w, {talk}));
  ASSERT_EQ(w.TaskList->count(), 1);
  const PDVDItem task = w.TaskList->at(0);
  ASSERT_NEAR(double(task->FDuration), 600e6, 1e6);
  // 40 s at the profile's 128 kbit/s is 0.61 MB; the whole ten minutes would be 9 MB.
  EXPECT_EQ(task->Size_t, "1 MB");
  // The audiobook keeps all ten minutes: 4.6 MB at 64 kbit/s.
  w.chooseProfile(audiobook);
  EXPECT_EQ(task->Size_t, "5 MB");
  // A trim range of 10 s (as the trim fields hold it): 0.15 MB as a ringtone.
  task->Clip = true;
  task->StartTime = 100000000;
  task->EndTime = 110000000;
  w.chooseProfile(ringtone);
  EXPECT_EQ(task->Size_t, "0 MB");
  // A trim range longer than 40 s is cut to 40 s again.
  task->EndTime = 400000000;
  w.chooseProfile(ringtone);
  EXPECT_EQ(task->Size_t, "1 MB");
}
