// Encoder: clear failures for bad inputs, outputs and options; stopping; never a file that looks complete.
#include "EncoderSupport.h"
#include "MediaFixtures.h"
#include "media/FFEncoder.h"
#include "media/FFLogger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace media;
using namespace enctest;

namespace {

QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using fixtures::filesIn;
using fixtures::freshFolder;

} // namespace

TEST(FFEncoderFailures, BadInputsAreRefusedWhenAdded) {
  const QByteArray clip = readAll(fixtures::clipMp4());
  ASSERT_FALSE(clip.isEmpty());
  QByteArray noise(30000, '\0');
  for (int i = 0; i < noise.size(); ++i)
    noise[i] = char((i * 7919 + 17) % 253);
  const QString cases[] = {
      fixtures::dir() + QStringLiteral("/no-such-file.mp4"),
      fixtures::writeFile(QStringLiteral("enc-empty.mp4"), QByteArray()),
      fixtures::writeFile(QStringLiteral("enc-noise.avi"), noise),
      fixtures::writeFile(QStringLiteral("enc-truncated.mp4"), clip.left(clip.size() / 2)),
      fixtures::writeFile(QStringLiteral("enc-list.ffconcat"), "ffconcat version 1.0\nfile clip.mp4\n"),
  };
  for (const QString &path : cases) {
    SCOPED_TRACE(path.toStdString());
    FFEncoder enc;
    EXPECT_EQ(enc.AddTask(path), -1);
    EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error"))) << enc.LastErrMsg().toStdString();
    EXPECT_EQ(enc.TasksCount(), 0);
  }
  FFEncoder enc;
  EXPECT_EQ(enc.AddTask(fixtures::clipMp4(), QStringLiteral("-f nosuchdemuxer")), -1);
  EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error")));
  EXPECT_EQ(enc.AddTask(fixtures::clipMp4(), QStringLiteral("-frobnicate 1")), -1);
  EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("frobnicate")));
}

TEST(FFEncoderFailures, DamagedDataFailsTheRunAndLeavesNoOutput) {
  // Headers intact, the data cut off: the file opens, the run must fail.
  const QString whole = fixtures::multiTrackMkv();
  const QByteArray bytes = readAll(whole);
  ASSERT_FALSE(bytes.isEmpty());
  const QString cut = fixtures::writeFile(QStringLiteral("enc-cut.mkv"), bytes.left(bytes.size() * 2 / 5));
  const QString folder = freshFolder(QStringLiteral("out-damaged"));
  FFEncoder enc;
  FFLogger logger;
  QStringList lines;
  QObject::connect(&logger, &FFLogger::log, [&](int, const QString &line) { lines << line; });
  const int task = enc.AddTask(cut);
  ASSERT_GE(task, 0) << enc.LastErrMsg().toStdString();
  ASSERT_GE(enc.SetOutput(task, folder + QStringLiteral("/cut.mp4"), QStringLiteral("-c:v libx264 -c:a aac")),
            0)
      << enc.LastErrMsg().toStdString();
  const RunLog log = runToEnd(enc, 1);
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_FALSE(log.terminations[0].finished);
  EXPECT_TRUE(log.terminations[0].exception);
  EXPECT_TRUE(log.terminations[0].message.contains(QLatin1String("Error")))
      << log.terminations[0].message.toStdString();
  EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(' ').toStdString();
  QCoreApplication::processEvents();
  EXPECT_TRUE(lines.join('\n').contains(QLatin1String("Error")));
}

TEST(FFEncoderFailures, OutputsThatCannotBeWrittenAreRefused) {
  const QString clip = fixtures::clipMp4();
  const QString folder = freshFolder(QStringLiteral("out-refused"));
  const QString cases[] = {
      folder + QStringLiteral("/missing-folder/out.mp4"),
      clip + QStringLiteral("/out.mp4"), // a file where a folder should be
      folder,                            // a folder as the file
      folder + QStringLiteral("/out.unknownextension"),
      QString(),
  };
  for (const QString &out : cases) {
    SCOPED_TRACE(out.toStdString());
    FFEncoder enc;
    ASSERT_EQ(enc.AddTask(clip), 0);
    EXPECT_EQ(enc.SetOutput(0, out, QStringLiteral("-c:v libx264")), -1);
    EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error"))) << enc.LastErrMsg().toStdString();
  }
  if (geteuid() != 0) {
    const QString locked = freshFolder(QStringLiteral("out-locked"));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    FFEncoder enc;
    ASSERT_EQ(enc.AddTask(clip), 0);
    EXPECT_EQ(enc.SetOutput(0, locked + QStringLiteral("/out.mp4"), QString()), -1);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }

  // A folder that disappears before the run: the task fails at its start.
  const QString gone = freshFolder(QStringLiteral("out-gone"));
  FFEncoder enc;
  ASSERT_EQ(enc.AddTask(clip), 0);
  ASSERT_EQ(enc.SetOutput(0, gone + QStringLiteral("/out.mp4"), QStringLiteral("-c:v libx264")), 0);
  ASSERT_TRUE(QDir(gone).removeRecursively());
  const RunLog log = runToEnd(enc, 1);
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_TRUE(log.terminations[0].exception);
  EXPECT_TRUE(log.terminations[0].message.contains(QLatin1String("Error")));
  EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST(FFEncoderFailures, BadOptionTextsAreRefusedWithAnErrorText) {
  struct Case {
    const char *options;
    const char *mention;
  } cases[] = {
      {"-frobnicate 3", "frobnicate"},
      {"-b:v lots", "b:v"},
      {"-s 0x0", "Invalid frame size"},
      {"-aspect 0", "Invalid aspect ratio"},
      {"-c:v nosuchencoder", "Unknown encoder"},
      {"-c:v aac", "Invalid encoder type"},
      {"-map 0:9", "matches no streams"},
      {"-map \"[nolabel]\"", "nolabel"},
      {"-map 3:0", "Invalid input file index"},
      {"-c:v copy -vf hflip", "Filtering and streamcopy"},
      {"-filter_complex \"[0:v]nosuchfilter[v]\" -map \"[v]\"", "Error initializing complex filters"},
      {"-vn -an", "does not contain any stream"},
      {"-c:a libx264 -map 0:1", "Invalid encoder type"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    FFEncoder enc;
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
    EXPECT_EQ(enc.SetOutput(0, fixtures::dir() + QStringLiteral("/never.mp4"), QString::fromUtf8(c.options)),
              -1);
    EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("Error"))) << enc.LastErrMsg().toStdString();
    EXPECT_TRUE(enc.LastErrMsg().contains(QString::fromUtf8(c.mention))) << enc.LastErrMsg().toStdString();
    EXPECT_FALSE(QFile::exists(fixtures::dir() + QStringLiteral("/never.mp4")));
  }
  // A filter unknown to the library is found when the run builds its graph.
  const QString folder = freshFolder(QStringLiteral("out-badfilter"));
  FFEncoder enc;
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
  ASSERT_EQ(enc.SetOutput(0, folder + QStringLiteral("/f.mp4"), QStringLiteral("-vf nosuchfilter")), 0);
  const RunLog log = runToEnd(enc, 1);
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_TRUE(log.terminations[0].exception);
  EXPECT_TRUE(log.terminations[0].message.contains(QLatin1String("Error initializing filters")));
  EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST(FFEncoderFailures, AnEncoderThatCannotOpenFailsWithErrorInTheLog) {
  // As the hardware probe relies on: a missing hardware encoder shows "Error" in the log lines.
  const QString folder = freshFolder(QStringLiteral("out-probe"));
  FFLogger logger;
  logger.setLogLevel(FFLogger::Error);
  QStringList lines;
  QObject::connect(&logger, &FFLogger::log, [&](int, const QString &line) { lines << line; });
  FFEncoder enc;
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
  ASSERT_EQ(enc.SetOutput(0, folder + QStringLiteral("/temp.mp4"),
                          QStringLiteral("-c:v h264_nvenc -b:v 500k -t 0.1")),
            0)
      << enc.LastErrMsg().toStdString();
  const RunLog log = runToEnd(enc, 1);
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_TRUE(log.terminations[0].exception);
  QCoreApplication::processEvents();
  EXPECT_TRUE(lines.join('\n').contains(QLatin1String("Error")));
  EXPECT_TRUE(filesIn(folder).isEmpty());
}

TEST(FFEncoderFailures, ExistingFilesAreKeptUnlessAsked) {
  const QString folder = freshFolder(QStringLiteral("out-existing"));
  const QString full = folder + QStringLiteral("/full.mp3");
  const QString empty = folder + QStringLiteral("/empty.mp3");
  ASSERT_FALSE(fixtures::writeFile(QStringLiteral("out-existing/full.mp3"), "keep me").isEmpty());
  ASSERT_FALSE(fixtures::writeFile(QStringLiteral("out-existing/empty.mp3"), QByteArray()).isEmpty());
  const QString options = QStringLiteral("-vn -c:a libmp3lame -t 0.5");
  {
    FFEncoder enc;
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
    EXPECT_EQ(enc.SetOutput(0, full, options), -1);
    EXPECT_TRUE(enc.LastErrMsg().contains(QLatin1String("already exists")));
    // An empty file is kept too: the output takes the next free name. A full one is replaced when
    // asked.
    ASSERT_EQ(enc.SetOutput(0, empty, options), 0);
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 1);
    ASSERT_EQ(enc.SetOutput(1, full, options, 0, false, true), 1);
    const RunLog log = runToEnd(enc, 2);
    ASSERT_EQ(log.terminations.size(), 3u);
    EXPECT_TRUE(log.terminations[0].finished);
    EXPECT_TRUE(log.terminations[1].finished);
    EXPECT_EQ(enc.writtenFile(0), folder + QStringLiteral("/empty_1.mp3"));
    EXPECT_EQ(enc.writtenFile(1), full);
  }
  EXPECT_EQ(QFileInfo(empty).size(), 0);
  EXPECT_EQ(probeStreams(folder + QStringLiteral("/empty_1.mp3")).size(), 1);
  EXPECT_NE(readAll(full), QByteArray("keep me"));
  EXPECT_EQ(probeStreams(full).size(), 1);

  // A file that appears while the task runs is not overwritten either.
  const QString late = folder + QStringLiteral("/late.mp3");
  FFEncoder enc;
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0);
  ASSERT_EQ(enc.SetOutput(0, late, options), 0);
  ASSERT_FALSE(fixtures::writeFile(QStringLiteral("out-existing/late.mp3"), "mine").isEmpty());
  const RunLog log = runToEnd(enc, 1);
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_TRUE(log.terminations[0].finished);
  EXPECT_EQ(readAll(late), QByteArray("mine"));
  EXPECT_EQ(enc.writtenFile(0), folder + QStringLiteral("/late_1.mp3"));
  EXPECT_EQ(probeStreams(enc.writtenFile(0)).size(), 1);
  EXPECT_EQ(filesIn(folder).size(), 5);
}

TEST(FFEncoderFailures, StoppingEndsEveryTaskWithoutAFinishedFile) {
  const QString folder = freshFolder(QStringLiteral("out-stopped"));
  FFEncoder enc;
  // A slow hook keeps the tasks running until the stop.
  enc.setVideoInputHook([](int, QImage &, qint64) { QThread::msleep(15); });
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), i);
    ASSERT_EQ(
        enc.SetOutput(i, folder + QStringLiteral("/s%1.mp4").arg(i), QStringLiteral("-c:v libx264"), 0, true),
        i);
  }
  QTimer::singleShot(300, &enc, [&] {
    enc.Stop();
    EXPECT_FALSE(enc.isWorking());
  });
  const RunLog log = runToEnd(enc, 2);
  ASSERT_FALSE(log.timedOut);
  ASSERT_EQ(log.terminations.size(), 4u);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(log.terminations[i].finished);
    EXPECT_FALSE(log.terminations[i].exception);
    seen.push_back(log.terminations[i].task);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(log.terminations[3].task, -1);
  EXPECT_TRUE(filesIn(folder).isEmpty()) << filesIn(folder).join(' ').toStdString();
}

TEST(FFEncoderFailures, ShortTracksAreNotTakenForTruncation) {
  // 2 s of video with 0.5 s of sound: whole, not damaged.
  const QString source = fixtures::dir() + QStringLiteral("/short-sound.mp4");
  if (!QFile::exists(source)) {
    ASSERT_TRUE(
        fixtures::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f", "lavfi",
                          "-i", "sine=duration=0.5", "-c:v", "libx264", "-c:a", "aac", source}));
  }
  const QString folder = freshFolder(QStringLiteral("out-short"));
  FFEncoder enc;
  ASSERT_EQ(enc.AddTask(source), 0);
  ASSERT_EQ(enc.SetOutput(0, folder + QStringLiteral("/sound.m4a"), QStringLiteral("-vn -c:a aac")), 0);
  ASSERT_EQ(enc.AddTask(source), 1);
  ASSERT_EQ(enc.SetOutput(1, folder + QStringLiteral("/both.mkv"), QStringLiteral("-c:v libx264 -c:a ac3")),
            1);
  const RunLog log = runToEnd(enc, 2);
  ASSERT_EQ(log.terminations.size(), 3u);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(log.terminations[i].finished) << log.terminations[i].message.toStdString();
  EXPECT_EQ(probeStreams(folder + QStringLiteral("/both.mkv")).size(), 2);
}
