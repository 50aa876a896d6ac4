// Downloads in the main window: a finished download becomes a task the start button converts, and a
// start waits for a running join of downloaded parts.
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "StandInDownloader.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "core/DownloadJoin.h"
#include "core/DownloadRecords.h"
#include "model/TaskList.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using testsupport::HeldSettingsDialog;

class DownloadWindow : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  // A prompt without a queued answer gets code 2, which is OK; the notice test relies on it to
  // have the download folder opened.
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;
  testsupport::StandInDownloader dl;

  // Makes a test clip with a picture, a sound or both; `w` and `h` count only with `video`, so a
  // sound-only clip passes 0 for them.
  QString clip(const QString &name, double seconds, int w, int h, bool video, bool audio) {
    QStringList args;
    // The inputs go in before the codec options: ffmpeg applies an option to the next file named,
    // so "-c:a aac" ahead of an input would pick its decoder.
    if (video) args << testsupport::testPattern(seconds, w, h);
    if (audio) args << testsupport::sineTone(440, seconds);
    if (video) args << testsupport::x264Fast();
    if (audio)
      args << "-c:a"
           << "aac";
    // With both streams the file ends with the shorter one; a single stream has nothing to be cut
    // to.
    if (video && audio) args << "-shortest";
    return testsupport::makeOnce(media.path(), name, args);
  }
  // A row as it stands while its download runs: isDown is set and S_file is still empty. The tests
  // watch the download turn this same object into a task.
  static PDVDItem placeholder() {
    auto t = std::make_shared<TDVDItem>();
    t->isDown = true;
    t->outname = QStringLiteral("Clip");
    t->S_EXT = QStringLiteral("mp4");
    t->Audio_Volume = -1;
    t->SourcePage = QStringLiteral("http://127.0.0.1:8000/clip.html");
    return t;
  }
  // Kinds come in the file's stream order, so a comparison with {"video", "audio"} checks the
  // order and that there is no further stream.
  static QStringList streamKinds(const QString &file) {
    QStringList kinds;
    for (const auto &s : testsupport::probeMedia(file)["streams"].toArray())
      kinds << s.toObject()["codec_type"].toString();
    return kinds;
  }
};

TEST_F(DownloadWindow, AFinishedDownloadBecomesATaskTheStartButtonConverts) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  const QString source = clip("full.mp4", 1, 320, 240, true, true);
  // The empty first argument goes with the empty format given to start() below; the notice test
  // uses "bad" and "good" in both places to give each download its own script.
  dl.script({}, {"say [download] Destination: {out}", "say [download]  50.0% of 1.00MiB",
                 "say [download] 100% of 1.00MiB", "copy " + source});
  const QString folder = media.filePath("Download_Video");
  QDir().mkpath(folder);
  const PDVDItem task = placeholder();
  // Disabled by hand, so that finding it enabled later proves the finished download did it.
  w.run_button->setEnabled(false);
  w.downloads()->start(task, folder + "/Clip-NA.mp4", task->SourcePage, dl.programFolder(), {}, "mp4", {},
                       false);
  EXPECT_EQ(w.TaskList->count(), 1);
  EXPECT_EQ(w.TaskList->SelectedTaskIndex, -1);
  // The checks below follow without another wait, so the row must already be a complete task when
  // the counter reaches 0.
  ASSERT_TRUE(testsupport::waitFor([&] { return w.downloads()->RunningDownloads == 0; }));

  EXPECT_FALSE(task->isDown);
  EXPECT_TRUE(task->check);
  EXPECT_EQ(task->S_file, folder + "/Clip-NA.mp4");
  // File name, extension and a number, which here counts the placeholder already listed: one row
  // gives 2.
  EXPECT_EQ(task->outname, QStringLiteral("Clip-NA_mp4_Output_2"));
  EXPECT_EQ(DownloadRecords::readPage(task->S_file), task->SourcePage);
  // The selection stays; the start button is offered.
  EXPECT_EQ(w.TaskList->SelectedTaskIndex, -1);
  // Qt reports a child of a hidden window as not visible, so the button's visibility is required
  // only if the window is shown.
  EXPECT_TRUE(w.run_button->isVisible() || !w.isVisible());
  EXPECT_TRUE(w.run_button->isEnabled());

  const QString out = testsupport::convertTheOneTask(w, media.filePath("out"));
  ASSERT_FALSE(out.isEmpty());
  EXPECT_EQ(streamKinds(out), (QStringList{"video", "audio"}));
}

TEST_F(DownloadWindow, TheNoticeComesOnceWhenTheLastDownloadHasEnded) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  testsupport::ScopedShell shell;
  const QString release = media.filePath("release");
  // One download fails at once, another one holds on until the test lets it end.
  dl.script("bad", {"say ERROR: Unable to download webpage", "exit 1"});
  // The 100% line comes before the wait, so this download looks complete while its process still
  // runs; the notice has to follow the end of the process, not the percentage.
  dl.script("good", {"say [download] Destination: {out}", "copy " + clip("held.mp4", 1, 160, 120, true, true),
                     "say [download] 100% of 1.00MiB", "await " + release});
  const QString folder = media.filePath("Download_Video");
  QDir().mkpath(folder);
  const PDVDItem failing = placeholder(), held = placeholder();
  w.downloads()->start(failing, folder + "/Bad-NA.mp4", failing->SourcePage, dl.programFolder(), "bad", "mp4",
                       {}, false);
  w.downloads()->start(held, folder + "/Held-NA.mp4", held->SourcePage, dl.programFolder(), "good", "mp4", {},
                       false);
  // Only the failing download can end here, as the other waits for a file not yet written; the
  // count therefore stays at 1.
  ASSERT_TRUE(testsupport::waitFor([&] { return w.downloads()->RunningDownloads == 1; }));
  EXPECT_EQ(failing->download_string, QStringLiteral("ダウンロード失敗しました!"));
  // The failed one has ended while the other runs: no notice, however long it takes.
  testsupport::waitFor([] { return false; }, 800);
  EXPECT_FALSE(w.Timer_download->isActive());
  EXPECT_EQ(prompt->count(), 0);

  ASSERT_TRUE(testsupport::writeFile(release, ""));
  ASSERT_TRUE(testsupport::waitFor([&] { return prompt->count() > 0; }));
  EXPECT_EQ(w.downloads()->RunningDownloads, 0);
  EXPECT_FALSE(held->isDown);
  // A pause for a second notice to turn up; the count below must still be 1.
  testsupport::waitFor([] { return false; }, 800);
  EXPECT_FALSE(w.Timer_download->isActive());
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().tag, 1);
  EXPECT_EQ(prompt->last().text,
            QStringLiteral(
                "ダウンロードが完了したら、「OK」をクリックして、ダウンロードしたファイルを探してください。"
                "\r\n必要に応じて、プログラムでさらにフォーマット変換を行うには、[キャンセル]"
                "をクリックします。"));
  // OK opens the download folder.
  ASSERT_GE(shell->count(), 1);
  EXPECT_EQ(shell->last().what, "openFolder");
  EXPECT_TRUE(QFileInfo(shell->last().target).isDir());
}

TEST_F(DownloadWindow, AConversionStartWaitsForARunningJoinOfDownloadedParts) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  HeldSettingsDialog dialog(w);
  // An ordinary task has to be listed, or the start would have nothing to convert.
  ASSERT_TRUE(testsupport::addAndWait(w, {clip("source.mp4", 1, 160, 120, true, true)}));
  ASSERT_EQ(w.TaskList->count(), 1);

  // The parts last 20 seconds against 1 for the source, which gives the join more work to be busy
  // with when the conversion is started.
  const QString video = clip("partTemp_V.dat.mp4", 20, 640, 360, true, false);
  const QString audio = clip("partTemp_A.dat.m4a", 20, 0, 0, false, true);
  const QString joined = media.filePath("joined.mp4");
  auto row = placeholder();
  // Stays -1 until `done` has run.
  int outcome = -1;
  bool conversionRanDuringJoin = false;
  DownloadJoins::Request r;
  r.task = row;
  r.video = video;
  r.audio = audio;
  r.output = joined;
  r.options = QStringLiteral(" -c:v copy");
  // Runs when the join ends and writes to locals of this test, so the test must not return before
  // that. No run may exist yet at this point; a null run counts as not running.
  r.done = [&](DownloadJoins::Outcome o) {
    outcome = int(o);
    const ConversionRun *run = w.runControl()->run();
    conversionRanDuringJoin = run && run->running();
  };
  // `r` is moved away here, so the checks go through `row`, which shares the same task. They come
  // before any wait: the busy flag and the row's text must be set by the time request() returns.
  w.downloads()->joins().request(std::move(r));
  EXPECT_TRUE(w.state().SideJobBusy);
  EXPECT_TRUE(row->Merge_down);
  EXPECT_EQ(row->download_string, QStringLiteral("Merge video and audio"));

  w.Edit1->setText(media.filePath("out"));
  // The start is pressed while the join is busy; by the time this returns, the join and then the
  // conversion must have ended.
  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_TRUE(run);
  EXPECT_EQ(outcome, int(DownloadJoins::Outcome::Joined));
  EXPECT_FALSE(conversionRanDuringJoin);
  EXPECT_FALSE(w.state().SideJobBusy);
  EXPECT_FALSE(row->Merge_down);
  // Only source.mp4 is converted; the row of the join was never put in the task list.
  ASSERT_EQ(run->jobs().size(), 1u);
  EXPECT_EQ(run->jobs()[0].State, JobState::Finished);
  EXPECT_EQ(streamKinds(run->jobs()[0].OutputFile), (QStringList{"video", "audio"}));
  EXPECT_EQ(streamKinds(joined), (QStringList{"video", "audio"}));
}

} // namespace
