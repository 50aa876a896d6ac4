// Downloads run against a stand-in downloader that prints canned lines: the row's figures and texts
// of each stage as the task list paints them, the join of split parts, stops, silent downloaders,
// failures, the new task and Download.ini.
#include "core/DownloadThread.h"

#include "FfmpegTool.h"
#include "ProbeFixtures.h"
#include "ScriptedPrompt.h"
#include "StandInDownloader.h"
#include "TestSupport.h"
#include "core/DownloadRecords.h"
#include "core/ProgramState.h"
#include "model/TaskList.h"
#include "platform/ConsoleRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using testsupport::StandInDownloader;

// What a row shows, as the task list's paint reads it on each repaint.
struct RowShown {
  // The order text, time, progress and joining matches the braces in RecordingHost::repaintList
  // and the expected rows, since these aggregates are filled by position.
  QString outname, text, time;
  int progress = 0;
  bool joining = false;
  // The defaulted comparison covers the five fields, so a match in RecordingHost::saw means that
  // the figures and texts stood together in one repaint.
  bool operator==(const RowShown &) const = default;
};

// Keeps a history instead of the latest state, because a stage's text is replaced by the next one
// long before the test gets to look. Equal rows are stored again on later repaints, so the history
// tells what was shown but not how often it changed.
class RecordingHost : public DownloadHost {
public:
  // Fixture's constructor fills this in; it has to point at a list before the first repaint, as
  // repaintList dereferences it without a check.
  TaskList *tasks = nullptr;
  std::vector<RowShown> shown;
  std::vector<PDVDItem> added;
  void repaintList() override {
    // Empty entries are skipped, and so are rows without isDown, so a finished download leaves no
    // further snapshots once it has become an ordinary task.
    for (const PDVDItem &t : *tasks)
      if (t && t->isDown)
        shown.push_back({t->outname, t->download_string, t->TimeString, t->download_progress, t->Merge_down});
  }
  void downloadTaskAdded(const PDVDItem &task) override { added.push_back(task); }
  // Looks through the whole history, so a test can ask after the end for a stage that has long
  // passed. The order of stages is not checked here.
  bool saw(const RowShown &row) const { return std::find(shown.begin(), shown.end(), row) != shown.end(); }
};

QString clipFolder() { return probefixtures::dir(); }

QString fullClip() {
  using namespace testsupport;
  // One second at 160x120 with sound; the ordinary download test reads this width and duration
  // back from the finished task.
  return makeOnce(clipFolder(), QStringLiteral("dl-full.mp4"),
                  testPattern(1, 160, 120) + sineTone(440, 1) + x264Fast() +
                      QStringList{"-c:a", "aac", "-shortest"});
}
QString videoOnlyH264() {
  using namespace testsupport;
  // It has no sound on purpose: it serves as the video part of a split download, and in the
  // failure cases as an audio part that holds no audio.
  return makeOnce(clipFolder(), QStringLiteral("dl-video.mp4"), testPattern(1, 160, 120) + x264Fast());
}
QString videoOnlyVp9() {
  using namespace testsupport;
  // The realtime deadline trades quality for encoding speed, which is enough here because the
  // tests look only at the codec, the container and the length.
  return makeOnce(clipFolder(), QStringLiteral("dl-video.webm"),
                  testPattern(1, 160, 120) +
                      QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-b:v", "200k"});
}
QString audioOnlyM4a() {
  using namespace testsupport;
  return makeOnce(clipFolder(), QStringLiteral("dl-audio.m4a"),
                  sineTone(440, 1) + QStringList{"-c:a", "aac"});
}

// A complete download setup for one test. The order of the members matters: downloads is handed
// the list, the state and the host, so it is declared after them and destroyed before them.
struct Fixture {
  QTemporaryDir folder; // the download folder
  StandInDownloader dl;
  ProgramState state;
  RecordingHost host;
  TaskList tasks;
  // Being the last member it is also the first to go, while the objects it was given and the
  // temporary folder still exist.
  DownloadThreads downloads{tasks, state, &host};
  Fixture() { host.tasks = &tasks; }

  // A row as it stands before its download starts. The volume of 150 and the page are set so that
  // a test can see them survive the change into an ordinary task.
  PDVDItem placeholder(const QString &title = QStringLiteral("Clip")) {
    auto t = std::make_shared<TDVDItem>();
    t->isDown = true;
    t->outname = title;
    t->S_EXT = QStringLiteral("mp4");
    t->Audio_Volume = 150;
    t->SourcePage = QStringLiteral("http://127.0.0.1:8000/page.html");
    t->URL = QStringLiteral("1234");
    return t;
  }
  // With an empty code the downloader gets no "-f" and takes its own choice. A split download
  // needs all three of the last arguments: the video code, the audio code and onlyVideo set to
  // true.
  TDownloadThread *start(const PDVDItem &task, const QString &name, const QString &code = QString(),
                         const QString &audioCode = QString(), bool onlyVideo = false) {
    return downloads.start(task, folder.filePath(name), QStringLiteral("http://127.0.0.1:8000/page.html"),
                           dl.programFolder(), code, QStringLiteral("mp4"), audioCode, onlyVideo);
  }
  // Waits for the count of running downloads rather than for one thread, so it also serves tests
  // that start several. It returns false on a timeout, hence the ASSERT_TRUE around the calls.
  bool waitEnded(int ms = 120000) { // downloads run at a lower priority: slow on a busy machine
    return testsupport::waitFor([&] { return downloads.RunningDownloads == 0; }, ms);
  }
  // The parts of a split download are called the target name plus "Temp_V.dat" or "Temp_A.dat",
  // and the pattern finds both.
  QStringList leftovers() const {
    return QDir(folder.path()).entryList({QStringLiteral("*Temp_*")}, QDir::Files);
  }
};

// Lines come with pauses between them so that every one of them reaches a repaint.
QStringList paced(const QStringList &lines) {
  // The pause also follows the last line, so the final 100% line gets its repaint before the
  // downloader exits and the row changes its text.
  QStringList out;
  for (const QString &l : lines)
    out << l << QStringLiteral("sleep 0.3");
  return out;
}

// Follows one unsplit download from the waiting row to the finished task. The first checks run
// right after start without any waiting, so the row, the count and the waiting text have to be in
// place when start returns.
TEST(DownloadThread, OrdinaryDownloadShowsItsProgressAndBecomesATask) {
  Fixture f;
  // The empty key is the script for a run without a format code. The clip is copied between the
  // two progress lines, so the file is complete by the time 100% is printed.
  f.dl.script({}, paced({"say [download] Destination: {out}",
                         "say [download]  50.0% of 2.00MiB at  1.00MiB/s ETA 00:01", "copy " + fullClip(),
                         "say [download] 100% of 2.00MiB in 00:00:02"}));
  int allEnded = 0;
  QObject::connect(&f.downloads, &DownloadThreads::allEnded, [&] { ++allEnded; });
  const PDVDItem task = f.placeholder();
  f.start(task, QStringLiteral("My clip-NA.mp4"));
  EXPECT_EQ(f.tasks.count(), 1);
  EXPECT_EQ(f.downloads.RunningDownloads, 1);
  EXPECT_TRUE(task->isDownloadWork);
  EXPECT_EQ(task->TimeString, QStringLiteral("待つ..."));
  ASSERT_TRUE(f.waitEnded());

  // This text is expected at 100% as well: the last line carries no ETA, so the row keeps the one
  // from the 50% line.
  const QString time = QStringLiteral("残り時間:  00:01");
  EXPECT_TRUE(f.host.saw({"My clip-NA", "", "待つ...", 0, false}));
  // The amount done is worked out from the percentage: 50.0% of 2.00MiB is shown as 1MB of 2MB.
  EXPECT_TRUE(f.host.saw({"My clip-NA", "Downloading...  1MB / 2MB    1.00MiB/s", time, 50, false}));
  // The 100% line names no speed, so the text ends after the sizes instead of repeating the old
  // speed.
  EXPECT_TRUE(f.host.saw({"My clip-NA", "Downloading...  2MB / 2MB", time, 100, false}));

  // The argv: no "-f" for the downloader's own choice, the address after "--".
  const auto runs = f.dl.runs();
  ASSERT_EQ(runs.size(), 1);
  // The list is compared as a whole, so an added, dropped or moved option fails here. After "--"
  // the downloader takes what follows as an address and not as an option.
  EXPECT_EQ(runs[0],
            (QStringList{"--no-continue", "--no-part", "--newline", "--hls-prefer-native", "-o",
                         f.folder.filePath("My clip-NA.mp4"), "--", "http://127.0.0.1:8000/page.html"}));

  // The placeholder is now an ordinary task of the downloaded file.
  const QString file = f.folder.filePath(QStringLiteral("My clip-NA.mp4"));
  ASSERT_EQ(f.host.added.size(), 1u);
  // It is the same object and not a copy, so whoever holds the placeholder sees it turn into the
  // task.
  EXPECT_EQ(f.host.added[0], task);
  EXPECT_FALSE(task->isDown);
  EXPECT_FALSE(task->isDownloadWork);
  EXPECT_TRUE(task->check);
  EXPECT_EQ(task->S_file, file);
  EXPECT_EQ(task->outname, QStringLiteral("My clip-NA_mp4_Output_2"));
  EXPECT_EQ(task->OUTPUT, task->outname);
  EXPECT_EQ(task->Audio_Volume, 150);
  EXPECT_EQ(task->SourcePage, QStringLiteral("http://127.0.0.1:8000/page.html"));
  // The duration is in microseconds, so the one second clip gives about 1000000, with a tenth of a
  // second allowed either way.
  EXPECT_NEAR(double(task->FDuration), 1e6, 1e5);
  EXPECT_EQ(task->Title.Video.Width, 160);
  EXPECT_EQ(f.tasks.at(0), task);
  EXPECT_EQ(DownloadRecords::readPage(file), QStringLiteral("http://127.0.0.1:8000/page.html"));
  EXPECT_EQ(allEnded, 1);
  // An ended thread must also leave the list of threads, not just lower the running count.
  EXPECT_TRUE(f.downloads.DownloadThreadList().empty());
}

struct SplitCase {
  const char *what;
  // A function instead of a finished path, so the clip is made when its case runs and not while
  // the table is built.
  QString (*video)();
  const char *name;
  const char *codec;
  const char *container; // as probed
};

// The two parts share one progress bar: the video fills 0 to 80 and the audio 80 to 100. Both
// codecs go through the same steps and differ in the container that the join picks.
TEST(DownloadThread, SplitDownloadShowsBothStagesAndJoinsThePartsIntoOneFile) {
  const SplitCase cases[] = {
      {"H.264 video", videoOnlyH264, "Split-NA.mp4", "h264", "mov,mp4,m4a,3gp,3g2,mj2"},
      {"VP9 video joined as WebM", videoOnlyVp9, "Split-NA.webm", "vp9", "matroska,webm"},
  };
  for (const SplitCase &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // Scripts are chosen by format code, so the video run (137) and the audio run (140) print
    // different sizes and copy different files.
    f.dl.script(QStringLiteral("137"), paced({"say [download] Destination: {out}",
                                              "say [download]  50.0% of 100.00MiB at  5.00MiB/s ETA 00:10",
                                              "copy " + c.video(), "say [download] 100% of 100.00MiB"}));
    f.dl.script(QStringLiteral("140"), paced({"say [download] Destination: {out}",
                                              "say [download]  50.0% of 4.00MiB at  1.00MiB/s ETA 00:02",
                                              "copy " + audioOnlyM4a(), "say [download] 100% of 4.00MiB"}));
    const PDVDItem task = f.placeholder();
    f.start(task, QString::fromUtf8(c.name), QStringLiteral("137"), QStringLiteral("140"), true);
    ASSERT_TRUE(f.waitEnded());

    // The row shows the name without its extension, so "Split-NA.webm" is looked up as "Split-NA".
    const QString name = QString::fromUtf8(c.name).section(u'.', 0, 0);
    // Half of the video part is 50 * 0.8 = 40 on the shared bar, and the sizes are still those of
    // the video alone.
    EXPECT_TRUE(
        f.host.saw({name, "Downloading...  50MB / 100MB    5.00MiB/s", "残り時間:  00:10", 40, false}));
    EXPECT_TRUE(f.host.saw({name, "Downloading...  100MB / 100MB", "残り時間:  00:10", 80, false}));
    // The audio's 4MB now joins the total: 100MB done plus half of 4MB makes 102MB of 104MB, and
    // the bar stands at 80 + 50 * 0.2 = 90.
    EXPECT_TRUE(
        f.host.saw({name, "Downloading...  102MB / 104MB    1.00MiB/s", "残り時間:  00:02", 90, false}));
    EXPECT_TRUE(f.host.saw({name, "Downloading...  104MB / 104MB", "残り時間:  00:02", 100, false}));
    // Here the flag and the text are matched without the time and the progress, which this test
    // leaves open for the join.
    EXPECT_TRUE(std::any_of(f.host.shown.begin(), f.host.shown.end(), [](const RowShown &r) {
      return r.joining && r.text == QStringLiteral("Merge video and audio");
    }));

    const auto runs = f.dl.runs();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].mid(0, 2), (QStringList{"-f", "137"}));
    // Index 7 is the value of "-o": "-f" and its code come first, then four switches, then "-o"
    // itself. The part's suffix goes after the full name with its extension.
    EXPECT_EQ(runs[0][7], f.folder.filePath(QString::fromUtf8(c.name) + "Temp_V.dat"));
    EXPECT_EQ(runs[1].mid(0, 2), (QStringList{"-f", "140"}));
    EXPECT_EQ(runs[1][7], f.folder.filePath(QString::fromUtf8(c.name) + "Temp_A.dat"));

    // One file with the video copied and the sound, no part left.
    const QString file = f.folder.filePath(QString::fromUtf8(c.name));
    EXPECT_TRUE(f.leftovers().isEmpty()) << f.leftovers().join(' ').toStdString();
    const QJsonObject probe = testsupport::probeMedia(file);
    // The probe reports the whole family of names a demuxer answers to, so the expected text is
    // that list and not a single format.
    EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), QString::fromUtf8(c.container));
    const QJsonArray streams = probe["streams"].toArray();
    QStringList kinds;
    for (const auto &s : streams)
      kinds << s.toObject()["codec_type"].toString() + ":" + s.toObject()["codec_name"].toString();
    EXPECT_TRUE(kinds.contains(QStringLiteral("video:") + c.codec)) << kinds.join(' ').toStdString();
    // The audio codec is left open, because the join options ask for a copy of the video alone and
    // the sound may be encoded anew for the container.
    EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), [](const QString &k) {
      return k.startsWith("audio:");
    })) << kinds.join(' ').toStdString();
    EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 1.0, 0.2);

    EXPECT_FALSE(task->isDown);
    EXPECT_EQ(task->S_file, file);
    EXPECT_EQ(task->AudioStreamCount, 1);
    EXPECT_EQ(DownloadRecords::readPage(file), QStringLiteral("http://127.0.0.1:8000/page.html"));
    // The join holds this flag while it runs, as the test that stops a join shows, so it must be
    // free again afterwards.
    EXPECT_FALSE(f.state.SideJobBusy);
  }
}

// Removing the row is the stop: removeSelected asks first, and the queued answer lets it go on.
// The test's own pointer keeps the task alive so that its texts can be read after it has left the
// list.
TEST(DownloadThread, StopDuringTheVideoPartRunsNothingMoreAndDeletesThePart) {
  Fixture f;
  testsupport::ScopedPrompt prompt;
  prompt->queueCode(2); // "ダウンロード中です。削除を確認します?" answered OK
  // The order gives the test a firm point to stop at: when the 10% line shows, the part is on disk
  // and the process id is written, and the long sleep keeps the downloader alive.
  f.dl.script(QStringLiteral("137"), {"say [download] Destination: {out}", "copy " + videoOnlyH264(), "pid",
                                      "say [download]  10.0% of 10.00MiB", "sleep 60"});
  // This script is not meant to run; it is there so that an audio run started by mistake would
  // show up in the list of runs.
  f.dl.script(QStringLiteral("140"), {"say [download] Destination: {out}", "copy " + audioOnlyM4a()});
  const PDVDItem task = f.placeholder();
  auto *thread =
      f.start(task, QStringLiteral("Stopped.mp4"), QStringLiteral("137"), QStringLiteral("140"), true);
  int ended = 0;
  QObject::connect(thread, &TDownloadThread::ended, [&] { ++ended; });
  // 10% of the video part is 10 * 0.8 = 8 on the shared bar.
  ASSERT_TRUE(testsupport::waitFor([&] { return task->download_progress == 8; }));
  const qint64 pid = f.dl.pid(QStringLiteral("137"));
  ASSERT_TRUE(testsupport::processRunning(pid));

  // The user removes the row while it downloads.
  f.tasks.SelectedTaskIndex = 0;
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(f.tasks.removeSelected());
  ASSERT_TRUE(f.waitEnded(10000));
  // Far below the script's 60 seconds of sleep, so the downloader was ended and not waited for.
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(task->download_string, QStringLiteral("ストップ"));
  EXPECT_TRUE(task->TimeString.isEmpty());
  EXPECT_FALSE(task->isDownloadWork);
  EXPECT_EQ(f.dl.runs().size(), 1); // no audio part
  EXPECT_TRUE(f.leftovers().isEmpty());
  // Wider than the check for leftover parts: it would also notice a file under the final name.
  EXPECT_TRUE(QDir(f.folder.path()).entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(testsupport::processRunning(pid));
  EXPECT_TRUE(f.host.added.empty());
}

// The nice value of a process, from /proc (field 19 of its stat line); -100 when it cannot be read.
int niceOf(qint64 pid) {
  // The process name stands in parentheses and may contain blanks or brackets itself, so the split
  // starts behind the last closing one.
  const QByteArray stat = testsupport::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
  const qsizetype close = stat.lastIndexOf(')'); // the name may hold spaces
  if (close < 0) return -100;
  const QList<QByteArray> fields = stat.mid(close + 2).split(' '); // from field 3 on
  // The list begins with field 3, so field 19 sits at index 19 - 3 = 16. The fallback of -100 lies
  // outside the range of nice values, -20 to 19, and cannot pass for a real one.
  return fields.size() > 16 ? fields[16].toInt() : -100;
}

// The priority has to reach the downloader and the processes it starts, while the thread that
// started the download stays where it was.
TEST(DownloadThread, TheDownloaderAndWhatItStartsRunBelowTheWindow) {
  Fixture f;
  const QString go = f.folder.filePath(QStringLiteral("go"));
  // The script starts a child and then waits for the "go" file, so both processes are still alive
  // while their priorities are read.
  f.dl.script({}, {"pid", "child 30", "say [download] Destination: {out}", "await " + go,
                   "copy " + fullClip()});
  const int windowNice = getpriority(PRIO_PROCESS, 0);
  const PDVDItem task = f.placeholder();
  f.start(task, QStringLiteral("Niced.mp4"));
  ASSERT_TRUE(testsupport::waitFor([&] { return f.dl.childPid({}) > 0; }));
  // The system caps the value at 19, so a test run that is itself niced expects the cap and not
  // the plain sum.
  const int expected = std::min(19, windowNice + ConsoleRunner::BackgroundNice);
  EXPECT_EQ(niceOf(f.dl.pid({})), expected);
  EXPECT_EQ(niceOf(f.dl.childPid({})), expected);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), windowNice); // the window's own thread keeps its place
  testsupport::writeFile(go, QByteArray());
  ASSERT_TRUE(f.waitEnded());
  EXPECT_FALSE(task->isDown); // it still downloads as before
  // The child may outlive the downloader, so it is ended here. The earlier wait made sure its id
  // is above zero; kill with 0 would signal the test's own process group.
  kill(pid_t(f.dl.childPid({})), SIGKILL);
}

TEST(DownloadThread, StopDuringTheJoinDeletesThePartialFileAndTheParts) {
  using namespace testsupport;
  Fixture f;
  ScopedPrompt prompt;
  prompt->queueCode(2);
  // A minute of video, with sound that is uncompressed and has to be encoded, keeps the join busy
  // long enough to be stopped halfway.
  const QString video =
      makeOnce(clipFolder(), QStringLiteral("dl-long-video.mp4"), testPattern(60, 640, 360) + x264Fast());
  const QString audio = makeOnce(clipFolder(), QStringLiteral("dl-long-audio.wav"),
                                 sineTone(440, 60) + QStringList{"-ac", "2"});
  f.dl.script(QStringLiteral("137"), {"say [download] Destination: {out}", "copy " + video});
  f.dl.script(QStringLiteral("140"), {"say [download] Destination: {out}", "copy " + audio});
  const PDVDItem task = f.placeholder();
  f.start(task, QStringLiteral("Joined.mp4"), QStringLiteral("137"), QStringLiteral("140"), true);
  // Merge_down is the sign that both parts have arrived and the join has begun; a stop before that
  // would test the download stage instead.
  ASSERT_TRUE(waitFor([&] { return task->Merge_down; }));
  EXPECT_TRUE(f.state.SideJobBusy);
  f.tasks.SelectedTaskIndex = 0;
  ASSERT_TRUE(f.tasks.removeSelected());
  ASSERT_TRUE(f.waitEnded());
  EXPECT_EQ(task->download_string, QStringLiteral("ストップ"));
  EXPECT_FALSE(task->Merge_down);
  // A stopped join has to give the flag back too, or it would stay set with no job behind it.
  EXPECT_FALSE(f.state.SideJobBusy);
  EXPECT_TRUE(QDir(f.folder.path()).entryList(QDir::Files).isEmpty())
      << QDir(f.folder.path()).entryList(QDir::Files).join(' ').toStdString();
  EXPECT_TRUE(f.host.added.empty());
}

TEST(DownloadThread, ADownloaderSilentTooLongIsEndedAndTheDownloadFails) {
  // The limit has to be in place before start, and it is scaled for slow machines like the other
  // waits.
  Fixture f;
  // Long enough for the stand-in to start on a loaded machine before it writes its process id.
  f.downloads.setStallTimeout(int(testsupport::scaledMs(4000)));
  // The last progress line is followed by 60 seconds without output, which is what the stall limit
  // measures.
  f.dl.script({}, {"pid", "say [download] Destination: {out}", "copy " + fullClip(),
                   "say [download]   5.0% of 1.00MiB", "sleep 60"});
  const PDVDItem task = f.placeholder();
  f.start(task, QStringLiteral("Silent.mp4"));
  ASSERT_TRUE(f.waitEnded(30000));
  EXPECT_EQ(task->download_string, QStringLiteral("ダウンロード失敗しました!"));
  // The stop flag is set although nobody removed the row. With isDown still true the row stays in
  // the list as a failed download instead of becoming a task.
  EXPECT_TRUE(task->isDownloadStop);
  EXPECT_TRUE(task->isDown);
  // Shows that the script got as far as writing its id, so the next check asks about a real
  // process.
  ASSERT_GT(f.dl.pid({}), 0);
  EXPECT_FALSE(testsupport::processRunning(f.dl.pid({})));
  EXPECT_FALSE(QFileInfo::exists(f.folder.filePath(QStringLiteral("Silent.mp4"))));
  EXPECT_EQ(f.downloads.stallTimeout(), testsupport::scaledMs(4000));
}

// An empty audioScript makes the case an unsplit download; otherwise defaultScript plays the video
// part.
struct FailureCase {
  const char *what;
  QStringList defaultScript;
  QStringList audioScript; // with a split download
  const char *text;
  // True where the downloader itself succeeded and the file was turned down later: the page is
  // recorded before the file is examined. In the split cases the join fails first, so nothing is
  // recorded.
  bool iniWritten;
};

TEST(DownloadThread, FailuresLeaveTheRowFailedAndNothingBehind) {
  const FailureCase cases[] = {
      {"downloader error",
       {"say ERROR: unable to download", "exit 1"},
       {},
       "ダウンロード失敗しました!",
       false},
      {"not a media file",
       {"say [download] Destination: {out}", "copy " + testsupport::sourcePath("README.md")},
       {},
       "ダウンロード失敗しました!",
       true},
      {"audio part without sound",
       {"say [download] Destination: {out}", "copy " + videoOnlyH264()},
       {"say [download] Destination: {out}", "copy " + videoOnlyH264()},
       "ダウンロード失敗しました!",
       false},
      {"audio part missing",
       {"say [download] Destination: {out}", "copy " + videoOnlyH264()},
       {"say ERROR: no audio", "exit 1"},
       "ダウンロード失敗しました!",
       false},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    // One switch picks the script keys, the codes and onlyVideo together, so they cannot disagree
    // within a case.
    const bool split = !c.audioScript.isEmpty();
    f.dl.script(split ? QStringLiteral("137") : QString(), c.defaultScript);
    if (split) f.dl.script(QStringLiteral("140"), c.audioScript);
    const PDVDItem task = f.placeholder();
    f.start(task, QStringLiteral("Failing.mp4"), split ? QStringLiteral("137") : QString(),
            split ? QStringLiteral("140") : QString(), split);
    ASSERT_TRUE(f.waitEnded());
    EXPECT_EQ(task->download_string, QString::fromUtf8(c.text));
    EXPECT_TRUE(task->TimeString.isEmpty());
    // isDown set with isDownloadWork cleared is the state of a failed row: still a download, but
    // with no work going on.
    EXPECT_TRUE(task->isDown);
    EXPECT_FALSE(task->isDownloadWork);
    EXPECT_TRUE(f.host.added.empty());
    EXPECT_TRUE(f.leftovers().isEmpty());
    EXPECT_EQ(QFileInfo::exists(f.folder.filePath(QStringLiteral("Download.ini"))), c.iniWritten);
    if (split) {
      EXPECT_FALSE(QFileInfo::exists(f.folder.filePath(QStringLiteral("Failing.mp4"))));
    }
  }
}

// The second download fails, which must neither bring the notice early nor hold it back, and must
// not add a task.
TEST(DownloadThread, TheNoticeComesOnceWhenTheLastOfSeveralDownloadsEnds) {
  Fixture f;
  f.dl.script({}, {"say [download] Destination: {out}", "sleep 0.3", "copy " + fullClip()});
  f.dl.script(QStringLiteral("bad"), {"exit 1"});
  int allEnded = 0;
  QObject::connect(&f.downloads, &DownloadThreads::allEnded, [&] { ++allEnded; });
  f.start(f.placeholder(), QStringLiteral("One.mp4"));
  f.start(f.placeholder(), QStringLiteral("Two.mp4"), QStringLiteral("bad"));
  f.start(f.placeholder(), QStringLiteral("Three.mp4"));
  EXPECT_EQ(f.downloads.activeCount(), 3);
  ASSERT_TRUE(f.waitEnded());
  // Delivers events still waiting in the queue, so a surplus notice would be counted before the
  // check.
  QCoreApplication::processEvents();
  EXPECT_EQ(allEnded, 1);
  EXPECT_EQ(f.host.added.size(), 2u);
  EXPECT_EQ(f.downloads.activeCount(), 0);
}

// Output is read in pieces that may end inside a character; the bytes have to be gathered into a
// whole line before they are decoded.
TEST(DownloadThread, AMultibyteNameSplitBetweenReadsArrivesWhole) {
  Fixture f;
  // "[download] Destination: " + path, the path's "日" (e6 97 a5) split across two writes.
  const QString path = f.folder.filePath(QStringLiteral("日本.mp4"));
  const QByteArray line = "[download] Destination: " + path.toUtf8();
  // One byte past the start of the character: e6 goes out with the first write, and 97 a5 follow
  // after the pause.
  const qsizetype cut = line.indexOf("\xe6\x97\xa5") + 1;
  // Half a character cannot be written as script text, so the bytes are passed in hexadecimal; the
  // final 0a is the line end that completes the line.
  f.dl.script({}, {"bytes " + QString::fromLatin1(line.left(cut).toHex()), "sleep 0.3",
                   "bytes " + QString::fromLatin1(line.mid(cut).toHex() + "0a"), "copy " + fullClip()});
  const PDVDItem task = f.placeholder();
  f.start(task, QStringLiteral("日本.mp4"));
  ASSERT_TRUE(f.waitEnded());
  EXPECT_TRUE(f.host.saw({"日本", "", "待つ...", 0, false}));
  EXPECT_EQ(task->S_file, path);
  EXPECT_FALSE(task->isDown);
}

TEST(DownloadThread, StopAllKillsEveryDownloaderAndJoinsTheThreadsInTime) {
  Fixture f;
  f.dl.script({}, {"say [download] Destination: {out}", "pid", "sleep 60"});
  f.start(f.placeholder(), QStringLiteral("A.mp4"));
  ASSERT_TRUE(testsupport::waitFor([&] { return f.dl.pid({}) > 0; }));
  const qint64 pid = f.dl.pid({});
  QElapsedTimer clock;
  clock.start();
  // The result says whether the threads ended within the limit. The process id was read
  // beforehand, so the downloader can still be looked up after its thread is gone.
  EXPECT_TRUE(f.downloads.stopAll(5000));
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_FALSE(testsupport::processRunning(pid));
}

// The address rule itself is pinned with the dialog's address checks; the thread applies it too.
TEST(DownloadThread, OnlyWebAddressesGoToTheDownloader) {
  Fixture f;
  f.dl.script({}, {"say [download] Destination: {out}", "copy " + fullClip()});
  const PDVDItem task = f.placeholder();
  // Calls start directly because the fixture's helper has a fixed web address. This one begins
  // like an option, and it has to be refused before a process is started, so the list of runs
  // stays empty.
  f.downloads.start(task, f.folder.filePath("x.mp4"), QStringLiteral("--exec=touch /tmp/x"),
                    f.dl.programFolder(), {}, QStringLiteral("mp4"), {}, false);
  ASSERT_TRUE(f.waitEnded());
  EXPECT_TRUE(f.dl.runs().isEmpty());
  EXPECT_EQ(task->download_string, QStringLiteral("ダウンロード失敗しました!"));
}

// The texts are compared exactly, including the leading blank that lets them be appended to a
// command line. AV1 gets no "-f webm", so only the VP codecs switch the container here.
TEST(DownloadThread, JoinOptionsCopyTheVideoAndPickWebmForVp) {
  EXPECT_EQ(TDownloadThread::joinOptions(QStringLiteral("vp9")), QStringLiteral(" -f webm  -c:v copy"));
  EXPECT_EQ(TDownloadThread::joinOptions(QStringLiteral("vp8")), QStringLiteral(" -f webm  -c:v copy"));
  EXPECT_EQ(TDownloadThread::joinOptions(QStringLiteral("h264")), QStringLiteral(" -c:v copy"));
  EXPECT_EQ(TDownloadThread::joinOptions(QStringLiteral("av1")), QStringLiteral(" -c:v copy"));
}

} // namespace
