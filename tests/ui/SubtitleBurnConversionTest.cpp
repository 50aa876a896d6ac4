// Subtitles chosen in a task's subtitle list (a file added there, or a stream of the source, which
// the start extracts first) are burnt into the converted file's frames while their cue is due, and
// nowhere else.
#include "ConvertFixtures.h"
#include "EditorDriving.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "core/SourceProbe.h"
#include "core/TaskListMouse.h"
#include "model/TaskList.h"
#include "ui/notices/SubtitleWaitBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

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

// Opens the subtitle list of row 0 as a click on its track name does and clicks entry `index`
// (negative: counted from the end).
void chooseSubtitle(THaldorin &w, int index) {
  const QPoint at =
      TaskListMouse::areaRect(TaskListMouse::Area::Subtitle, TaskListMouse::rowTop(0, w.listScrollPosition()))
          .center();
  w.PaintBox1MouseDown(Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
  w.PaintBox1MouseUp(Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
  ASSERT_TRUE(w.ItemListIsSubtitle);
  w.ListBox_itemListBoxClick(index < 0 ? w.ListBox_item->count() + index : index);
}

// The wait box in its form variable for the scope, as start-up makes it.
class HeldWaitBox {
public:
  HeldWaitBox() : m_saved(Form_sub_wait) { Form_sub_wait = &box; }
  ~HeldWaitBox() { Form_sub_wait = m_saved; }
  HeldWaitBox(const HeldWaitBox &) = delete;
  HeldWaitBox &operator=(const HeldWaitBox &) = delete;
  TForm_sub_wait box;

private:
  TForm_sub_wait *m_saved;
};

// A flat mid-grey clip (the white fill and the dark outline stand out from it) with two subtitle
// streams: stream 1 with a cue from 0.2 s to 0.8 s, stream 2 (its title holds a comma) with the cue
// "BURN IT IN" from 1 s to 2 s.
QString twoSubtitleClip(const QString &folder) {
  const QString first = folder + "/first.srt", second = folder + "/second.srt";
  if (!testsupport::writeFile(first, "1\n00:00:00,200 --> 00:00:00,800\nNOT THIS ONE\n") ||
      !testsupport::writeFile(second, "1\n00:00:01,000 --> 00:00:02,000\nBURN IT IN\n"))
    return {};
  return testsupport::makeOnce(folder, "two.mkv",
                               {"-f",
                                "lavfi",
                                "-i",
                                "color=c=0x808080:s=320x240:r=25:d=3",
                                "-i",
                                first,
                                "-i",
                                second,
                                "-map",
                                "0",
                                "-map",
                                "1",
                                "-map",
                                "2",
                                "-c:v",
                                "mpeg4",
                                "-q:v",
                                "2",
                                "-c:s",
                                "srt",
                                "-metadata:s:s:1",
                                "title=Director, commentary"});
}

// The decoded frames of `out`, and their size.
struct Decoded {
  QByteArray grey;
  int width = 0, height = 0;
};
Decoded decodeOutput(const QString &out) {
  Decoded d;
  const QJsonObject video = convtest::firstStream(testsupport::probeMedia(out), "video");
  d.width = video.value("width").toInt();
  d.height = video.value("height").toInt();
  if (d.width > 0 && d.height > 0) d.grey = testsupport::greyFrames(out);
  return d;
}

// At 25 frames a second a cue from 1 s to 2 s is due for frames 25 to 50: those carry the outlined
// text in their bottom band, the others nothing at all.
void expectCueInSecondTwoOnly(const Decoded &d) {
  ASSERT_GT(d.width, 0);
  ASSERT_GT(d.height, 0);
  ASSERT_GE(d.grey.size(), qsizetype(d.width) * d.height * 70);
  for (int n : {0, 5, 12, 22, 53, 62, 74}) {
    const Band b = bottomBand(d.grey, d.width, d.height, n, 200, 80);
    EXPECT_EQ(b.light, 0) << "frame " << n;
    EXPECT_EQ(b.dark, 0) << "frame " << n;
  }
  for (int n : {27, 37, 48}) {
    const Band b = bottomBand(d.grey, d.width, d.height, n, 200, 80);
    EXPECT_GT(b.light, 40) << "frame " << n;
    EXPECT_GT(b.dark, 150) << "frame " << n;
  }
}

class SubtitleBurnConversion : public editortest::EditedConversion {
protected:
  HeldWaitBox wait;

  // The window made as start-up makes it, with `file` added: its only task, or null.
  PDVDItem open(const QString &file) { return addTheOneFile(file) ? w.TaskList->at(0) : PDVDItem(); }
};

} // namespace

TEST_F(SubtitleBurnConversion, AnSrtCueAppearsInTheFramesOfItsTimeOnly) {
  ASSERT_TRUE(media.isValid());
  // A flat mid-grey picture: the white fill and the dark outline stand out from it.
  const QString clip = testsupport::makeOnce(
      media.path(), "flat.mkv",
      {"-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=25:d=3", "-c:v", "mpeg4", "-q:v", "2"});
  ASSERT_FALSE(clip.isEmpty());
  const QString srt = media.filePath("cue.srt");
  ASSERT_TRUE(testsupport::writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nBURN IT IN\n"));

  const PDVDItem task = open(clip);
  ASSERT_TRUE(task);

  // The subtitle list of the row, its last entry, the file chosen in the dialog.
  w.chooseSubtitleFile = [&] { return srt; };
  chooseSubtitle(w, -1);
  ASSERT_GT(task->Subtitle_index, 0);
  ASSERT_FALSE(task->SubText.missing());

  const QString out = testsupport::convertTheOneTask(w, media.path() + "/out");
  ASSERT_FALSE(out.isEmpty());
  expectCueInSecondTwoOnly(decodeOutput(out));
}

// A task the profile would stream-copy is encoded once a subtitle is chosen, so its cue can be drawn.
TEST_F(SubtitleBurnConversion, ASubtitleTurnsAStreamCopyIntoAnEncodeWithTheCue) {
  ASSERT_TRUE(media.isValid());
  const QString clip = testsupport::makeOnce(
      media.path(), "flat.mp4",
      QStringList{"-f", "lavfi", "-i", "color=c=0x808080:s=320x240:r=25:d=3"} + testsupport::x264Fast());
  ASSERT_FALSE(clip.isEmpty());
  const QString srt = media.filePath("cue.srt");
  ASSERT_TRUE(testsupport::writeFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nBURN IT IN\n"));

  const PDVDItem task = open(clip);
  ASSERT_TRUE(task);
  ASSERT_TRUE(w.videoIsCopied(*task)) << "the default profile copies H.264 into MP4";

  w.chooseSubtitleFile = [&] { return srt; };
  chooseSubtitle(w, -1);
  ASSERT_GT(task->Subtitle_index, 0);
  EXPECT_FALSE(w.videoIsCopied(*task));

  w.Edit1->setText(media.path() + "/out");
  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->jobs().size(), 1u);
  ASSERT_EQ(run->jobs()[0].State, JobState::Finished);
  ASSERT_TRUE(run->jobs()[0].BurnSubtitles);
  const QString out = run->jobs()[0].OutputFile;
  EXPECT_EQ(convtest::firstStream(testsupport::probeMedia(out), "video").value("codec_name").toString(),
            "h264");
  expectCueInSecondTwoOnly(decodeOutput(out));
}

TEST_F(SubtitleBurnConversion, TheChosenStreamIsExtractedAtTheStartWhileTheWaitBoxShows) {
  ASSERT_TRUE(media.isValid());
  const QString clip = twoSubtitleClip(media.path());
  ASSERT_FALSE(clip.isEmpty());

  int shown = 0;
  QObject::connect(wait.box.ProgressBar1, &QProgressBar::valueChanged,
                   [&](int v) { shown = std::max(shown, v); });
  const PDVDItem task = open(clip);
  ASSERT_TRUE(task);
  ASSERT_EQ(task->Subtitle_list.size(), 4); // none, the two streams, add
  EXPECT_EQ(TrackEntryStream(task->Subtitle_list[2]), 2);

  // The second stream, whose title holds a comma.
  chooseSubtitle(w, 2);
  ASSERT_EQ(task->Subtitle_index, 2);
  EXPECT_TRUE(task->SubText.missing());

  w.Edit1->setText(media.path() + "/out");
  w.run_button->click();
  // The click has returned while the stream is still being read: the box shows, nothing runs yet.
  MainWindowRun *control = w.runControl();
  ASSERT_TRUE(control);
  EXPECT_TRUE(control->preparing());
  EXPECT_TRUE(wait.box.isVisible());
  EXPECT_EQ(wait.box.windowModality(), Qt::ApplicationModal);
  EXPECT_FALSE(w.run_button->isEnabled());
  EXPECT_FALSE(control->run() && control->run()->running());

  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_TRUE(run);
  EXPECT_FALSE(wait.box.isVisible());
  EXPECT_GT(shown, 0);
  EXPECT_EQ(prompt->count(), 0) << prompt->texts().join(" | ").toStdString();
  ASSERT_EQ(run->jobs().size(), 1u);
  ASSERT_EQ(run->jobs()[0].State, JobState::Finished);

  // The script of the chosen entry holds its stream's cue, not the other one's.
  QFile script(w.state().DataFolder + "/Subtitle/two.mkv2.ass");
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  const QByteArray text = script.readAll();
  EXPECT_TRUE(text.contains("BURN IT IN"));
  EXPECT_FALSE(text.contains("NOT THIS ONE"));
  expectCueInSecondTwoOnly(decodeOutput(run->jobs()[0].OutputFile));
}

TEST_F(SubtitleBurnConversion, AStreamThatCannotBeExtractedStopsTheStartWithAMessage) {
  ASSERT_TRUE(media.isValid());
  const QString clip = twoSubtitleClip(media.path());
  ASSERT_FALSE(clip.isEmpty());

  const PDVDItem task = open(clip);
  ASSERT_TRUE(task);
  chooseSubtitle(w, 2);
  ASSERT_EQ(task->Subtitle_index, 2);
  // The source goes away after it was added: its stream cannot be read.
  ASSERT_TRUE(QFile::remove(clip));

  const QString out = media.path() + "/out";
  w.Edit1->setText(out);
  const ConversionRun *run = testsupport::runAndWait(w);
  EXPECT_TRUE(!run || run->jobs().empty());
  EXPECT_EQ(prompt->texts(), QStringList{QStringLiteral("サブタイトルロード失敗しました。")});
  EXPECT_FALSE(wait.box.isVisible());
  EXPECT_TRUE(w.run_button->isEnabled());
  EXPECT_TRUE(w.run_button->isVisibleTo(&w));
  EXPECT_FALSE(task->done);
  EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}
