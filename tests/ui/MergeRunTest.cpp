// Merge groups converted from the main window: the members become parts with common settings, the
// parts of each group are joined into one file, and a group whose part fails leaves the others be.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "controls/PictureButton.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class MergeRunTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;

  // Takes the tasks of `files` out of the list into a new active merge group named `name`, as the
  // merge editor packs them, and puts the group at the end of the list.
  PDVDItem pack(THaldorin &w, const QStringList &files, const QString &name, int number) {
    auto group = std::make_shared<TDVDItem>();
    for (const QString &file : files)
      for (int i = 0; i < w.TaskList->count(); ++i)
        if (w.TaskList->at(i)->S_file == file) {
          PDVDItem member = w.TaskList->take(i);
          member->Merge_index = number;
          if (group->MergeItem.empty()) *group = *member; // the current profile's values
          group->MergeItem.push_back(member);
          break;
        }
    group->Merge = true;
    group->Merge_index = number;
    group->check = true;
    group->DVDMAIN = true;
    group->S_file = group->OUTPUT = group->outname = name;
    group->S_EXT = QStringLiteral("Various");
    group->S_WIDTH = group->S_HEIGHT = -1;
    w.TaskList->append(group);
    return group;
  }

  double seconds(const QJsonObject &probed) {
    return probed["format"].toObject()["duration"].toString().toDouble();
  }
};

} // namespace

TEST_F(MergeRunTest, AGroupOfThreeClipsBecomesOneFile) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  const QStringList files = {convtest::makeClip(media.path(), "small", 1.0, true, 160, 120),
                             convtest::makeClip(media.path(), "large", 0.8, true, 320, 240),
                             convtest::makeClip(media.path(), "quiet", 0.6, false, 200, 150)};
  ASSERT_TRUE(testsupport::addAndWait(w, files));
  ASSERT_EQ(w.TaskList->count(), 3);
  const PDVDItem group = pack(w, files, QStringLiteral("Pack 1"), 0);
  ASSERT_EQ(w.TaskList->count(), 1);
  w.state().MergeMode = true;
  const QString out = media.path() + "/out";
  w.Edit1->setText(out);

  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(prompt->texts().filter("変換できません").isEmpty()) << qPrintable(prompt->texts().join(" | "));
  const QStringList made = QDir(out).entryList(QDir::Files);
  ASSERT_EQ(made, QStringList{"Pack 1.mp4"});
  const QJsonObject probed = testsupport::probeMedia(out + "/Pack 1.mp4");
  const QJsonArray streams = probed["streams"].toArray();
  ASSERT_EQ(streams.size(), 2);
  const QJsonObject video = convtest::firstStream(probed, "video");
  const QJsonObject audio = convtest::firstStream(probed, "audio");
  EXPECT_EQ(video["codec_name"].toString(), "h264");
  EXPECT_EQ(audio["codec_name"].toString(), "aac");
  // The sizes' common frame: half way between the heights, in the largest frame's aspect.
  EXPECT_EQ(video["width"].toInt(), 240);
  EXPECT_EQ(video["height"].toInt(), 180);
  EXPECT_NEAR(seconds(probed), 1.0 + 0.8 + 0.6, 3 / convtest::kClipRate);
  EXPECT_TRUE(group->done);
  EXPECT_EQ(group->Progress, 100);
  EXPECT_EQ(run->succeeded(), 1);
  // The parts are gone from the merge folder.
  EXPECT_TRUE(QDir(w.state().DataFolder + "MergeVideo").entryList(QDir::Files).isEmpty());
}

// The parts of one group run side by side and each reports its own progress: the group's row shows
// one figure for them together, which never moves back while they run, and its time runs once a
// second however many parts run.
TEST_F(MergeRunTest, TheGroupRowShowsOneProgressForItsParts) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  // Parts of different lengths: run side by side, one is ahead of the other all the time.
  const QStringList files = {convtest::makeClip(media.path(), "long", 8.0, true, 640, 480),
                             convtest::makeClip(media.path(), "short", 4.0, true, 640, 480)};
  ASSERT_TRUE(testsupport::addAndWait(w, files));
  const PDVDItem group = pack(w, files, QStringLiteral("Pack 1"), 0);
  w.state().MergeMode = true;
  w.Edit1->setText(media.path() + "/out");

  w.run_button->click();
  ConversionRun *run = w.runControl()->run();
  ASSERT_TRUE(run && run->running());
  ASSERT_EQ(run->jobs().size(), 2u);
  ASSERT_GE(run->parallel(), 2);

  // After each report of a part, as the run has taken it in.
  std::vector<int> shown;     // the group row's percentage
  int sideBySide = 0;         // reports while both parts ran and one was ahead
  int64_t tickStep = -1;      // the group's time added by one tick while both parts ran
  std::vector<int> joinShown; // the row during the join
  int reported[2] = {-1, -1}; // each part's last reported percentage
  QObject::connect(
      w.FFEncoder, &media::FFEncoder::progress, run, [&](int task, qint64 current, qint64 total, double) {
        if (!run->running() || task < 0 || task >= int(run->jobs().size())) return;
        if (!run->jobs()[size_t(task)].IsMergePart) {
          joinShown.push_back(group->Progress);
          return;
        }
        if (total > 0 && task < 2) reported[task] = int(current * 100 / total);
        shown.push_back(group->Progress);
        const auto &jobs = run->jobs();
        const bool bothRun = jobs[0].State == JobState::Running && jobs[1].State == JobState::Running &&
                             reported[0] >= 0 && reported[1] >= 0;
        if (bothRun && std::abs(reported[0] - reported[1]) >= 5) ++sideBySide;
        if (bothRun && tickStep < 0) {
          const int64_t before = group->Etime;
          run->tick();
          tickStep = group->Etime - before;
        }
      });
  ASSERT_TRUE(testsupport::waitFor([&] { return !run->running(); }, 180000));

  EXPECT_GE(sideBySide, 2) << "the parts did not run side by side long enough to show anything";
  ASSERT_FALSE(shown.empty());
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_GE(shown[i], shown[i - 1]) << "report " << i;
  EXPECT_LE(*std::max_element(shown.begin(), shown.end()), 90);
  EXPECT_EQ(tickStep, 1000000);
  for (size_t i = 1; i < joinShown.size(); ++i)
    EXPECT_GE(joinShown[i], joinShown[i - 1]) << "join report " << i;
  EXPECT_TRUE(group->done);
  EXPECT_EQ(group->Progress, 100);
  EXPECT_NEAR(seconds(testsupport::probeMedia(media.path() + "/out/Pack 1.mp4")), 12.0,
              3 / convtest::kClipRate);
}

TEST_F(MergeRunTest, AGroupWhosePartFailsLeavesTheOtherGroupsToJoin) {
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  const QStringList a = {convtest::makeClip(media.path(), "a1", 0.6, true),
                         convtest::makeClip(media.path(), "a2", 0.6, false)};
  const QStringList b = {convtest::makeClip(media.path(), "b1", 0.6, true),
                         convtest::makeClip(media.path(), "b2", 2.0, true)};
  ASSERT_TRUE(testsupport::addAndWait(w, a + b));
  const PDVDItem groupA = pack(w, a, QStringLiteral("Pack A"), 0);
  const PDVDItem groupB = pack(w, b, QStringLiteral("Pack B"), 1);
  w.state().MergeMode = true;
  // The second member of B is cut short after it was added: its part fails while it is encoded.
  QFile cut(b[1]);
  ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
  ASSERT_TRUE(cut.resize(cut.size() / 2));
  cut.close();
  const QString out = media.path() + "/out";
  w.Edit1->setText(out);

  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_NE(run, nullptr) << "the run did not end";
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"Pack A.mp4"});
  EXPECT_NEAR(seconds(testsupport::probeMedia(out + "/Pack A.mp4")), 1.2, 3 / convtest::kClipRate);
  EXPECT_TRUE(groupA->done);
  EXPECT_FALSE(groupB->done);
  EXPECT_EQ(prompt->texts().filter("Title Pack B").size(), 1) << qPrintable(prompt->texts().join(" | "));
  EXPECT_TRUE(QDir(w.state().DataFolder + "MergeVideo").entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(w.run_button->isHidden());
}

TEST_F(MergeRunTest, ClosingTheWindowEmptiesTheMergeFolderOfItsOwnFilesOnly) {
  QString folder;
  {
    THaldorin w;
    ASSERT_TRUE(w.FormCreate());
    folder = w.state().DataFolder + "MergeVideo";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char *name : {"Merge_Temp1-0.mp4", "temp0.wav", "mine.mp4"}) {
      QFile f(folder + "/" + name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"mine.mp4"});
}
