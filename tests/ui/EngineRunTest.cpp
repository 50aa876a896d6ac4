// Runs of large frames through the outside engine, started by the main window's start button: a
// stand-in engine that records its arguments and prints progress, a missing one, a failing one, a
// stop, tasks that stay on the internal encoder, and the program folder's real engine.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "core/ConversionRun.h"
#include "core/EngineCommand.h"
#include "model/TaskList.h"
#include "platform/ConsoleRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// The stand-in engine: records its arguments (NUL-separated, one file per call) and its process id,
// prints two progress lines, each held back while a "hold" file of its folder exists, writes its
// output file and fails when that file's name holds "fail".
const char FakeEngine[] = R"(#!/bin/sh
dir=$(dirname "$0")
n=$(ls "$dir" | grep -c '^call-')
for a in "$@"; do printf '%s\0' "$a"; done > "$dir/call-$n"
echo $$ > "$dir/pid"
for a in "$@"; do out=$a; done
printf 'ffmpeg version stand-in\n'
printf 'frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:01.00 bitrate=N/A speed=N/A\r'
while [ -e "$dir/hold1" ]; do sleep 0.05; done
printf 'frame=   99 fps=0.0 q=0.0 size=       0kB time=00:00:09.00 bitrate=N/A speed=N/A\r'
while [ -e "$dir/hold2" ]; do sleep 0.05; done
printf 'data' > "$out"
case "$out" in *fail*) printf '\nError while encoding\n'; exit 1;; esac
printf '\n'
)";

class EngineRunTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;
  QTemporaryDir engine;
  THaldorin w;

  void SetUp() override {
    ASSERT_TRUE(w.FormCreate());
    const auto &formats = w.state().Formats;
    int fourK = -1;
    for (size_t i = 0; i < formats.size() && fourK < 0; ++i)
      if (formats[i].Name == QStringLiteral("4K MP4 (H.264)")) fourK = int(i);
    ASSERT_GE(fourK, 0);
    w.chooseProfile(fourK);
    w.Edit1->setText(media.filePath("out"));
  }
  void TearDown() override { qunsetenv(Engine::PathVariable); }

  void useFakeEngine() {
    const QString path = engine.filePath("QuorvaneEncodingEngine");
    ASSERT_TRUE(testsupport::writeFile(path, FakeEngine));
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    qputenv(Engine::PathVariable, QFile::encodeName(path));
  }
  void hold(const char *name, bool on) {
    const QString path = engine.filePath(name);
    if (on)
      ASSERT_TRUE(testsupport::writeFile(path, ""));
    else
      QFile::remove(path);
  }
  // The arguments of each call of the stand-in, in order.
  std::vector<QStringList> calls() const {
    std::vector<QStringList> out;
    for (int n = 0; QFileInfo::exists(engine.filePath(QStringLiteral("call-%1").arg(n))); ++n) {
      QStringList args;
      for (const QByteArray &a :
           testsupport::readFile(engine.filePath(QStringLiteral("call-%1").arg(n))).split('\0'))
        args << QString::fromUtf8(a);
      args.removeLast(); // after the last NUL
      out.push_back(args);
    }
    return out;
  }
  std::vector<PDVDItem> addClips(const QStringList &names, double seconds) {
    QStringList files;
    for (const QString &n : names)
      files << convtest::makeClip(media.path(), n, seconds, true, 320, 180); // 16:9, as the 4K frame
    EXPECT_TRUE(testsupport::addAndWait(w, files));
    std::vector<PDVDItem> tasks;
    for (int i = 0; i < w.TaskList->count(); ++i)
      tasks.push_back(w.TaskList->at(i));
    EXPECT_EQ(tasks.size(), size_t(names.size()));
    return tasks;
  }
  const ConversionRun *startRun() {
    w.run_button->click();
    const ConversionRun *run = w.runControl()->run();
    EXPECT_TRUE(run && run->running());
    return run;
  }
  bool waitEnd(const ConversionRun *run) {
    return testsupport::waitFor([&] { return !run->running(); }, 120000);
  }
  // The start button is back and the cancel button gone, as after every run.
  void expectIdle() {
    EXPECT_FALSE(w.run_button->isHidden());
    EXPECT_TRUE(w.run_button->isEnabled());
    EXPECT_TRUE(w.cancel_button->isHidden());
  }
  // True when `pair` stands somewhere in `tokens` as two neighbours.
  static bool hasPair(const QStringList &tokens, const QString &option, const QString &value) {
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
      if (tokens[i] == option && tokens[i + 1] == value) return true;
    return false;
  }
};

} // namespace

TEST_F(EngineRunTest, TheEngineGetsTheJobAsArgumentsAndItsTimeLinesDriveTheRow) {
  useFakeEngine();
  // A name a shell would run and an option search would misread.
  const QString name = "clip 'q' \"dq\" $(touch vt-engine-mark) -map 0:1 -vf 3840x2160";
  const std::vector<PDVDItem> tasks = addClips({name}, 2.0);
  ASSERT_EQ(tasks.size(), 1u);
  const PDVDItem t = tasks[0];
  t->hflip = true; // the flip editor's result: a filter the engine keeps
  hold("hold1", true);
  hold("hold2", true);
  const ConversionRun *run = startRun();
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->usesEngine());
  EXPECT_FALSE(w.cancel_button->isHidden());
  EXPECT_TRUE(w.run_button->isHidden());

  // The first line: one second of the clip.
  ASSERT_TRUE(testsupport::waitFor([&] { return t->Progress > 0; }, 30000));
  EXPECT_EQ(t->TotalDuration, t->FDuration);
  EXPECT_EQ(t->Progress, int(1000000 * 100 / t->FDuration));
  EXPECT_EQ(t->CurrentDuration, 1000000);
  EXPECT_FALSE(t->done);
  // A time beyond the clip's end stays below 100 while the engine runs.
  hold("hold1", false);
  ASSERT_TRUE(testsupport::waitFor([&] { return t->CurrentDuration == t->TotalDuration; }, 30000));
  EXPECT_EQ(t->Progress, 99);
  EXPECT_EQ(t->_converter, "9");
  EXPECT_FALSE(t->done);
  EXPECT_TRUE(run->running());
  hold("hold2", false);
  ASSERT_TRUE(waitEnd(run));

  const std::vector<QStringList> made = calls();
  ASSERT_EQ(made.size(), 1u);
  const QStringList &args = made[0];
  ASSERT_EQ(run->jobs().size(), 1u);
  const TEncodeJob &job = run->jobs()[0];
  ASSERT_GE(args.size(), 4);
  EXPECT_EQ(args.first(), "-y");
  const qsizetype input = args.indexOf("-i");
  ASSERT_GE(input, 1);
  EXPECT_EQ(args[input + 1], QDir(media.path()).filePath(name + ".mkv"));
  EXPECT_EQ(args.last(), job.OutputFile);
  const QStringList output = args.mid(input + 2, args.size() - input - 3);
  EXPECT_TRUE(hasPair(output, "-s", "3840x2160"));
  EXPECT_TRUE(hasPair(output, "-c:v", "libx264"));
  EXPECT_TRUE(hasPair(output, "-map", "0:0")); // the video and the chosen sound track stay mapped
  EXPECT_TRUE(hasPair(output, "-map", "0:1"));
  EXPECT_TRUE(hasPair(output, "-vf", "hflip"));
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("vt-engine-mark")));
  EXPECT_FALSE(QFileInfo::exists(media.filePath("vt-engine-mark")));

  EXPECT_EQ(job.State, JobState::Finished);
  EXPECT_TRUE(t->done);
  EXPECT_EQ(t->Progress, 100);
  EXPECT_EQ(testsupport::readFile(job.OutputFile), "data");
  EXPECT_EQ(w.state().LastOutputFile, job.OutputFile);
  expectIdle();
}

TEST_F(EngineRunTest, AFailingEngineFailsItsTaskAndTheNextTaskStillRuns) {
  useFakeEngine();
  const std::vector<PDVDItem> tasks = addClips({"fail-one", "good-two"}, 0.5);
  ASSERT_EQ(tasks.size(), 2u);
  const ConversionRun *run = startRun();
  ASSERT_TRUE(run && run->usesEngine());
  ASSERT_TRUE(waitEnd(run));
  EXPECT_EQ(calls().size(), 2u);
  ASSERT_EQ(run->jobs().size(), 2u);
  const TEncodeJob &failed = run->jobs()[0];
  EXPECT_EQ(failed.State, JobState::Failed);
  EXPECT_FALSE(tasks[0]->done);
  EXPECT_EQ(tasks[0]->Progress, 0);
  EXPECT_FALSE(QFileInfo::exists(failed.OutputFile)) << "the half-written output is left behind";
  EXPECT_EQ(prompt->texts().count(FailureNotice(QFileInfo(failed.OutputFile).fileName(), false)), 1);
  EXPECT_EQ(run->jobs()[1].State, JobState::Finished);
  EXPECT_TRUE(tasks[1]->done);
  EXPECT_EQ(tasks[1]->Progress, 100);
  EXPECT_EQ(w.state().LastOutputFile, run->jobs()[1].OutputFile);
}

TEST_F(EngineRunTest, AMissingEngineShowsTheFailureOnceAndMarksNoTaskDone) {
  qputenv(Engine::PathVariable, QFile::encodeName(engine.filePath("not-there")));
  const std::vector<PDVDItem> tasks = addClips({"one", "two"}, 0.5);
  ASSERT_EQ(tasks.size(), 2u);
  const ConversionRun *run = startRun();
  ASSERT_TRUE(run && run->usesEngine());
  ASSERT_TRUE(waitEnd(run));
  int failures = 0;
  for (const Prompt::Request &r : prompt->requests())
    if (r.kind == Prompt::Kind::System && r.text == ConsoleRunner::failureText()) ++failures;
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(prompt->count(), 1) << qPrintable(prompt->texts().join(" | "));
  for (const PDVDItem &t : tasks) {
    EXPECT_FALSE(t->done);
    EXPECT_EQ(t->Progress, 0);
  }
  for (const TEncodeJob &j : run->jobs())
    EXPECT_NE(j.State, JobState::Finished);
  EXPECT_TRUE(run->stopRequested());
  EXPECT_EQ(run->succeeded(), 0);
  expectIdle();
}

TEST_F(EngineRunTest, CancelKillsTheEngineAndLeavesTheTaskNotDone) {
  useFakeEngine();
  const std::vector<PDVDItem> tasks = addClips({"one", "two"}, 1.0);
  ASSERT_EQ(tasks.size(), 2u);
  hold("hold1", true);
  const ConversionRun *run = startRun();
  ASSERT_TRUE(run && run->usesEngine());
  ASSERT_TRUE(testsupport::waitFor([&] { return tasks[0]->Progress > 0; }, 30000));
  const qint64 pid = testsupport::readFile(engine.filePath("pid")).trimmed().toLongLong();
  ASSERT_GT(pid, 0);
  w.cancel_button->click(); // the prompt answers OK
  ASSERT_TRUE(waitEnd(run));
  EXPECT_TRUE(testsupport::waitFor([&] { return !testsupport::processRunning(pid); }, 5000));
  EXPECT_EQ(calls().size(), 1u); // the second task never started
  for (const PDVDItem &t : tasks) {
    EXPECT_FALSE(t->done);
    EXPECT_EQ(t->Progress, 0);
  }
  EXPECT_EQ(run->jobs()[0].State, JobState::Stopped);
  EXPECT_FALSE(QFileInfo::exists(run->jobs()[0].OutputFile));
  expectIdle();
}

TEST_F(EngineRunTest, TasksWithDrawnFramesStayOnTheInternalEncoder) {
  useFakeEngine();
  struct Case {
    const char *name;
    std::function<void(TDVDItem &)> edit;
  };
  const Case cases[] = {
      {"an effect", [](TDVDItem &t) { t.light = 30; }},
      {"a rotation", [](TDVDItem &t) { t.cw90 = 90; }},
      {"a subtitle file burnt in",
       [](TDVDItem &t) {
         t.Subtitle_list = QStringList{"なし", "* cues.srt"};
         t.Subtitle_index = 1;
       }},
  };
  const std::vector<PDVDItem> tasks = addClips({"one"}, 0.2);
  ASSERT_EQ(tasks.size(), 1u);
  for (const Case &c : cases) {
    TDVDItem &t = *tasks[0];
    t.light = 0;
    t.cw90 = 0;
    t.Subtitle_index = 0;
    c.edit(t);
    const ConversionRun *run = startRun();
    ASSERT_TRUE(run) << c.name;
    EXPECT_FALSE(run->usesEngine()) << c.name;
    w.cancel_button->show(); // the first progress report may not have come yet
    w.cancel_button->setEnabled(true);
    w.cancel_button->click();
    ASSERT_TRUE(waitEnd(run)) << c.name;
  }
  EXPECT_TRUE(calls().empty());
}

// The program folder's engine around the ffmpeg program: a two-second clip at 2560x1440 (more than
// 1080p), deinterlaced (which ffmpeg takes only as the yadif filter), probed.
TEST_F(EngineRunTest, TheRealEngineConvertsATwoSecondClip) {
  // Made by the build's QuorvaneEncodingEngine target, part of every full build.
  ASSERT_TRUE(QFileInfo(Engine::programPath(false)).isExecutable()) << qPrintable(Engine::programPath(false));
  ASSERT_TRUE(QFileInfo(Engine::programPath(true)).isExecutable()) << qPrintable(Engine::programPath(true));
  testsupport::HeldSettingsDialog dialog(w);
  const std::vector<PDVDItem> tasks = addClips({"real"}, 2.0);
  ASSERT_EQ(tasks.size(), 1u);
  dialog->Video_size1->setCurrentText("2560*1440");
  dialog->Deinterlace_check->setChecked(true);
  ASSERT_TRUE(OptionTask(*tasks[0], w.runControl()->currentSettings().options)
                  .output.Options.contains("-deinterlace"));
  const ConversionRun *run = testsupport::runAndWait(w, 300000);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->usesEngine());
  ASSERT_EQ(run->jobs().size(), 1u);
  ASSERT_EQ(run->jobs()[0].State, JobState::Finished) << qPrintable(prompt->texts().join(" | "));
  EXPECT_TRUE(tasks[0]->done);
  const QJsonObject probed = testsupport::probeMedia(run->jobs()[0].OutputFile);
  const QJsonObject video = convtest::firstStream(probed, "video");
  const QJsonObject audio = convtest::firstStream(probed, "audio");
  EXPECT_EQ(video["codec_name"].toString(), "h264");
  EXPECT_EQ(video["width"].toInt(), 2560);
  EXPECT_EQ(video["height"].toInt(), 1440);
  EXPECT_EQ(audio["codec_name"].toString(), "aac");
  EXPECT_EQ(audio["channels"].toInt(), 2);
  EXPECT_NEAR(probed["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.2);
}
