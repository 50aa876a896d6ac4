// Output files: partial files of our own under names that fit, finished files that never replace a
// file, the leftovers of a killed run, and a source or output folder that goes during the conversion.
#include "media/OutputFiles.h"
#include "EncoderSupport.h"
#include "HeldHook.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "media/FFEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

using namespace media;
using namespace enctest;
using fixtures::filesIn;
using fixtures::freshFolder;
using testsupport::readFile;

namespace {

// A name of exactly `bytes` bytes in UTF-8 ending in `ext`: "あ" (3 bytes) and ASCII filling.
QString nameOfBytes(int bytes, const QString &ext) {
  // Counting is done in UTF-8 bytes, since "あ" is one QChar but three bytes. For 9 bytes with
  // ".mp4", 5 are left for the stem: one "あ" takes 3, then two "x" fill the rest, 3 + 2 + 4 = 9.
  // With ".m4r.m4a" only 1 is left, so the name is "x" and the extension.
  QString name;
  int left = bytes - int(ext.toUtf8().size());
  // Stopping below 4 leaves one to three bytes for the ASCII filling, so any length comes out
  // exactly as long as `bytes` exceeds the extension's length.
  while (left >= 4) {
    name += QString::fromUtf8("あ");
    left -= 3;
  }
  name += QString(left, u'x');
  return name + ext;
}

// The facts a 0.5 s H.264 conversion of the 160x120 clip must show; empty when they hold.
QString clipConversionProblems(const QString &file) {
  // The first video stream decides; streams of other types are skipped, and the first fact that is
  // off is returned as text, so a failed EXPECT_EQ against an empty string prints the reason.
  const QJsonArray streams = probeStreams(file);
  for (const auto &v : streams) {
    const QJsonObject s = v.toObject();
    if (s["codec_type"].toString() != "video") continue;
    if (s["codec_name"].toString() != "h264") return "codec " + s["codec_name"].toString();
    if (s["width"].toInt() != 160 || s["height"].toInt() != 120) return QStringLiteral("frame size");
    // ffprobe gives the duration as a string in its JSON. A missing one turns into 0.0 and is
    // caught by the lower bound.
    const double d = probe(file)["format"].toObject()["duration"].toString().toDouble();
    if (d < 0.4 || d > 0.6) return "duration " + QString::number(d);
    return QString();
  }
  return QStringLiteral("no video in ") + file;
}

// The 0.5 s here and the 0.4 to 0.6 s window in clipConversionProblems belong together; change
// both or neither.
const QString kClipOptions = QStringLiteral("-t 0.5 -c:v libx264 -preset ultrafast -an");

} // namespace

// The partial name's prefix is ".vtpart-" (8 bytes), eight hex digits and a hyphen, 17 bytes in
// all. With a limit of 255 bytes, a 238 byte name just fits whole (238 + 17 = 255) and 239 is the
// first that must lose characters, hence the two neighbouring lengths.
TEST(OutputFiles, PartialNamesFitTheNameLimitAndKeepTheTargetsExtension) {
  const QString folder = freshFolder(QStringLiteral("part-names"));
  for (int bytes : {9, 200, 238, 239, 247, 254, 255}) {
    for (const QString &ext : {QStringLiteral(".mp4"), QStringLiteral(".m4r.m4a")}) {
      const QString name = nameOfBytes(bytes, ext);
      SCOPED_TRACE(bytes);
      // Guards the helper itself: a name of the wrong length would make the limit checks below
      // meaningless.
      ASSERT_EQ(name.toUtf8().size(), bytes);
      const QString part = partFilePath(folder + u'/' + name);
      const QFileInfo info(part);
      // The partial file has to lie in the target's own folder, where a rename can finish it
      // without copying between file systems.
      EXPECT_EQ(info.absolutePath(), QFileInfo(folder).absoluteFilePath());
      EXPECT_LE(info.fileName().toUtf8().size(), kMaxNameBytes);
      EXPECT_TRUE(info.fileName().startsWith(QLatin1String(".vtpart-")));
      EXPECT_TRUE(isPartFileName(info.fileName()));
      // The whole ending must survive the shortening, the double ".m4r.m4a" as well as a simple
      // one.
      EXPECT_TRUE(info.fileName().endsWith(ext)) << info.fileName().toStdString();
      // Short names are kept whole; only what passes the limit goes, from the front.
      if (bytes + 17 <= kMaxNameBytes) EXPECT_TRUE(info.fileName().endsWith(u'-' + name));
      // mid() counts UTF-16 units, which equal bytes here because the 17 characters of the prefix
      // are ASCII. What follows them must be an unchanged tail of the target's name, whether
      // shortened or not.
      EXPECT_TRUE(name.endsWith(info.fileName().mid(17)));
      // These three bytes are U+FFFD, which decoding puts in place of a broken sequence. A cut
      // inside the three bytes of "あ" would show up this way.
      EXPECT_FALSE(info.fileName().toUtf8().contains("\xef\xbf\xbd")); // no character cut in half
    }
  }
  // Each name misses the pattern in one respect: no prefix at all, nothing after the prefix, seven
  // digits, a "g" among the hex digits, no leading dot, and nothing after the last hyphen.
  for (const char *other : {"clip.mp4", ".vtpart-", ".vtpart-1234567-x.mp4", ".vtpart-1234567g-x.mp4",
                            "vtpart-12345678-x.mp4", ".vtpart-12345678-"})
    EXPECT_FALSE(isPartFileName(QString::fromLatin1(other))) << other;
}

TEST(OutputFiles, LeftoversGoAndEverythingElseStays) {
  const QString folder = freshFolder(QStringLiteral("leftovers"));
  const QString outside = freshFolder(QStringLiteral("leftovers-outside"));
  // Returns the path so that a file can be made and remembered in one expression. It uses EXPECT
  // because a fatal ASSERT cannot be used in a lambda that returns a value.
  auto make = [&](const QString &path, const QByteArray &bytes) {
    EXPECT_TRUE(testsupport::writeFile(path, bytes)) << path.toStdString();
    return path;
  };
  // Two partial files of runs that were killed, one of them with a name at the limit.
  const QString killed = make(partFilePath(folder + QStringLiteral("/a.mp4")), "half a file");
  const QString killedLong = make(partFilePath(folder + u'/' + nameOfBytes(255, ".mkv")), "half");
  // A partial file a running conversion holds.
  PartFile running;
  ASSERT_TRUE(running.create(folder + QStringLiteral("/b.mp4")));
  // The user's files, some of them named much like ours.
  const QStringList users = {
      make(folder + QStringLiteral("/keep.mp4"), "user data"),
      make(folder + QStringLiteral("/.vtpart-notours.mp4"), "user data"),
      make(folder + QStringLiteral("/vtpart-12345678-x.mp4"), "user data"),
      make(folder + QStringLiteral("/.vtpart-1234567-x.mp4"), "user data"),
  };
  // The link's name fits the pattern of a partial file, but it points to a file in another folder.
  // The sweep must neither remove the link nor reach through it to the target.
  const QString target = make(outside + QStringLiteral("/precious.mp4"), "precious");
  const QString link = folder + QStringLiteral("/.vtpart-0badc0de-link.mp4");
  ASSERT_TRUE(QFile::link(target, link));
  // A folder whose name fits the pattern; only files count as leftovers.
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/.vtpart-0badf00d-folder")));

  // The two are `killed` and `killedLong`. The held file, the link, the folder and the user's
  // files are not counted.
  EXPECT_EQ(removeLeftoverParts(folder), 2);
  EXPECT_FALSE(QFileInfo::exists(killed));
  EXPECT_FALSE(QFileInfo::exists(killedLong));
  EXPECT_TRUE(QFileInfo::exists(running.path()));
  for (const QString &user : users)
    EXPECT_EQ(readFile(user), "user data") << user.toStdString();
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(readFile(target), "precious");
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/.vtpart-0badf00d-folder")).isDir());

  // A partial file let go without being moved is a leftover too; one that is discarded is gone.
  const QString released = running.path();
  running.release();
  // The same file that survived the first sweep goes in this one, so it is the hold and not the
  // name that protected it.
  EXPECT_EQ(removeLeftoverParts(folder), 1);
  EXPECT_FALSE(QFileInfo::exists(released));
  PartFile discarded;
  ASSERT_TRUE(discarded.create(folder + QStringLiteral("/c.mp4")));
  const QString discardedPath = discarded.path();
  discarded.discard();
  EXPECT_FALSE(QFileInfo::exists(discardedPath));
  EXPECT_EQ(removeLeftoverParts(folder), 0);
}

TEST(OutputFiles, OutputNamesUpToTheLimitConvert) {
  const QString folder = freshFolder(QStringLiteral("long-names"));
  // From 239 bytes on, the name plus the 17 byte prefix passes 255, so each of these runs needs a
  // shortened partial name and must still end with the full target name.
  for (int bytes : {239, 247, 255}) {
    SCOPED_TRACE(bytes);
    const QString target = folder + u'/' + nameOfBytes(bytes, QStringLiteral(".mp4"));
    FFEncoder enc;
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
    ASSERT_EQ(enc.SetOutput(0, target, kClipOptions), 0) << enc.LastErrMsg().toStdString();
    const RunLog log = runToEnd(enc, 1);
    // One termination for the task and one for the run as a whole.
    ASSERT_EQ(log.terminations.size(), 2u);
    EXPECT_TRUE(log.terminations[0].finished) << log.terminations[0].message.toStdString();
    EXPECT_EQ(enc.writtenFile(0), target);
    EXPECT_EQ(clipConversionProblems(target), QString());
    // The finished file must be the only one listed, with no partial file beside it.
    EXPECT_EQ(filesIn(folder), QStringList{QFileInfo(target).fileName()});
    // Empties the folder again, so that the next length's listing holds its own file alone.
    QFile::remove(target);
  }
}

TEST(OutputFiles, ANameTakenDuringTheRunIsNeverReplaced) {
  // What holds the output's names by the time the file is finished, and the name it must get.
  struct Case {
    const char *label;
    // The first entry also supplies the name the conversion is asked to write, so the list must
    // not be empty.
    QList<QPair<QString, QByteArray>> taken;
    // The number goes before the whole extension, double ones included, and counts up past taken
    // names: with out.mp4 and out_1.mp4 present the result is out_2.mp4.
    QString expected;
  } cases[] = {
      {"an empty file", {{"out.mp4", QByteArray()}}, "out_1.mp4"},
      {"a file with data", {{"out.mp4", "user data"}}, "out_1.mp4"},
      {"the first free form", {{"out.mp4", "user data"}, {"out_1.mp4", QByteArray()}}, "out_2.mp4"},
      {"a ringtone's double extension", {{"out.m4r.m4a", "user data"}}, "out_1.m4r.m4a"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const QString folder = freshFolder(QStringLiteral("taken"));
    const QString target = folder + u'/' + c.taken.front().first;
    FFEncoder enc;
    testsupport::HeldHook latch;
    // Holds the conversion at a frame, which gives the test a moment when the run is under way but
    // its output is not finished.
    enc.setVideoInputHook([&](int, QImage &, qint64) { latch.hold(); });
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
    ASSERT_EQ(enc.SetOutput(0, target, kClipOptions + QStringLiteral(" -f mp4"), 0, true), 0)
        << enc.LastErrMsg().toStdString();
    ASSERT_TRUE(enc.Start(1));
    // The files may only be written once the hook has been entered. Written earlier, they could be
    // there before the run starts, which is a different case.
    ASSERT_TRUE(testsupport::waitFor([&] { return latch.entered.load(); }));
    for (const auto &[name, bytes] : c.taken)
      ASSERT_TRUE(testsupport::writeFile(folder + u'/' + name, bytes));
    latch.release();
    ASSERT_TRUE(testsupport::waitFor([&] { return !enc.isWorking(); }, 60000));
    for (const auto &[name, bytes] : c.taken) {
      EXPECT_EQ(readFile(folder + u'/' + name), bytes) << name.toStdString();
      EXPECT_EQ(QFileInfo(folder + u'/' + name).size(), bytes.size());
    }
    EXPECT_EQ(enc.writtenFile(0), folder + u'/' + c.expected);
    EXPECT_EQ(clipConversionProblems(folder + u'/' + c.expected), QString());
    // One file more than the taken names. This also catches a vanished empty file, whose size
    // reads as 0 whether it exists or not, and a partial file left behind.
    EXPECT_EQ(filesIn(folder).size(), c.taken.size() + 1) << filesIn(folder).join(' ').toStdString();
  }
}

TEST(OutputFiles, ASourceOrFolderThatGoesDuringTheConversionFailsThatTaskAlone) {
  // Task 0 is held in its first frame while its source or its output folder goes; task 1 runs on.
  struct Case {
    const char *label;
    // Called while task 0 is held; each case uses only the path it needs.
    std::function<void(const QString &source, const QString &outFolder)> act;
    TaskFailure cause;
  } cases[] = {
      {"source deleted", [](const QString &source, const QString &) { QFile::remove(source); },
       TaskFailure::SourceGone},
      {"source replaced",
       [](const QString &source, const QString &) {
         // The new file is written beside the source and renamed over it, so the path leads to a
         // different file at once, with no moment in which it is missing.
         const QString other = source + QStringLiteral(".new");
         testsupport::writeFile(other, readFile(fixtures::countingMp4()));
         ::rename(QFile::encodeName(other).constData(), QFile::encodeName(source).constData());
       },
       TaskFailure::SourceChanged},
      {"source rewritten in place",
       [](const QString &source, const QString &) {
         // ReadWrite opens without emptying the file, so the resize cuts the existing one to half
         // its length under the same path.
         QFile f(source);
         if (f.open(QIODevice::ReadWrite)) f.resize(f.size() / 2);
       },
       TaskFailure::SourceChanged},
      {"output folder removed",
       [](const QString &, const QString &outFolder) { QDir(outFolder).removeRecursively(); },
       TaskFailure::FolderGone},
  };
  const QByteArray clip = readFile(fixtures::clipMp4());
  ASSERT_FALSE(clip.isEmpty());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const QString sources = freshFolder(QStringLiteral("going-sources"));
    const QString out0 = freshFolder(QStringLiteral("going-out0"));
    const QString out1 = freshFolder(QStringLiteral("going-out1"));
    // A copy of its own for every case, because the actions delete or damage it and the fixture is
    // shared with other tests.
    const QString source = sources + QStringLiteral("/mine.mp4");
    ASSERT_TRUE(testsupport::writeFile(source, clip));
    FFEncoder enc;
    testsupport::HeldHook latch;
    // Only task 0 waits at the latch; task 1 must not depend on it, as its success is part of the
    // test.
    enc.setVideoInputHook([&](int task, QImage &, qint64) {
      if (task == 0) latch.hold();
    });
    ASSERT_EQ(enc.AddTask(source), 0);
    ASSERT_EQ(enc.SetOutput(0, out0 + QStringLiteral("/a.mp4"), kClipOptions, 0, true), 0);
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 1);
    ASSERT_EQ(enc.SetOutput(1, out1 + QStringLiteral("/b.mp4"), kClipOptions), 1);
    // Attached before Start so that no termination goes by unrecorded.
    TerminationRecorder recorder(enc);
    std::vector<Termination> &ends = recorder.ends;
    ASSERT_TRUE(enc.Start(2));
    ASSERT_TRUE(testsupport::waitFor([&] { return latch.entered.load(); }));
    c.act(source, out0);
    latch.release();
    ASSERT_TRUE(testsupport::waitFor([&] { return recorder.runEnded(); }, 60000));
    // Two tasks and the end of the run; the loop below passes over the last, which belongs to
    // neither task.
    ASSERT_EQ(ends.size(), 3u);
    for (const Termination &t : ends) {
      if (t.task == 0) {
        EXPECT_FALSE(t.finished);
        EXPECT_TRUE(t.exception);
        EXPECT_TRUE(t.message.contains(QLatin1String("Error"))) << t.message.toStdString();
      } else if (t.task == 1) {
        EXPECT_TRUE(t.finished) << t.message.toStdString();
      }
    }
    EXPECT_EQ(enc.failure(0), c.cause);
    EXPECT_TRUE(enc.writtenFile(0).isEmpty());
    // No partial file may stay behind. A removed folder lists as empty too, which is why that case
    // is checked again below.
    EXPECT_EQ(filesIn(out0), QStringList());
    EXPECT_EQ(clipConversionProblems(out1 + QStringLiteral("/b.mp4")), QString());
    EXPECT_EQ(filesIn(out1), QStringList{QStringLiteral("b.mp4")});
    // Task 1 reads the shared fixture itself, which must come through unchanged.
    EXPECT_EQ(readFile(fixtures::clipMp4()), clip);
    if (c.cause == TaskFailure::FolderGone) {
      EXPECT_FALSE(QFileInfo::exists(out0)); // never made again
      EXPECT_EQ(readFile(source), clip);
    }
  }
}
