// A subtitle file added to a task from its subtitle list is burnt into the converted file's frames
// while its cue is due, and nowhere else.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "core/TaskListMouse.h"
#include "model/TaskList.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The pixels of the bottom fifth of frame `n` brighter than `above` and darker than `below`.
struct Band {
  int light = 0, dark = 0;
};
Band bottomBand(const QByteArray &grey, int width, int height, int n, int above, int below) {
  Band b;
  const qsizetype frameBytes = qsizetype(width) * height;
  if ((n + 1) * frameBytes > grey.size()) return {-1, -1};
  const auto *px = reinterpret_cast<const uchar *>(grey.constData()) + n * frameBytes;
  for (int y = height * 4 / 5; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      b.light += px[y * width + x] > above;
      b.dark += px[y * width + x] < below;
    }
  return b;
}

} // namespace

TEST(SubtitleBurnConversion, AnSrtCueAppearsInTheFramesOfItsTimeOnly) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;
  ASSERT_TRUE(media.isValid());
  // A flat mid-grey picture: the white fill and the dark outline stand out from it.
  const QString clip = testsupport::makeOnce(
      media.path(), "flat.mkv",
      {"-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=25:d=3", "-c:v", "mpeg4", "-q:v", "2"});
  ASSERT_FALSE(clip.isEmpty());
  const QString srt = media.filePath("cue.srt");
  ASSERT_TRUE(testsupport::writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nBURN IT IN\n"));

  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  testsupport::HeldSettingsDialog dialog(w);
  ASSERT_TRUE(testsupport::addAndWait(w, {clip}));
  ASSERT_EQ(w.TaskList->count(), 1);
  const PDVDItem task = w.TaskList->at(0);

  // The subtitle list of the row, its last entry, the file chosen in the dialog.
  w.chooseSubtitleFile = [&] { return srt; };
  const QPoint at =
      TaskListMouse::areaRect(TaskListMouse::Area::Subtitle, TaskListMouse::rowTop(0, w.listScrollPosition()))
          .center();
  w.PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
  w.PaintBox1MouseUp(Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
  ASSERT_TRUE(w.ItemListIsSubtitle);
  w.ListBox_itemListBoxClick(w.ListBox_item->count() - 1);
  ASSERT_GT(task->Subtitle_index, 0);
  ASSERT_FALSE(task->SubText.missing());

  const QString out = testsupport::convertTheOneTask(w, media.path() + "/out");
  ASSERT_FALSE(out.isEmpty());
  const QJsonObject video = convtest::firstStream(testsupport::probeMedia(out), "video");
  const int width = video.value("width").toInt(), height = video.value("height").toInt();
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  const QByteArray grey = testsupport::greyFrames(out);
  ASSERT_GE(grey.size(), qsizetype(width) * height * 70);

  // 25 frames a second: the cue is due for frames 25 to 50.
  for (int n : {0, 12, 22, 53, 62, 74}) {
    const Band b = bottomBand(grey, width, height, n, 200, 80);
    EXPECT_EQ(b.light, 0) << "frame " << n;
    EXPECT_EQ(b.dark, 0) << "frame " << n;
  }
  for (int n : {27, 37, 48}) {
    const Band b = bottomBand(grey, width, height, n, 200, 80);
    EXPECT_GT(b.light, 40) << "frame " << n;
    EXPECT_GT(b.dark, 150) << "frame " << n;
  }
}
