// Faults while the main window converts: a disk that fills up, an output folder that refuses files or
// goes, a source that goes, a task that would need more memory than conversions may use. The task
// they hit fails with its cause told, the others go on, and nothing of the user's is lost.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScopedVariable.h"
#include "ScriptedPrompt.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "controls/SkinComboBox.h"
#include "media/OutputFiles.h"
#include "model/TaskList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kNotConverted = QStringLiteral("変換できません");
const QString kDiskFull = QStringLiteral("出力先のディスクに空き容量がありません。");
const QString kFolderRefuses = QStringLiteral("出力フォルダに書き込めません。");
const QString kFolderGone = QStringLiteral("出力フォルダが見つかりません。");
const QString kSourceGone = QStringLiteral("変換中に元のファイルが削除されました。");
const QString kNoMemory = QStringLiteral("変換に必要なメモリが足りません。");

class FaultsDuringWorkTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;

  // The one message that names `file`'s output and tells `reason` under the failure text.
  int messagesTelling(const QString &outputFile, const QString &reason) const {
    int n = 0;
    for (const QString &text : prompt->texts())
      n += text.contains(QFileInfo(outputFile).fileName()) && text.contains(kNotConverted) &&
           text.endsWith(u'\r' + reason);
    return n;
  }
  // A finished output of the default profile from a clip of `width` x `height`: H.264 and AAC.
  static QString defaultOutputProblems(const QString &file, int width, int height) {
    const QJsonObject probed = testsupport::probeMedia(file);
    const QJsonObject video = convtest::firstStream(probed, "video");
    QStringList problems;
    if (video["codec_name"].toString() != "h264") problems << "video " + video["codec_name"].toString();
    if (video["width"].toInt() != width || video["height"].toInt() != height) problems << "frame size";
    if (convtest::firstStream(probed, "audio")["codec_name"].toString() != "aac") problems << "audio";
    return problems.join("; ");
  }
  // Checks that job `failed` of the run failed with `reason` told below the failure text and that
  // the others finished with the default profile's output of their 64 x 48 clips; their outputs'
  // names, sorted.
  QStringList expectFailedAlone(const THaldorin &w, const ConversionRun &run, size_t failed,
                                const QString &reason) const {
    const TEncodeJob &job = run.jobs()[failed];
    EXPECT_EQ(job.State, JobState::Failed);
    EXPECT_EQ(messagesTelling(job.OutputFile, reason), 1) << prompt->texts().join("\n---\n").toStdString();
    EXPECT_FALSE(w.TaskList->at(int(failed))->done);
    EXPECT_EQ(w.TaskList->at(int(failed))->Progress, 0);
    QStringList names;
    for (size_t k = 0; k < run.jobs().size(); ++k) {
      const TEncodeJob &j = run.jobs()[k];
      if (k == failed) continue;
      EXPECT_EQ(j.State, JobState::Finished) << "job " << k;
      EXPECT_EQ(defaultOutputProblems(j.OutputFile, 64, 48), QString()) << "job " << k;
      EXPECT_TRUE(w.TaskList->at(int(k))->done) << "job " << k;
      names << QFileInfo(j.OutputFile).fileName();
    }
    names.sort();
    return names;
  }
  static QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
  }
};

} // namespace

TEST_F(FaultsDuringWorkTest, AFullDiskFailsTheTaskThatFillsItAndTheOthersGoOn) {
  const QString out = media.filePath(QStringLiteral("disk"));
  testsupport::SmallDisk disk(out, 128 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.error().toStdString() << ")";
  // The long clip's sound alone passes 128 kB; the short ones fit easily once its partial file is gone.
  const QStringList files{convtest::makeClip(media.path(), "long", 12, true),
                          convtest::makeClip(media.path(), "short1", 0.4, true, 64, 48),
                          convtest::makeClip(media.path(), "short2", 0.4, true, 64, 48)};
  for (const QString &f : files)
    ASSERT_FALSE(f.isEmpty());
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  testsupport::RunWindows windows(w);
  windows.options.ComboBox2->setCurrentIndex(1); // one task at a time, in the list's order
  ASSERT_TRUE(testsupport::addAndWait(w, files));
  ASSERT_EQ(w.TaskList->count(), 3);
  w.Edit1->setText(out);
  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_NE(run, nullptr);
  ASSERT_EQ(run->jobs().size(), 3u);

  const QStringList expected = expectFailedAlone(w, *run, 0, kDiskFull);
  // The partial file of the failed task went; nothing carries its name.
  EXPECT_EQ(filesIn(out), expected);
}

TEST_F(FaultsDuringWorkTest, AnOutputFolderThatRefusesFilesIsToldAndNothingIsWritten) {
  const QString out = media.filePath(QStringLiteral("locked"));
  testsupport::SmallDisk disk(out, 64 * 1024, true);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (" << disk.error().toStdString() << ")";
  const QString source = convtest::makeClip(media.path(), "clip", 0.4, true);
  const QByteArray before = testsupport::readFile(source);
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  ASSERT_TRUE(testsupport::addAndWait(w, {source}));
  w.Edit1->setText(out);
  w.run_button->click();
  ASSERT_TRUE(
      testsupport::waitFor([&] { return !w.runControl()->run() || !w.runControl()->run()->running(); }));
  int told = 0;
  for (const QString &text : prompt->texts())
    told += text.contains(kNotConverted) && text.endsWith(u'\r' + kFolderRefuses);
  EXPECT_EQ(told, 1) << prompt->texts().join("\n---\n").toStdString();
  EXPECT_FALSE(w.TaskList->at(0)->done);
  EXPECT_EQ(filesIn(out), QStringList());
  EXPECT_EQ(testsupport::readFile(source), before);
}

TEST_F(FaultsDuringWorkTest, WhatGoesDuringAConversionFailsThatTaskAlone) {
  // The first task's output folder or source goes while its file is being written, after the second
  // task has finished.
  struct Case {
    const char *label;
    std::function<void(const QString &source, const QString &outFolder)> act;
    QString reason;
  } cases[] = {
      {"the output folder removed",
       [](const QString &, const QString &outFolder) { QDir(outFolder).removeRecursively(); }, kFolderGone},
      {"the source deleted", [](const QString &source, const QString &) { QFile::remove(source); },
       kSourceGone},
  };
  const QString longClip = convtest::makeClip(media.path(), "long", 12, true, 320, 240);
  const QString shortClip = convtest::makeClip(media.path(), "short", 0.4, true, 64, 48);
  ASSERT_FALSE(longClip.isEmpty());
  ASSERT_FALSE(shortClip.isEmpty());
  const QByteArray shortBytes = testsupport::readFile(shortClip);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const QString out = media.filePath(QStringLiteral("out"));
    QDir(out).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(out));
    const QString source = media.filePath(QStringLiteral("going.mkv"));
    QFile::remove(source);
    ASSERT_TRUE(QFile::copy(longClip, source));
    THaldorin w;
    ASSERT_TRUE(w.FormCreate());
    ASSERT_TRUE(testsupport::addAndWait(w, {source, shortClip}));
    ASSERT_EQ(w.TaskList->count(), 2);
    w.Edit1->setText(out);
    prompt->clearRequests();
    w.run_button->click();
    const ConversionRun *run = w.runControl()->run();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->jobs().size(), 2u);
    const QString target = run->jobs()[0].OutputFile;
    // Acts once the second task is done and the first one writes: its partial file is there.
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
          if (!run->running()) return true;
          if (run->jobs()[1].State != JobState::Finished) return false;
          for (const QString &name : filesIn(out))
            if (media::isPartFileName(name) && name.endsWith(QFileInfo(target).fileName())) return true;
          return false;
        },
        120000));
    ASSERT_TRUE(run->running());
    c.act(source, out);
    ASSERT_TRUE(testsupport::waitFor([&] { return !run->running(); }, 120000));
    EXPECT_EQ(run->jobs()[0].State, JobState::Failed);
    EXPECT_EQ(messagesTelling(target, c.reason), 1) << prompt->texts().join("\n---\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    ASSERT_EQ(run->jobs()[1].State, JobState::Finished);
    // A folder the user removed took the finished output with it and is never made again.
    const bool folderKept = c.reason != kFolderGone;
    EXPECT_EQ(QFileInfo::exists(out), folderKept);
    if (folderKept) {
      EXPECT_EQ(defaultOutputProblems(run->jobs()[1].OutputFile, 64, 48), QString());
      EXPECT_EQ(filesIn(out), QStringList{QFileInfo(run->jobs()[1].OutputFile).fileName()});
    }
    EXPECT_EQ(testsupport::readFile(shortClip), shortBytes);
  }
}

TEST_F(FaultsDuringWorkTest, ATaskBeyondTheMemoryBudgetFailsAloneAndTheOthersConvert) {
  // 200 MB: a small clip's task fits (though never two at once), a 720p one's x264 look-ahead does not.
  const testsupport::ScopedVariable budget("VANTIRO_MEMORY_BUDGET_MB", "200");
  const QStringList files{convtest::makeClip(media.path(), "small1", 0.4, true, 64, 48),
                          convtest::makeClip(media.path(), "large", 0.4, true, 1280, 720),
                          convtest::makeClip(media.path(), "small2", 0.4, true, 64, 48)};
  for (const QString &f : files)
    ASSERT_FALSE(f.isEmpty());
  const QByteArray largeBytes = testsupport::readFile(files[1]);
  const QString out = media.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  ASSERT_TRUE(testsupport::addAndWait(w, files));
  ASSERT_EQ(w.TaskList->count(), 3);
  w.Edit1->setText(out);
  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_NE(run, nullptr);
  ASSERT_FALSE(run->usesEngine());
  ASSERT_EQ(run->jobs().size(), 3u);
  EXPECT_GE(run->parallel(), 2);

  const QStringList expected = expectFailedAlone(w, *run, 1, kNoMemory);
  EXPECT_EQ(testsupport::readFile(files[1]), largeBytes);
  // Neither the output nor a partial file of the refused task.
  EXPECT_EQ(filesIn(out), expected);
}
