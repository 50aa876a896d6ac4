// The downloaded-files browser's rules without its window: which folder entries are looked at, which
// files become rows and what a row holds, the failure message, the row areas, the scroll extents,
// the hover fade, the in-use rule and the page addresses of Download.ini.
#include "core/DownloadedFiles.h"

#include "FfmpegTool.h"
#include "ProbeFixtures.h"
#include "TestSupport.h"
#include "media/FFDecoder.h"
#include "model/TaskList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace DownloadedFiles;
namespace fx = probefixtures;

namespace {

// A fresh folder holding copies of fixture files (name -> source) and sub-folders.
struct Folder {
  // Removes itself with its contents when the test ends, so cases may leave links, folders and odd
  // names behind.
  QTemporaryDir dir;
  // Ends with a slash, so names can be appended directly; the paths expected from scanEntries are
  // built the same way.
  QString path() const { return dir.path() + u'/'; }
  // QFile::copy does not replace an existing file, so a name should be new in its folder.
  QString put(const QString &name, const QString &source) {
    const QString target = path() + name;
    QFile::copy(source, target);
    return target;
  }
};

// Two seconds at 320x180 with one sound track; the probe test reads these figures back from the
// row.
QString goodClip() {
  return testsupport::makeOnce(fx::dir(), "browser-good.mp4",
                               {"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=2", "-f", "lavfi", "-i",
                                "sine=frequency=440:duration=2", "-c:v", "mpeg4", "-c:a", "aac",
                                "-shortest"});
}

} // namespace

// An empty or blank entry falls back to Download_Video below the data folder. A folder that was
// entered is used as it is, with one slash at the end whether or not it was typed with one.
TEST(DownloadedFilesFolder, DownloadFolderFollowsTheDialogElseTheDataFolder) {
  EXPECT_EQ(downloadFolder("", "/home/u/Documents/V/"), "/home/u/Documents/V/Download_Video/");
  EXPECT_EQ(downloadFolder("  ", "/d/"), "/d/Download_Video/");
  EXPECT_EQ(downloadFolder("/media/dl", "/d/"), "/media/dl/");
  EXPECT_EQ(downloadFolder("/media/dl/", "/d/"), "/media/dl/");
}

// The scan sorts out by name and kind without opening a file, so notes.txt still gets through here
// and is turned down later by the probe.
TEST(DownloadedFilesFolder, HiddenIniAndFoldersAreNeverLookedAt) {
  Folder f;
  const QString clip = f.put("clip.mp4", goodClip());
  f.put("notes.txt", fx::textFile());
  testsupport::writeFile(f.path() + "Download.ini", "[Download]\nclip.mp4=https://example.org/v\n");
  // The ending is .bak and the letters are capitals: the rule looks for ".ini" anywhere in the
  // name, regardless of case.
  testsupport::writeFile(f.path() + "a.INI.bak", "x");
  testsupport::writeFile(f.path() + ".partial", "x");
  // A folder named like a video, and a link to a folder: neither is a file to probe.
  ASSERT_TRUE(QDir(f.path()).mkdir("trap.mp4"));
  ASSERT_TRUE(QFile::link(f.path() + "trap.mp4", f.path() + "link.mkv"));
  // The list is compared in order, so the entries have to come back sorted by name, with their
  // full paths.
  EXPECT_EQ(scanEntries(f.path()), (QStringList{clip, f.path() + "notes.txt"}));
  EXPECT_TRUE(scanEntries(f.path() + "missing/").isEmpty());
}

TEST(DownloadedFilesProbe, AGoodClipBecomesARowWithItsFacts) {
  media::FFDecoder decoder;
  const RowOutcome o = probeRow(decoder, goodClip());
  ASSERT_TRUE(o.ok) << o.reason.toStdString();
  const TDVDItem &r = *o.row;
  EXPECT_EQ(r.S_file, goodClip());
  EXPECT_EQ(r.S_EXT, "MP4");
  EXPECT_EQ(r.length, "00:00:02");
  // Microseconds: two seconds give about 2000000, with a tenth of a second allowed.
  EXPECT_NEAR(double(r.FDuration), 2e6, 1e5);
  EXPECT_EQ(r.S_WIDTH, 320);
  EXPECT_EQ(r.S_HEIGHT, 180);
  EXPECT_EQ(r.ico.size(), QSize(ThumbWidth, ThumbHeight));
  // The picture fills the width; black bars above and below keep its proportions.
  EXPECT_EQ(qGray(r.ico.pixel(53, 2)), 0);
  // Three spots across the middle are added up, so a single dark patch of the test picture does
  // not look like a missing image.
  EXPECT_GT(qGray(r.ico.pixel(53, 40)) + qGray(r.ico.pixel(20, 40)) + qGray(r.ico.pixel(90, 40)), 0);
  EXPECT_EQ(r.Audio_list, QStringList{"ランゲージ 1,1"});
  // The clip has no subtitles, yet the first and last entries are there; tracks found in a file go
  // between them, as the next test shows.
  EXPECT_EQ(r.Subtitle_list, (QStringList{"Disabled", "サブタイトルの追加"}));
  EXPECT_EQ(r.s_VideoEncoder, "mpeg4");
  EXPECT_EQ(r.s_AudioEncoder, "aac");
  EXPECT_GT(r.s_Video_Bitrate, 0);
  EXPECT_TRUE(r.check);
  // probeRow closes the decoder when it is done, so the caller can pass the same one on to the
  // next file.
  EXPECT_FALSE(decoder.isOpen());
}

// The numbers run on across the kinds of stream: after sound tracks 1 and 2 the subtitle is number
// 3 and does not start again at 1.
TEST(DownloadedFilesProbe, TrackListsNameEveryStream) {
  media::FFDecoder decoder;
  const RowOutcome o = probeRow(decoder, fx::multiTrackMkv());
  ASSERT_TRUE(o.ok) << o.reason.toStdString();
  EXPECT_EQ(o.row->Audio_list, (QStringList{"ランゲージ 1,1", "ランゲージ 2,2"}));
  EXPECT_EQ(o.row->Subtitle_list, (QStringList{"Disabled", "サブタイトル 3,3", "サブタイトルの追加"}));
}

TEST(DownloadedFilesProbe, FilesThatAreNoVideoGiveNoRow) {
  Folder f;
  // A playlist and a concat list pointing at the good clip, and an image pattern whose numbered
  // neighbour exists: each would read another file.
  const QString clip = f.put("real.mp4", goodClip());
  // The content makes this a playlist in spite of its .mp4 name; opened as one, it would show the
  // good clip next to it.
  testsupport::writeFile(f.path() + "list.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nreal.mp4\n"
                                                "#EXT-X-ENDLIST\n");
  testsupport::writeFile(f.path() + "joined.mkv", "ffconcat version 1.0\nfile 'real.mp4'\n");
  ASSERT_TRUE(testsupport::ffmpeg(
      {"-f", "lavfi", "-i", "testsrc2=s=64x48:d=0.04", "-frames:v", "1", f.path() + "shot1.jpg"}));
  // The name contains a literal "%d", which FFmpeg's image reader takes as a number pattern, so it
  // could open shot1.jpg instead of this file.
  QFile::copy(f.path() + "shot1.jpg", f.path() + "shot%d.jpg");
  const struct {
    const char *name;
    QString file;
  } cases[] = {
      {"text file", fx::textFile()},
      {"a real clip named .txt", f.put("clip.TXT", goodClip())},
      {"truncated", fx::truncatedMp4()},
      {"one still frame", fx::stillMp4()},
      {"sound only", fx::audioMp3()},
      {"sound with a cover picture", fx::coverArtMp3()},
      {"playlist", f.path() + "list.mp4"},
      {"concat list", f.path() + "joined.mkv"},
      {"image pattern", f.path() + "shot%d.jpg"},
      {"missing", f.path() + "gone.mp4"},
  };
  // Shared by the cases on purpose: a file that fails halfway must not leave anything open that
  // disturbs the next one.
  media::FFDecoder decoder;
  for (const auto &c : cases) {
    const RowOutcome o = probeRow(decoder, c.file);
    // A refusal has three sides that must agree: ok is false, there is no row, and a reason is
    // given for the message.
    EXPECT_FALSE(o.ok) << c.name;
    EXPECT_FALSE(o.row) << c.name;
    EXPECT_FALSE(o.reason.isEmpty()) << c.name;
  }
  // The same decoder still reads a good file afterwards.
  EXPECT_TRUE(probeRow(decoder, clip).ok);
}

// One file gets a heading without brackets, several get their count in brackets. With eleven names
// the count still says 11, while the list stops after f9 and ends in dots.
TEST(DownloadedFilesMessage, FailuresListNineNamesThenDots) {
  EXPECT_EQ(failureMessage({"a.mp4"}), "認識ファイル: 1\r\ra.mp4\r");
  EXPECT_EQ(failureMessage({"a.mp4", "b.txt"}), "認識ファイル (2):\r\ra.mp4\rb.txt\r");
  QStringList eleven;
  for (int i = 1; i <= 11; ++i)
    eleven << QStringLiteral("f%1").arg(i);
  EXPECT_EQ(failureMessage(eleven), "認識ファイル (11):\r\rf1\rf2\rf3\rf4\rf5\rf6\rf7\rf8\rf9\r......");
}

// The cases stand on the first and last pixel of an area and just outside it, so a shift by one
// shows. With the row's top at 5, Convert covers 31 to 65, which is 26 to 60 below the top; in the
// scrolled row y 190 is 30 below and hits, 185 is 25 below and misses.
TEST(DownloadedFilesGeometry, AreasOfARow) {
  const struct {
    int x, y, row, scroll;
    Area area;
  } cases[] = {
      // Row 0 at scroll 0 has its top at 5.
      {8, 6, 0, 0, Area::Thumbnail},
      {112, 84, 0, 0, Area::Thumbnail},
      {7, 40, 0, 0, Area::None},
      {113, 40, 0, 0, Area::None},
      {8, 85, 0, 0, Area::None},
      {853, 11, 0, 0, Area::Delete},
      {868, 26, 0, 0, Area::Delete},
      {852, 11, 0, 0, Area::None},
      {869, 11, 0, 0, Area::None},
      {853, 10, 0, 0, Area::None},
      {796, 31, 0, 0, Area::OpenFolder},
      {830, 65, 0, 0, Area::OpenFolder},
      {795, 40, 0, 0, Area::None},
      {796, 30, 0, 0, Area::None},
      {796, 66, 0, 0, Area::None},
      {752, 31, 0, 0, Area::Convert},
      {786, 65, 0, 0, Area::Convert},
      {751, 40, 0, 0, Area::None},
      {787, 40, 0, 0, Area::None},
      // Row 3 scrolled by 100: its top is 3 * 85 - 100 + 5 = 160.
      {760, 190, 3, 100, Area::Convert},
      {760, 185, 3, 100, Area::None},
      {50, 161, 3, 100, Area::Thumbnail},
  };
  for (const auto &c : cases)
    EXPECT_EQ(areaAt(c.x, c.y, c.row, c.scroll), c.area) << c.x << "," << c.y << " row " << c.row;
  // Rows are 85 high and begin 5 below the edge: row 0 covers 5 to 89 and row 1 starts at 90.
  // Scrolled by 170, y 0 gives (170 - 5) / 85, rounded down to row 1.
  EXPECT_EQ(rowAt(5, 0), 0);
  EXPECT_EQ(rowAt(89, 0), 0);
  EXPECT_EQ(rowAt(90, 0), 1);
  // The strip above the first row belongs to no row and gives -1, not row 0.
  EXPECT_EQ(rowAt(4, 0), -1);
  EXPECT_EQ(rowAt(0, 170), 1);
  EXPECT_EQ(rowTop(3, 100), 160);
}

// The height is rows * 85 + 5 but not less than the visible height: seven rows give 600, while six
// need 515 and still fit.
TEST(DownloadedFilesGeometry, SevenRowsScrollSixDoNot) {
  EXPECT_EQ(maxHeight(0), ShowHeight);
  EXPECT_EQ(maxHeight(6), ShowHeight);
  EXPECT_EQ(maxHeight(7), 600);
  EXPECT_EQ(maxHeight(20), 20 * 85 + 5);
}

// Steps are 20 wide between 80 at rest and 255 in full. A step that would pass a limit is cut to
// it and ends the fade: 236 + 20 gives 255, 99 - 20 gives 80. Going down, 100 - 20 lands exactly
// on 80 and is still reported as running.
TEST(DownloadedFilesGeometry, HoverFadeStepsBetweenRestAndFull) {
  EXPECT_EQ(fadeStep(80, true).alpha, 100);
  EXPECT_TRUE(fadeStep(80, true).running);
  EXPECT_EQ(fadeStep(236, true).alpha, 255);
  EXPECT_FALSE(fadeStep(236, true).running);
  EXPECT_EQ(fadeStep(235, true).alpha, 255);
  EXPECT_EQ(fadeStep(255, false).alpha, 235);
  EXPECT_EQ(fadeStep(99, false).alpha, 80);
  EXPECT_FALSE(fadeStep(99, false).running);
  EXPECT_EQ(fadeStep(100, false).alpha, 80);
  EXPECT_TRUE(fadeStep(100, false).running);
}

// A file counts as in use for one of three reasons: it is the source of a listed task during a
// conversion, a download is working on it, or it is being played.
TEST(DownloadedFilesInUse, RunningSourcesDownloadsAndThePlayedFileAreKept) {
  TaskList tasks;
  auto plain = std::make_shared<TDVDItem>();
  plain->S_file = "/dl/listed.mp4";
  auto writing = std::make_shared<TDVDItem>();
  writing->S_file = "/dl/writing.mp4";
  writing->isDown = writing->isDownloadWork = true;
  // The group's own S_file is a label and not a path, so the files to keep have to be found
  // through its members.
  auto group = std::make_shared<TDVDItem>();
  group->Merge = true;
  group->S_file = "Merge 1";
  auto member = std::make_shared<TDVDItem>();
  member->S_file = "/dl/member.mp4";
  group->MergeItem.push_back(member);
  // A download fetched apart: its audio part being written, and one whose parts are being joined.
  auto audioStage = std::make_shared<TDVDItem>();
  // The row names the audio part at this stage. The video part beside it must be kept as well,
  // though the bare "/dl/split" is not in use.
  audioStage->S_file = "/dl/splitTemp_A.dat";
  audioStage->isDown = audioStage->isDownloadWork = true;
  auto joining = std::make_shared<TDVDItem>();
  joining->S_file = "/dl/joined.mp4";
  joining->isDown = joining->isDownloadWork = true;
  // Without isDownloadWork nothing is writing any more, so the file of a failed download and its
  // parts may be removed.
  auto failed = std::make_shared<TDVDItem>();
  failed->S_file = "/dl/failed.mp4";
  failed->isDown = true;
  tasks.append(plain);
  tasks.append(writing);
  tasks.append(group);
  tasks.append(audioStage);
  tasks.append(joining);
  tasks.append(failed);
  // The last case spells a listed path with "..", so paths have to be brought to one form before
  // they are compared. A file outside the list stays free during a conversion.
  const struct {
    const char *file;
    bool converting;
    const char *playing;
    bool inUse;
  } cases[] = {
      {"/dl/listed.mp4", false, "", false},
      {"/dl/listed.mp4", true, "", true},
      {"/dl/member.mp4", true, "", true},
      {"/dl/member.mp4", false, "", false},
      {"/dl/writing.mp4", false, "", true},
      {"/dl/splitTemp_A.dat", false, "", true},
      {"/dl/splitTemp_V.dat", false, "", true},
      {"/dl/split", false, "", false},
      {"/dl/joined.mp4", false, "", true},
      {"/dl/joined.mp4Temp_V.dat", false, "", true},
      {"/dl/joined.mp4Temp_A.dat", false, "", true},
      {"/dl/failed.mp4", false, "", false},
      {"/dl/failed.mp4Temp_V.dat", false, "", false},
      {"/dl/other.mp4", true, "", false},
      {"/dl/other.mp4", false, "/dl/other.mp4", true},
      {"/dl/../dl/listed.mp4", true, "", true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(fileInUse(c.file, tasks, c.converting, c.playing), c.inUse)
        << c.file << " converting " << c.converting << " playing " << c.playing;
}
