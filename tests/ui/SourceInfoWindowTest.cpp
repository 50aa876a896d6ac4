// The source information window: its boxes filled from generated clips, compared with what the
// ffprobe program reads of the same files; closing, the folder button and re-activation.
#include "ui/sourceinfo/SourceInfoWindow.h"
#include "ProbeFixtures.h"
#include "RecordingShell.h"
#include "ScriptedPrompt.h"
#include "controls/PictureButton.h"
#include "media/FFDecoder.h"
#include "ui/mainwindow/MainWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using probefixtures::ffmpeg;

// ffprobe's view of a file: its first video and audio stream and the format.
struct Probe {
  // A stream the file does not have leaves its object empty.
  QJsonObject video, audio, format;
};

// Provides expected values from a separate program rather than from the window's own decoder. If
// ffprobe fails or prints no JSON, the parts of the result stay empty and numbers read from them
// are 0.
Probe ffprobe(const QString &file) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"),
          {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", file});
  p.waitForFinished(60000);
  const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  Probe out;
  for (const QJsonValue &v : root.value("streams").toArray()) {
    const QJsonObject s = v.toObject();
    // The isEmpty() test keeps the first stream of a type, and later ones are ignored.
    if (s.value("codec_type").toString() == "video" && out.video.isEmpty()) out.video = s;
    if (s.value("codec_type").toString() == "audio" && out.audio.isEmpty()) out.audio = s;
  }
  out.format = root.value("format").toObject();
  return out;
}

// For fields such as bit_rate that ffprobe writes as JSON strings. A missing field gives 0, and so
// would a real JSON number, which is why `channels` is read with toInt() instead.
qint64 number(const QJsonObject &o, const char *key) { return o.value(key).toString().toLongLong(); }

// A generated clip in the fixture folder, made once.
QString clip(const QString &name, const QStringList &args) {
  // The name is the cache key and the arguments are not compared, so a name must go with the same
  // arguments wherever it is used. r25.mp4, for instance, is asked for by several tests, always at
  // rate 25. If ffmpeg fails the result is an empty string.
  const QString path = probefixtures::dir() + u'/' + name;
  if (QFileInfo::exists(path)) return path;
  if (!ffmpeg(args + QStringList{path})) return QString();
  return path;
}

// The first arg() call fills %1 and %2 together and the second fills %3, giving an input generated
// by ffmpeg itself.
QStringList testVideo(const QString &size, const QString &rate, double seconds) {
  return {"-f", "lavfi", "-i",
          QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size, rate).arg(seconds)};
}

// 1920x1080 at 25 fps, H.264 held near 3.5 Mbit/s, no sound.
QString fullHdSilent() {
  return clip("fullhd.mp4",
              testVideo("1920x1080", "25", 2) + QStringList{"-c:v", "libx264", "-preset", "ultrafast",
                                                            "-pix_fmt", "yuv420p", "-b:v", "3500k",
                                                            "-maxrate", "3500k", "-bufsize", "1750k", "-an"});
}

// 160x120 at `rate` with stereo AAC at 48 kHz.
QString smallWithSound(const QString &name, const QString &rate) {
  // Callers pair `name` with `rate`, because an existing file is returned whatever rate is asked
  // for. Picture and sound are both generated for 2 seconds.
  return clip(name, testVideo("160x120", rate, 2) +
                        QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2",
                                    "-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                    "yuv420p", "-c:a", "aac", "-b:a", "128k", "-shortest"});
}

// Motion-JPEG at the best quality: a video bitrate far above 5 Mbit/s.
QString heavyMjpeg() {
  return clip("heavy.mov", testVideo("640x480", "25", 1) +
                               QStringList{"-c:v", "mjpeg", "-q:v", "1", "-pix_fmt", "yuvj420p", "-an"});
}

// Fractions of a second are dropped, not rounded: 3725.9 becomes 3725 and reads 01:02:05.
QString durationClock(double seconds) {
  const qint64 s = qint64(std::floor(seconds));
  return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

// The window with a file, filled by an activation as the window system would send it.
void activate(TForm_INFO &w, const QString &file) {
  // The file is set first because the activation is what reads it. sendEvent delivers the event
  // before returning, so the boxes can be checked straight afterwards.
  w.setSourceFile(file);
  QEvent e(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&w, &e);
}

struct GlobalMainWindow {
  // Remembers the old global before overwriting it. Declare it after the window it points to, so
  // that it is destroyed first and the global never refers to a dead window.
  explicit GlobalMainWindow(THaldorin *w) : previous(Haldorin) { Haldorin = w; }
  ~GlobalMainWindow() { Haldorin = previous; }
  THaldorin *previous;
};

} // namespace

TEST(SourceInfoWindow, CreatedWithItsCaptionsReadOnlyBoxesAndButtons) {
  TForm_INFO w;
  EXPECT_EQ(w.size(), QSize(450, 555));
  EXPECT_TRUE(w.roundedOutline());
  EXPECT_EQ(w.dragBand(), 20);
  EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
  // Listed in row order, because the loop expects the object names to count up from Label1 to
  // Label13.
  const QList<std::pair<QLabel *, const char16_t *>> captions = {
      {w.Label1, u"名前 :"},         {w.Label2, u"デュレーション :"}, {w.Label3, u"ビットレート :"},
      {w.Label4, u"ロケーション :"}, {w.Label5, u"ファイルサイズ :"}, {w.Label6, u"作成した :"},
      {w.Label7, u"エンコーダ :"},   {w.Label8, u"解像度 :"},         {w.Label9, u"フレームレート :"},
      {w.Label10, u"エンコーダ :"},  {w.Label11, u"ビットレート :"},  {w.Label12, u"サンプルレート :"},
      {w.Label13, u"チャネル :"}};
  int row = 1;
  for (const auto &[label, caption] : captions) {
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QString::fromUtf16(caption));
    EXPECT_EQ(label->objectName(), QStringLiteral("Label%1").arg(row++));
    // The buddy link leads from a caption to its box, so the pairing is checked without naming the
    // boxes.
    auto *box = qobject_cast<QLineEdit *>(label->buddy());
    ASSERT_TRUE(box) << label->objectName().toStdString();
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_EQ(box->font().pixelSize(), 14);
    // Each box sits on its label's row.
    EXPECT_EQ(box->y(), label->y());
  }
  // findChild matches names with their case, so the mix of Edit and edit has to be kept exactly.
  const QStringList boxNames = {"Edit1", "Edit2", "Edit3",  "edit4",  "edit5",  "edit6", "edit7",
                                "edit8", "edit9", "edit10", "edit11", "edit12", "edit13"};
  for (const QString &name : boxNames)
    EXPECT_TRUE(w.findChild<QLineEdit *>(name)) << name.toStdString();
  for (TKroButton *b : {w.kwosys_max, w.KroButton1, w.KroButton2, w.KroButton3}) {
    ASSERT_TRUE(b);
    EXPECT_GT(b->width(), 0);
    EXPECT_FALSE(b->accessibleName().isEmpty());
    // A button reaching outside the window would be cut off or out of reach.
    EXPECT_TRUE(w.rect().contains(b->geometry())) << b->objectName().toStdString();
  }
  EXPECT_FALSE(w.background().isNull());
  EXPECT_EQ(w.background().size(), QSize(450, 555));
}

TEST(SourceInfoWindow, VideoFileShowsItsFactsAsTheDecoderGivesThem) {
  const QString file = fullHdSilent();
  ASSERT_FALSE(file.isEmpty());
  const Probe probe = ffprobe(file);
  // Below 5,000,000 the window shows the video stream's own rate, and above it the overall rate.
  // The two asserts make sure the generated clip really falls on the lower side.
  const qint64 videoRate = number(probe.video, "bit_rate");
  // The case under test: a video bitrate below the 5 Mbit/s limit.
  ASSERT_GT(videoRate, 1000);
  ASSERT_LT(videoRate, 5000000);

  TForm_INFO w;
  w.show();
  activate(w, file);
  // A file that cannot be opened closes the window, so staying visible shows that this one was
  // accepted.
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.Edit1->text(), "fullhd.mp4");
  EXPECT_EQ(w.edit4->text(), QFileInfo(file).absolutePath() + "/");
  EXPECT_EQ(w.Edit2->text(), durationClock(probe.format.value("duration").toString().toDouble()));
  // Whole kilobits with the rest cut off: a rate of 3,512,900 would read "3512 kbps".
  EXPECT_EQ(w.Edit3->text(), QString::number(videoRate / 1000) + " kbps");
  EXPECT_TRUE(w.edit5->text().endsWith(" MB")) << w.edit5->text().toStdString();
  EXPECT_EQ(w.edit7->text(), probe.video.value("codec_name").toString());
  EXPECT_EQ(w.edit8->text(), QString::fromUtf8("1920 X 1080 ピクセル"));
  EXPECT_EQ(w.edit9->text(), "25 fps");
  // No sound: the audio boxes stay empty.
  EXPECT_TRUE(w.edit10->text().isEmpty());
  EXPECT_TRUE(w.edit11->text().isEmpty());
  EXPECT_TRUE(w.edit12->text().isEmpty());
  EXPECT_TRUE(w.edit13->text().isEmpty());
}

TEST(SourceInfoWindow, CreationTimeIsShownOnceInLocalTime) {
  const QString file = probefixtures::copyAs(probefixtures::audioMp3(), "dated.mp3");
  ASSERT_FALSE(file.isEmpty());
  const QDateTime stamp(QDate(2024, 5, 1), QTime(14, 3, 9));
  {
    // setFileTime needs an open file. The block closes it again before the window reads the file.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
  }
  TForm_INFO w;
  w.show();
  activate(w, file);
  const QString shown = w.edit6->text();
  // "yyyy-MM-dd,HH:mm:ss" is 10 + 1 + 8 = 19 characters long, so a repeated part would make the
  // text longer.
  ASSERT_EQ(shown.size(), 19) << shown.toStdString(); // the seconds only once
  const QDateTime read = QDateTime::fromString(shown, "yyyy-MM-dd,HH:mm:ss");
  ASSERT_TRUE(read.isValid()) << shown.toStdString();
  const QFileInfo fi(file);
  // The birth time where the file system keeps one, else the modification time set above.
  const QDateTime expected = fi.birthTime().isValid() ? fi.birthTime() : stamp;
  // The text holds no milliseconds, so a difference of up to one second is accepted.
  EXPECT_LE(std::abs(read.secsTo(expected.toLocalTime())), 1) << shown.toStdString();
  // The exact text is known just where the modification time set above is the one shown. A birth
  // time depends on when the copy was made.
  if (!fi.birthTime().isValid()) {
    EXPECT_EQ(shown, "2024-05-01,14:03:09");
  }
}

// 24000/1001 is about 23.976 and is rounded to 23.98, while 25/2 stays 12.5 without a padding
// zero. One window serves the whole list, so each activation also has to replace the previous
// file's values.
TEST(SourceInfoWindow, FrameRatesAreShownWithAtMostTwoDecimals) {
  const struct {
    const char *file;
    const char *rate;
    const char *shown;
  } cases[] = {
      {"r25.mp4", "25", "25 fps"},
      {"r23976.mp4", "24000/1001", "23.98 fps"},
      {"r2997.mp4", "30000/1001", "29.97 fps"},
      {"r125.mp4", "25/2", "12.5 fps"},
  };
  TForm_INFO w;
  w.show();
  for (const auto &c : cases) {
    const QString file = smallWithSound(c.file, c.rate);
    ASSERT_FALSE(file.isEmpty()) << c.file;
    activate(w, file);
    EXPECT_EQ(w.edit9->text(), QString::fromLatin1(c.shown)) << c.file;
    EXPECT_EQ(w.edit8->text(), QString::fromUtf8("160 X 120 ピクセル")) << c.file;
  }
}

// Zero, negative and NaN rates give an empty text. So does 0.001, which would otherwise round to 0
// at two decimals.
TEST(SourceInfoWindow, FrameRateTextRule) {
  const struct {
    double rate;
    const char *text;
  } cases[] = {
      {25, "25"}, {24000.0 / 1001, "23.98"}, {59.94, "59.94"}, {12.5, "12.5"}, {0, ""}, {-1, ""}, {NAN, ""},
      {0.001, ""}};
  for (const auto &c : cases)
    EXPECT_EQ(FrameRateText(c.rate), QString::fromLatin1(c.text)) << c.rate;
}

TEST(SourceInfoWindow, AudioBoxesOfAVideoWithSound) {
  const QString file = smallWithSound("r25.mp4", "25");
  ASSERT_FALSE(file.isEmpty());
  const Probe probe = ffprobe(file);
  TForm_INFO w;
  w.show();
  activate(w, file);
  EXPECT_EQ(w.edit10->text(), probe.audio.value("codec_name").toString());
  // Unlike the video rate, the audio rate keeps its fraction: 128,123 would read "128.123 kbps".
  EXPECT_EQ(w.edit11->text(),
            QString::number(double(number(probe.audio, "bit_rate")) / 1000.0, 'g', 15) + " kbps");
  EXPECT_EQ(w.edit12->text(), probe.audio.value("sample_rate").toString() + " Hz");
  EXPECT_EQ(w.edit13->text(), QString::number(probe.audio.value("channels").toInt()));
  // Fixed values beside the ffprobe comparison, so the two programs cannot merely agree on a wrong
  // clip.
  EXPECT_EQ(w.edit12->text(), "48000 Hz");
  EXPECT_EQ(w.edit13->text(), "2");
}

// Above the limit Edit3 shows the container's rate, and the unit changes with it from "kbps" to
// "kb/s".
TEST(SourceInfoWindow, VideoBitrateAboveFiveMegabitKeepsTheOverallBitrate) {
  const QString file = heavyMjpeg();
  ASSERT_FALSE(file.isEmpty());
  const Probe probe = ffprobe(file);
  ASSERT_GT(number(probe.video, "bit_rate"), 5000000);
  TForm_INFO w;
  w.show();
  activate(w, file);
  EXPECT_EQ(w.Edit3->text(), QString::number(number(probe.format, "bit_rate") / 1000) + " kb/s");
  EXPECT_EQ(w.edit7->text(), "mjpeg");
}

// A cover picture is no video: an MP3 with a 700x700 cover shows the boxes of one without.
TEST(SourceInfoWindow, AudioOnlyFileWithAndWithoutCover) {
  // Both files must give the same kind of result. If the cover were taken for a video stream, the
  // video encoder box, the size and the frame rate would be filled.
  for (const QString &file : {probefixtures::audioMp3(), probefixtures::coverArtMp3()}) {
    SCOPED_TRACE(file.toStdString());
    ASSERT_FALSE(file.isEmpty());
    const Probe probe = ffprobe(file);
    TForm_INFO w;
    w.show();
    activate(w, file);
    EXPECT_TRUE(w.edit7->text().isEmpty());
    // The size box is not left empty: without a video, width and height are shown as -1.
    EXPECT_EQ(w.edit8->text(), QString::fromUtf8("-1 X -1 ピクセル"));
    EXPECT_TRUE(w.edit9->text().isEmpty());
    EXPECT_EQ(w.edit10->text(), "mp3");
    EXPECT_EQ(w.edit11->text(),
              QString::number(double(number(probe.audio, "bit_rate")) / 1000.0, 'g', 15) + " kbps");
    EXPECT_EQ(w.edit12->text(), probe.audio.value("sample_rate").toString() + " Hz");
    EXPECT_EQ(w.edit13->text(), "1");
    EXPECT_EQ(w.Edit3->text(), QString::number(number(probe.format, "bit_rate") / 1000) + " kb/s");
    EXPECT_EQ(w.Edit2->text(), durationClock(probe.format.value("duration").toString().toDouble()));
  }
}

// A header's impossible audio bitrate is unknown: the box stays empty as for a missing stream.
TEST(SourceInfoWindow, ImpossibleAudioBitrateLeavesItsBoxEmpty) {
  const QString file = probefixtures::impossibleBitrateWav();
  ASSERT_FALSE(file.isEmpty());
  // Makes sure the fixture still carries the impossible value, 2^32 - 8, since otherwise the empty
  // box would prove nothing.
  ASSERT_EQ(number(ffprobe(file).audio, "bit_rate"), 4294967288LL);
  TForm_INFO w;
  w.show();
  activate(w, file);
  EXPECT_EQ(w.edit10->text(), "pcm_s16le");
  EXPECT_TRUE(w.edit11->text().isEmpty()) << w.edit11->text().toStdString();
  EXPECT_EQ(w.edit12->text(), "44100 Hz");
}

TEST(SourceInfoWindow, CommasInTheFolderAndNameAreHarmless) {
  // The folder and file names imitate the lines ffmpeg prints about a file. If the facts were
  // picked out of such text, the name could supply a duration of 01:02:03 and a bitrate of 9 kb.
  // The boxes must show the clip's real 2 seconds and its own bitrate.
  const QString folder = probefixtures::dir() + "/shows, 2024, season 1";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/episode, one, Duration: 01:02:03.000, bitrate: 9 kb.mp4";
  // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
  QFile::remove(file);
  ASSERT_TRUE(QFile::copy(smallWithSound("r25.mp4", "25"), file));
  TForm_INFO w;
  w.show();
  activate(w, file);
  EXPECT_EQ(w.Edit1->text(), QFileInfo(file).fileName());
  EXPECT_EQ(w.edit4->text(), folder + "/");
  EXPECT_EQ(w.Edit2->text(), "00:00:02");
  EXPECT_TRUE(w.Edit3->text().endsWith("kbps")) << w.Edit3->text().toStdString();
  EXPECT_NE(w.Edit3->text(), "9 kb");
  EXPECT_EQ(w.edit9->text(), "25 fps");
}

// Covers a missing file, a file that is not media and an empty name. A new window is made for
// each, because the previous one has closed itself.
TEST(SourceInfoWindow, AFileThatCannotBeOpenedClosesTheWindowWithoutAMessage) {
  testsupport::ScopedPrompt prompt;
  const struct {
    QString file;
  } cases[] = {{probefixtures::dir() + "/no such file.mp4"}, {probefixtures::textFile()}, {QString()}};
  for (const auto &c : cases) {
    TForm_INFO w;
    w.show();
    ASSERT_TRUE(w.isVisible());
    activate(w, c.file);
    EXPECT_FALSE(w.isVisible()) << c.file.toStdString();
    // A failed open must not leave the decoder holding a file.
    EXPECT_FALSE(w.decoder().isOpen());
  }
  EXPECT_EQ(prompt->count(), 0);
}

TEST(SourceInfoWindow, FolderButtonOpensTheFolderOfTheFile) {
  testsupport::ScopedShell shell;
  const QString file = smallWithSound("r25.mp4", "25");
  TForm_INFO w;
  w.show();
  activate(w, file);
  w.KroButton1->click();
  ASSERT_EQ(shell->count(), 1);
  EXPECT_EQ(shell->last().what, "openFolder");
  // Compared as canonical paths, so a trailing slash or a symbolic link makes no difference.
  EXPECT_EQ(QDir(shell->last().target).canonicalPath(), QFileInfo(file).canonicalPath());
}

TEST(SourceInfoWindow, CloseButtonsHideTheWindow) {
  TForm_INFO w;
  for (TKroButton *b : {w.kwosys_max, w.KroButton2, w.KroButton3}) {
    // Shown again for each button, as the one before has hidden it.
    w.show();
    ASSERT_TRUE(w.isVisible());
    b->click();
    EXPECT_FALSE(w.isVisible()) << b->objectName().toStdString();
  }
}

// Follows where the window gets its file: from the selected task by default, from setSourceFile()
// while one is set, and from the task again after hiding. Every activation reads the file anew.
TEST(SourceInfoWindow, ShowsTheSelectedTaskAndProbesAgainOnEachActivation) {
  const QString first = smallWithSound("r23976.mp4", "24000/1001");
  const QString second = fullHdSilent();
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(second.isEmpty());
  THaldorin main;
  main.TaskList = std::make_unique<TaskList>();
  GlobalMainWindow global(&main);
  for (const QString &f : {first, second}) {
    auto task = std::make_shared<TDVDItem>();
    task->S_file = f;
    main.TaskList->append(task);
  }
  main.TaskList->SelectedTaskIndex = 0;

  TForm_INFO w;
  w.show();
  // sendEvent does not take ownership, so one event on the stack can be sent repeatedly.
  QEvent e(QEvent::WindowActivate);
  QCoreApplication::sendEvent(&w, &e);
  EXPECT_EQ(w.sourceFile(), first);
  EXPECT_EQ(w.Edit1->text(), "r23976.mp4");
  EXPECT_EQ(w.edit9->text(), "23.98 fps");

  // Another row selected while the window is in the background: switching back shows it.
  main.TaskList->SelectedTaskIndex = 1;
  QCoreApplication::sendEvent(&w, &e);
  EXPECT_EQ(w.Edit1->text(), "fullhd.mp4");
  EXPECT_EQ(w.edit8->text(), QString::fromUtf8("1920 X 1080 ピクセル"));
  // The first clip has sound and the second has none, so text left over from the first would show
  // here.
  EXPECT_TRUE(w.edit11->text().isEmpty());

  // A file given explicitly wins over the selected task until the window hides.
  w.setSourceFile(first);
  QCoreApplication::sendEvent(&w, &e);
  EXPECT_EQ(w.Edit1->text(), "r23976.mp4");
  // Hiding drops the explicit file, and sourceFile() falls back to the task at index 1.
  w.hide();
  EXPECT_EQ(w.sourceFile(), second);

  // The same file changed on disk between activations is read afresh.
  const QString changing = probefixtures::dir() + "/changing.mp4";
  QFile::remove(changing);
  ASSERT_TRUE(QFile::copy(first, changing));
  w.show();
  activate(w, changing);
  EXPECT_EQ(w.edit9->text(), "23.98 fps");
  // Puts different content under the same path. The next event is sent without calling
  // setSourceFile(), so new values can come just from reading the file again.
  QFile::remove(changing);
  ASSERT_TRUE(QFile::copy(second, changing));
  QCoreApplication::sendEvent(&w, &e);
  EXPECT_EQ(w.edit9->text(), "25 fps");
  EXPECT_EQ(w.edit8->text(), QString::fromUtf8("1920 X 1080 ピクセル"));
}

TEST(SourceInfoWindow, ShowFileIsModalCentredAndFilledWithoutAnActivation) {
  THaldorin main;
  GlobalMainWindow global(&main);
  // A static pointer to a local window, so it is set back to null at the end of the test, before
  // `main` is destroyed.
  FramelessWindow::setMainWindow(&main);
  main.move(120, 60);
  const QString file = smallWithSound("r2997.mp4", "30000/1001");
  ASSERT_FALSE(file.isEmpty());
  TForm_INFO w;
  bool modal = false;
  QPoint shownAt;
  QString name, rate;
  // Waits for the boxes (the fill comes after the show), then closes like the OK button.
  QTimer poll;
  poll.setInterval(10);
  // ShowFile blocks until the window closes, so the state during the showing is captured from this
  // timer. While Edit1 is empty the fill has not happened, and the poll tries again 10 ms later.
  // The values are copied before the click, because closing ends the showing.
  QObject::connect(&poll, &QTimer::timeout, &w, [&] {
    if (w.Edit1->text().isEmpty()) return;
    modal = w.inModalLoop();
    shownAt = w.pos();
    name = w.Edit1->text();
    rate = w.edit9->text();
    w.KroButton2->click();
  });
  poll.start();
  QTimer::singleShot(20000, &w, [&] { w.close(); }); // never left open if the fill does not come
  w.ShowFile(file);
  poll.stop();
  EXPECT_TRUE(modal);
  EXPECT_EQ(name, "r2997.mp4");
  EXPECT_EQ(rate, "29.97 fps");
  // Each half is an integer division, so the window's 450 by 555 pixels shift it by 225 and 277
  // from the centre of the main window.
  EXPECT_EQ(shownAt, QPoint(main.x() + main.width() / 2 - 450 / 2, main.y() + main.height() / 2 - 555 / 2));
  EXPECT_FALSE(w.isVisible());
  // The file given to ShowFile lasts only for that showing.
  EXPECT_TRUE(w.sourceFile().isEmpty());
  FramelessWindow::setMainWindow(nullptr);
}

// Opening fails, so the window must close on its own and let ShowFile return.
TEST(SourceInfoWindow, ShowFileOfAMissingFileReturnsAtOnce) {
  testsupport::ScopedPrompt prompt;
  TForm_INFO w;
  bool forced = false;
  // Ends the modal loop if the window does not close by itself. `forced` then tells that rescue
  // apart from a normal return.
  QTimer::singleShot(20000, &w, [&] {
    forced = true;
    w.close();
  });
  QElapsedTimer clock;
  clock.start();
  w.ShowFile(probefixtures::dir() + "/gone.mp4");
  EXPECT_FALSE(forced);
  // Well under the 20 seconds of the rescue timer, yet loose enough for a slow machine.
  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(prompt->count(), 0);
}
