// Sources from outside dropped on the main window: names made to look like options, quotes, line
// breaks and other files, which convert like any other name; and files that open but that no
// conversion could read, which the add refuses.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "WindowDriving.h"
#include "core/ConversionRun.h"
#include "model/TaskList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

class HostileSources : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;
  THaldorin w;

  void SetUp() override { ASSERT_TRUE(w.FormCreate()); }

  QString in(const QString &name) const { return media.path() + "/in/" + name; }
  // The files of a folder, hidden ones too.
  static QString filesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name).join(" | ");
  }
  // What the comparison of two conversions looks at: container duration, video codec and size, audio.
  static QString facts(const QString &file) {
    const QJsonObject probed = testsupport::probeMedia(file);
    const QJsonObject video = convtest::firstStream(probed, "video");
    const QJsonObject audio = convtest::firstStream(probed, "audio");
    const double seconds = probed.value("format").toObject().value("duration").toString().toDouble();
    return QStringLiteral("%1 %2x%3 %4s audio %5 %6ch")
        .arg(video.value("codec_name").toString())
        .arg(video.value("width").toInt())
        .arg(video.value("height").toInt())
        .arg(std::round(seconds * 10) / 10)
        .arg(audio.value("codec_name").toString())
        .arg(audio.value("channels").toInt());
  }
};

} // namespace

TEST_F(HostileSources, NamesConvertAndAreNeverReadAsOptionsOrOtherFiles) {
  ASSERT_TRUE(QDir().mkpath(in("")));
  const QString clip = convtest::makeClip(media.path(), "clip", 2.0, true);
  // A different file where a name points: read instead of the source, the output would show it.
  const QString other = convtest::makeClip(media.path(), "other", 6.0, false, 320, 240);
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_FALSE(other.isEmpty());
  ASSERT_TRUE(QFile::copy(other, in("other.mp4")));

  // 250 bytes in UTF-8, three to a character: near the 255 a file system takes.
  const QString longName = QString(81, QChar(0x52D5)) + "nnn.mkv";
  ASSERT_EQ(longName.toUtf8().size(), 250);
  const QStringList names = {
      "plain.mkv",
      "quote ' and \" double.mkv",
      "-leading dash.mkv",
      "-vf vflip -s 640x480 -t 0.2.mkv",
      "line\nbreak\r-vf\nvflip.mkv",
      "-i other.mp4",
      "concat:other.mp4|other.mp4.mkv",
      "%d %s $(touch mark) `touch mark`.mkv",
      longName,
  };
  QStringList files;
  for (const QString &name : names) {
    ASSERT_TRUE(QFile::copy(clip, in(name))) << qPrintable(name);
    files << in(name);
  }
  const QString before = filesOf(in(""));

  ASSERT_TRUE(testsupport::dropAndWait(w, files));
  EXPECT_EQ(prompt->count(), 0) << qPrintable(prompt->texts().join(" | "));
  ASSERT_EQ(w.TaskList->count(), names.size());
  for (int i = 0; i < names.size(); ++i)
    EXPECT_EQ(w.TaskList->at(i)->S_file, files[i]);

  const QString out = media.path() + "/out";
  w.Edit1->setText(out);
  const ConversionRun *run = testsupport::runAndWait(w);
  ASSERT_TRUE(run);
  ASSERT_EQ(run->jobs().size(), size_t(names.size()));
  const QString expected = facts(run->jobs()[0].OutputFile);
  EXPECT_TRUE(expected.startsWith("h264 160x120 2s audio aac 2ch")) << qPrintable(expected);
  QStringList outputs;
  for (size_t i = 0; i < run->jobs().size(); ++i) {
    const TEncodeJob &job = run->jobs()[i];
    SCOPED_TRACE(qPrintable(names[int(i)]));
    EXPECT_EQ(job.State, JobState::Finished);
    // In the output folder under the source's own name, with the source's own content.
    EXPECT_EQ(QFileInfo(job.OutputFile).absolutePath(), out);
    EXPECT_TRUE(QFileInfo(job.OutputFile).fileName().startsWith(QFileInfo(files[int(i)]).completeBaseName()));
    EXPECT_EQ(facts(job.OutputFile).toStdString(), expected.toStdString());
    outputs << QFileInfo(job.OutputFile).fileName();
  }
  // Nothing else was made or touched: no file named after a piece of a name, the sources as they were.
  outputs.sort();
  EXPECT_EQ(filesOf(out).toStdString(), outputs.join(" | ").toStdString());
  EXPECT_EQ(filesOf(in("")).toStdString(), before.toStdString());
  EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("mark")));
  EXPECT_EQ(testsupport::readFile(in("other.mp4")), testsupport::readFile(other));
}

namespace {
// A WAV whose sound is in a format no decoder knows (format tag 0x7777).
QByteArray unknownWave() {
  const auto le = [](quint32 v, int bytes) {
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
      b += char((v >> (8 * i)) & 0xFF);
    return b;
  };
  const QByteArray samples(8000, '\x40');
  QByteArray fmt = le(0x7777, 2) + le(1, 2) + le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2);
  QByteArray body = "WAVE" + QByteArray("fmt ") + le(quint32(fmt.size()), 4) + fmt + "data" +
                    le(quint32(samples.size()), 4) + samples;
  return "RIFF" + le(quint32(body.size()), 4) + body;
}
const char kSubtitles[] =
    "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,000\nWorld\n";
} // namespace

TEST_F(HostileSources, FilesNoConversionCouldReadAreRefusedWhenAdded) {
  ASSERT_TRUE(QDir().mkpath(in("")));
  const QString good = convtest::makeClip(in(""), "good", 1.0, true);
  ASSERT_FALSE(good.isEmpty());
  ASSERT_TRUE(testsupport::writeFile(in("subtitles.mkv"), kSubtitles)); // a subtitle file renamed
  ASSERT_TRUE(testsupport::writeFile(in("subs.srt"), kSubtitles));
  ASSERT_TRUE(testsupport::ffmpeg({"-i", in("subs.srt"), "-c:s", "srt", in("only subtitles.mkv")}));
  ASSERT_TRUE(QFile::remove(in("subs.srt")));
  ASSERT_TRUE(testsupport::writeFile(in("unknown sound.wav"), unknownWave()));
  // A video stream whose four-character code names no codec.
  ASSERT_TRUE(testsupport::ffmpeg(testsupport::testPattern(1.0) +
                                  QStringList{"-c:v", "mpeg4", "-vtag", "XVID", in("tagged.avi")}));
  QByteArray avi = testsupport::readFile(in("tagged.avi"));
  ASSERT_TRUE(avi.count("XVID") >= 2);
  ASSERT_TRUE(testsupport::writeFile(in("unknown picture.avi"), avi.replace("XVID", "QQQQ")));
  ASSERT_TRUE(QFile::remove(in("tagged.avi")));
  // A name that is not UTF-8 can't be named by the program's file layer: it can't be opened either.
  const QByteArray badName = QFile::encodeName(in("")) + "bad\xff\xfe name.mkv";
  ASSERT_TRUE(QFile::copy(good, in("bad-name-source.mkv")));
  ASSERT_EQ(::rename(QFile::encodeName(in("bad-name-source.mkv")).constData(), badName.constData()), 0);

  const QStringList refused = {"subtitles.mkv", "only subtitles.mkv", "unknown sound.wav",
                               "unknown picture.avi"};
  QList<QUrl> urls;
  for (const QString &name : refused)
    urls << QUrl::fromLocalFile(in(name));
  const QUrl badUrl = QUrl::fromEncoded("file://" + badName.toPercentEncoding("/"));
  urls << badUrl << QUrl::fromLocalFile(good);
  const QString before = filesOf(in(""));

  ASSERT_TRUE(testsupport::dropAndWait(w, urls));
  // One message with the add's own text, naming each refused file; the good one is the only task.
  EXPECT_EQ(prompt->texts(), QStringList{AddSources::failureMessage(
                                 refused + QStringList{QFileInfo(badUrl.toLocalFile()).fileName()})});
  ASSERT_EQ(w.TaskList->count(), 1);
  EXPECT_EQ(w.TaskList->at(0)->S_file, good);
  EXPECT_EQ(filesOf(in("")).toStdString(), before.toStdString());
  EXPECT_EQ(::access(badName.constData(), R_OK), 0); // still there under its own name
  ::unlink(badName.constData());                     // the temporary folder's clean-up can't name it either
}
