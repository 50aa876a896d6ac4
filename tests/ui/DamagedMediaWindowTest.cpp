// The damaged-media table dropped on the main window and converted with its start button: each file
// is refused by the add with its failure list, or its task fails with the cause told below the
// failure text and leaves no output; whole files under a wrong name convert, and so does the good
// file of the run.
#include "ConvertFixtures.h"
#include "DamagedMedia.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "core/ConversionRun.h"
#include "model/TaskList.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using testsupport::DamagedFile;
using testsupport::DamagedOutcome;

namespace {

const QString kNotConverted = QStringLiteral("変換できません");

// Every cause a failed task's message may tell.
QStringList knownReasons() {
  QStringList reasons;
  for (int c = int(media::TaskFailure::Unknown) + 1; c <= int(media::TaskFailure::OutOfMemory); ++c)
    reasons << FailureReasonText(media::TaskFailure(c));
  return reasons;
}

} // namespace

TEST(DamagedMediaWindow, EachDamagedFileIsRefusedOrFailsWithItsCauseAndTheGoodOneConverts) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;
  const QString in = media.filePath(QStringLiteral("in"));
  const QString out = media.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(in));
  ASSERT_TRUE(QDir().mkpath(out));
  const std::vector<DamagedFile> table = testsupport::damagedFiles(in);
  ASSERT_FALSE(table.empty());
  const QString good = convtest::makeClip(media.path(), "good", 1.0, true);
  ASSERT_FALSE(good.isEmpty());
  // The good file first: a run whose first task has large frames goes to the outside engine.
  QStringList dropped{good};
  std::map<QString, const DamagedFile *> byPath;
  std::map<QString, QByteArray> before;
  for (const DamagedFile &d : table) {
    dropped << d.path;
    byPath[d.path] = &d;
    before[d.path] = testsupport::readFile(d.path);
  }

  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  ASSERT_TRUE(testsupport::dropAndWait(w, dropped));
  // The files the add refused are named in its one failure message; none of them is a whole file.
  QStringList added;
  for (int i = 0; i < w.TaskList->count(); ++i)
    added << w.TaskList->at(i)->S_file;
  ASSERT_TRUE(added.contains(good));
  QStringList refusedNames;
  for (const DamagedFile &d : table)
    if (!added.contains(d.path)) {
      EXPECT_NE(d.outcome, DamagedOutcome::Converts) << d.label.toStdString() << " was refused when added";
      refusedNames << QFileInfo(d.path).fileName();
    }
  ASSERT_FALSE(refusedNames.isEmpty());
  int failureLists = 0;
  for (const QString &text : prompt->texts()) {
    if (!text.startsWith(AddSources::failureMessage({}))) continue;
    ++failureLists;
    for (const QString &name : refusedNames)
      EXPECT_TRUE(text.contains(name)) << name.toStdString() << " is not named in: " << text.toStdString();
  }
  EXPECT_EQ(failureLists, 1) << prompt->texts().join("\n---\n").toStdString();
  ASSERT_GT(added.size(), 1) << "no damaged file reached the run";

  w.Edit1->setText(out);
  prompt->clearRequests();
  const ConversionRun *run = testsupport::runAndWait(w, 300000);
  ASSERT_NE(run, nullptr) << "the run did not end";
  ASSERT_FALSE(run->usesEngine());
  ASSERT_EQ(run->jobs().size(), size_t(added.size()));
  const QStringList reasons = knownReasons();
  QStringList outputs;
  int failed = 0;
  for (const TEncodeJob &job : run->jobs()) {
    const PDVDItem task = w.TaskList->at(job.TaskIndex);
    ASSERT_TRUE(task);
    const QString source = task->S_file;
    SCOPED_TRACE(QFileInfo(source).fileName().toStdString());
    const QString name = QFileInfo(job.OutputFile).fileName();
    if (source == good) {
      ASSERT_EQ(job.State, JobState::Finished);
      const QJsonObject probed = testsupport::probeMedia(job.OutputFile);
      EXPECT_EQ(convtest::firstStream(probed, "video")["codec_name"].toString(), "h264");
      EXPECT_EQ(convtest::firstStream(probed, "audio")["codec_name"].toString(), "aac");
      outputs << name;
      continue;
    }
    const DamagedFile &d = *byPath.at(source);
    if (job.State == JobState::Finished) {
      // Converted: a whole file, or the start of one that holds whole frames.
      EXPECT_NE(d.outcome, DamagedOutcome::Refused);
      EXPECT_TRUE(task->done);
      EXPECT_FALSE(testsupport::probeMedia(job.OutputFile).isEmpty());
      outputs << name;
      continue;
    }
    ++failed;
    EXPECT_EQ(job.State, JobState::Failed);
    EXPECT_NE(d.outcome, DamagedOutcome::Converts);
    EXPECT_FALSE(task->done);
    EXPECT_EQ(task->Progress, 0);
    EXPECT_FALSE(QFileInfo::exists(job.OutputFile));
    // One message names the output and tells a known cause on its last line.
    int told = 0;
    for (const QString &text : prompt->texts())
      told += text.startsWith(QStringLiteral("Title ") + name + u'\r') && text.contains(kNotConverted) &&
              reasons.contains(text.section(u'\r', -1));
    EXPECT_EQ(told, 1) << prompt->texts().join("\n---\n").toStdString();
  }
  EXPECT_GT(failed, 0);
  // Only finished outputs are left: no partial file, nothing for a failed task.
  outputs.sort();
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), outputs);
  // The sources are as they were.
  for (const auto &[path, bytes] : before)
    EXPECT_EQ(testsupport::readFile(path), bytes) << path.toStdString();
}
