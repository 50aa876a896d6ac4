// Saving a section as a ringtone: the option texts, the dialog's filters and names, and real saves
// through the encoder whose outputs are probed.
#include "core/RingtoneSaving.h"

#include "FfmpegTool.h"
#include "RingtoneFixtures.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

using ringtest::kSecond;
using ringtest::Mode;
using ringtest::sectionOf;

// These helpers give no source file. The option texts do not depend on one, and the saving tests
// fill in sourceFile before they call the saver.
RingtoneSection iPhoneSection(int64_t start, int64_t end) {
  return sectionOf(Mode::IPhoneRingtone, start, end);
}
RingtoneSection messageSection(int64_t start, int64_t end) {
  return sectionOf(Mode::IPhoneMessageTone, start, end);
}
RingtoneSection androidSection(int64_t start, int64_t end) { return sectionOf(Mode::Android, start, end); }
RingtoneSection noModeSection(int64_t start, int64_t end) { return sectionOf(Mode::None, start, end); }

TEST(RingtoneOptionText, FollowsTheModeTheKindAndTheSection) {
  const QString aac = QStringLiteral("-c:a aac -strict experimental");
  // The leading space belongs to the expected text: MP3 and FLAC targets get no "-c:a" option, so
  // their whole text begins with it.
  const QString rate = QStringLiteral(" -b:a 128k -ar 44100 -vn");
  struct Case {
    const char *what;
    RingtoneSection section;
    QString target;
    bool libfaac;
    QString expected;
  } cases[] = {
      {"ringtone 12.5 to 62.5 s is cut to 40 s", iPhoneSection(12'500'000, 62'500'000), "a/song_iPhone.m4a",
       false, aac + rate + " -ss 12.5 -t 40"},
      {"ringtone of exactly 40 s keeps its length", iPhoneSection(5 * kSecond, 45 * kSecond), "s.m4a", false,
       aac + rate + " -ss 5 -t 40"},
      {"ringtone of 30.25 s", iPhoneSection(10 * kSecond, 40'250'000), "s.m4a", false,
       aac + rate + " -ss 10 -t 30.25"},
      {"message tone 0 to 20 s", messageSection(0, 20 * kSecond), "s.m4a", false, aac + rate + " -t 20"},
      {"message tone of 25.000001 s is cut to 25 s", messageSection(kSecond, 26'000'001), "s.m4a", false,
       aac + rate + " -ss 1 -t 25"},
      {"libfaac is taken when the libraries have it", iPhoneSection(0, 20 * kSecond), "S.M4A", true,
       "-c:a libfaac" + rate + " -t 20"},
      {"Android MP3, the whole file of 95.3 s", androidSection(0, 95'300'000), "x/song_Android.mp3", false,
       rate + " -t 95.3"},
      {"Android AAC", androidSection(1'500'000, 3'250'000), "song_Android.aac", false,
       aac + rate + " -ss 1.5 -t 1.75"},
      {"Android FLAC beyond 40 s", androidSection(2 * kSecond, 64 * kSecond), "song_Android.flac", false,
       rate + " -ss 2 -t 62"},
      {"no mode: no length limit", noModeSection(3 * kSecond, 50 * kSecond), "song_Android.mp3", false,
       rate + " -ss 3"},
      {"no mode, AAC from the start", noModeSection(0, 50 * kSecond), "song_Android.aac", false, aac + rate},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RingtoneOptionText(c.section, c.target, c.libfaac), c.expected) << c.what;
}

TEST(RingtoneSaveDialogTexts, FiltersNamesAndTargets) {
  EXPECT_EQ(RingtoneSaveFilter(true), "M4R - iPhone Ringtone(*.m4r)|*.m4r");
  EXPECT_EQ(RingtoneSaveFilter(false),
            "MP3 - MPEG Layer-3 Audio(*.mp3)|*.mp3|AAC - Advanced Audio Coding(*.aac)|*.aac|"
            "FLAC-Free Lossless Audio Codec(*.flac)|*.flac");
  // The same entries without their pattern halves. Their order matters, because the entry number
  // that RingtoneTarget takes counts them from 1.
  EXPECT_EQ(RingtoneSaveNameFilters(true), QStringList{"M4R - iPhone Ringtone(*.m4r)"});
  EXPECT_EQ(RingtoneSaveNameFilters(false),
            (QStringList{"MP3 - MPEG Layer-3 Audio(*.mp3)", "AAC - Advanced Audio Coding(*.aac)",
                         "FLAC-Free Lossless Audio Codec(*.flac)"}));

  // The folder and the last extension are dropped and nothing else: "my.live.song.mp4" keeps its
  // inner dots, and the dot in the folder "m.d" is not taken for the start of an extension.
  EXPECT_EQ(RingtoneProposedName("/m/song.wav", true), "song_iPhone");
  EXPECT_EQ(RingtoneProposedName("/m/my.live.song.mp4", false), "my.live.song_Android");
  EXPECT_EQ(RingtoneProposedName("/m.d/noext", false), "noext_Android");

  // For Android the entry picks the extension: 1 is mp3, 2 aac, 3 flac, and it replaces one
  // already typed. An iPhone target ends in .m4r even when .mp3 was typed. An empty choice stays
  // empty and does not turn into a bare extension.
  struct Case {
    QString chosen;
    bool iPhone;
    int entry;
    QString target;
  } cases[] = {
      {"/d/song_iPhone.m4r", true, 1, "/d/song_iPhone.m4r"},
      {"/d/song_iPhone", true, 1, "/d/song_iPhone.m4r"},
      {"/d.x/tone.mp3", true, 1, "/d.x/tone.m4r"},
      {"/d/song_Android.mp3", false, 1, "/d/song_Android.mp3"},
      {"/d/song_Android.mp3", false, 2, "/d/song_Android.aac"},
      {"/d.x/song_Android", false, 3, "/d.x/song_Android.flac"},
      {"", false, 1, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(RingtoneTarget(c.chosen, c.iPhone, c.entry), c.target)
        << qPrintable(c.chosen) << " " << c.entry;
}

QByteArray digest(const QString &file) {
  return QCryptographicHash::hash(testsupport::readFile(file), QCryptographicHash::Sha256);
}

// Sorting by name gives the joined text a fixed order, so a test can compare the whole folder with
// one string. Hidden files are listed too, so a leftover work file with a dotted name would show.
std::string folderNames(const QString &folder) {
  return QDir(folder)
      .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
      .join(u'|')
      .toStdString();
}

// A folder holding a copy of the source as "song.wav", and a saver whose events are recorded.
struct SaveBench {
  // Declared before the saver and therefore destroyed after it, so the folder is still there while
  // the saver shuts down.
  QTemporaryDir dir;
  QString source;
  RingtoneSaver saver;
  QStringList percents;
  QStringList saved;
  QStringList failures;
  // Counters and not flags, because one bench can run several saves and saveAndWait waits for one
  // more end than there was before.
  int started = 0;
  int ended = 0;

  SaveBench() {
    source = ringtest::songCopy(dir.path());
    QObject::connect(&saver, &RingtoneSaver::started, [this] { ++started; });
    QObject::connect(&saver, &RingtoneSaver::percentChanged, [this](const QString &t) { percents << t; });
    QObject::connect(&saver, &RingtoneSaver::saved, [this](const QString &f) { saved << f; });
    QObject::connect(&saver, &RingtoneSaver::failed, [this](const QString &m) { failures << m; });
    QObject::connect(&saver, &RingtoneSaver::ended, [this] { ++ended; });
  }
  // A file that does not exist has size 0 as well, so this also catches a copy that was not made.
  bool ready() const { return QFileInfo(source).size() > 0; }
  // Saves and waits for the end of the encode; false when it did not start or did not end.
  bool saveAndWait(RingtoneSection section, const QString &chosen, int entry) {
    // The section is a copy, so the caller can use one constant section for several saves.
    section.sourceFile = source;
    // Read before the save begins, so that an end reported while save() is still running is
    // counted too.
    const int before = ended;
    // A refused save reports no end, so waiting for one here would only use up the whole timeout.
    if (!saver.save(section, chosen, entry)) return false;
    return testsupport::waitFor([&] { return ended > before; }, 120000);
  }
  // Every name in the folder, hidden ones included, joined by "|".
  std::string names() const { return folderNames(dir.path()); }
};

// The container's duration as ffprobe reports it, in seconds.
double probedDuration(const QJsonObject &facts) {
  // ffprobe writes the duration as a JSON string, hence the way through text. If the field is
  // absent the result is 0, which the length checks then reject.
  return facts.value("format").toObject().value("duration").toString().toDouble();
}

TEST(RingtoneSaver, IPhoneRingtoneIsAnM4rOf40SecondsAndASecondSaveGetsANewName) {
  testsupport::ScopedPrompt prompt;
  SaveBench b;
  ASSERT_TRUE(b.ready());
  // The section is 55.8 s long, so the 40 s measured below come from the ringtone limit and not
  // from the section's end.
  const RingtoneSection section = iPhoneSection(10 * kSecond, 65'800'000);
  // A file that happens to have the ".m4a" name of the ringtone is nobody's business of the save.
  const QString unrelated = b.dir.filePath("song_iPhone.m4a");
  ASSERT_TRUE(testsupport::writeFile(unrelated, "someone's own"));

  // The encode runs while the event loop goes on: a 5 ms timer keeps ticking.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  ASSERT_TRUE(b.saveAndWait(section, b.dir.filePath("song_iPhone.m4r"), 1));
  timer.stop();
  // The timer fires only from a running event loop, so a save that blocked until the encode was
  // done would leave this count near 0.
  EXPECT_GT(ticks, 10);

  const QString first = b.dir.filePath("song_iPhone.m4r");
  ASSERT_EQ(b.saved, QStringList{first});
  EXPECT_TRUE(b.failures.isEmpty());
  EXPECT_EQ(b.started, 1);
  EXPECT_FALSE(b.saver.isSaving());
  // SaveTarget still names the file the encoder wrote, an .m4a in the same folder, although the
  // name list below shows that it has gone and only the .m4r remains.
  EXPECT_TRUE(b.saver.SaveTarget().endsWith(".m4a"));
  EXPECT_EQ(QFileInfo(b.saver.SaveTarget()).absolutePath(), b.dir.path());
  // Two entries at least, so that the opening "0 %" and the closing empty text are separate
  // reports and first() and last() have something to return.
  ASSERT_GE(b.percents.size(), 2);
  EXPECT_EQ(b.percents.first(), "0 %");
  EXPECT_EQ(b.percents.last(), "");
  EXPECT_EQ(prompt->count(), 0);
  // Only the source, the unrelated file as it was and the ringtone: nothing hidden is left.
  EXPECT_EQ(b.names(), "song.wav|song_iPhone.m4a|song_iPhone.m4r");
  EXPECT_EQ(testsupport::readFile(unrelated), "someone's own");

  const QJsonObject facts = testsupport::probeMedia(first);
  const QJsonArray streams = facts["streams"].toArray();
  ASSERT_EQ(streams.size(), 1);
  EXPECT_EQ(streams[0]["codec_name"].toString(), "aac");
  EXPECT_EQ(streams[0]["sample_rate"].toString(), "44100");
  EXPECT_EQ(streams[0]["channels"].toInt(), 2);
  EXPECT_TRUE(facts["format"]["format_name"].toString().contains("m4a"));
  // An AAC frame holds 1024 samples, about 23 ms at 44100 Hz, so the length need not be exactly 40
  // s; the tolerance is about two frames.
  EXPECT_NEAR(probedDuration(facts), 40.0, 0.05);

  // Saving again under the same name keeps the first file and names the new one with a number.
  const QByteArray firstBytes = digest(first);
  // The second save encodes the same section, so equal bytes alone would not show that the first
  // file was left alone. The unchanged time shows that it was not rewritten.
  const QDateTime firstTime = QFileInfo(first).lastModified();
  ASSERT_TRUE(b.saveAndWait(section, first, 1));
  ASSERT_EQ(b.saved.size(), 2);
  const QString second = b.saved[1];
  EXPECT_NE(second, first);
  // The number itself is left open; the anchored pattern accepts one to four digits after the
  // underscore and nothing else around the name.
  EXPECT_TRUE(QFileInfo(second).fileName().contains(QRegularExpression("^song_iPhone_[0-9]{1,4}\\.m4r$")))
      << qPrintable(second);
  EXPECT_EQ(digest(first), firstBytes);
  EXPECT_EQ(QFileInfo(first).lastModified(), firstTime);
  EXPECT_NEAR(probedDuration(testsupport::probeMedia(second)), 40.0, 0.05);
  // The numbered name sorts last because "." comes before "_" in the order by name.
  EXPECT_EQ(b.names(),
            "song.wav|song_iPhone.m4a|song_iPhone.m4r|" + QFileInfo(second).fileName().toStdString());
  EXPECT_EQ(prompt->count(), 0);
}

TEST(RingtoneSaver, AndroidFormatsHoldTheSection) {
  testsupport::ScopedPrompt prompt;
  SaveBench b;
  ASSERT_TRUE(b.ready());
  // 5 to 17.5 s makes the 12.5 s that is measured for each format below.
  const RingtoneSection section = androidSection(5 * kSecond, 17'500'000);
  struct Case {
    int entry;
    QString file;
    QString codec;
  } cases[] = {
      {2, "song_Android.aac", "aac"}, {3, "song_Android.flac", "flac"}, {1, "song_Android.mp3", "mp3"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.codec.toStdString());
    // The dialog's entry decides the extension, whatever the typed name has.
    ASSERT_TRUE(b.saveAndWait(section, b.dir.filePath("song_Android.mp3"), c.entry));
    const QString out = b.dir.filePath(c.file);
    ASSERT_EQ(b.saved.last(), out);
    const QJsonObject facts = testsupport::probeMedia(out);
    const QJsonArray streams = facts["streams"].toArray();
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0]["codec_name"].toString(), c.codec);
    EXPECT_EQ(streams[0]["sample_rate"].toString(), "44100");
    // ADTS carries no duration: every format's length is measured by decoding it.
    EXPECT_NEAR(ringtest::decodedSeconds(out), 12.5, 0.05);
  }
  EXPECT_TRUE(b.failures.isEmpty());
  // The three targets have different extensions, so none of them exists when its turn comes and no
  // question about replacing is asked.
  EXPECT_EQ(prompt->count(), 0);
}

TEST(RingtoneSaver, WithoutAModeTheOutputRunsToTheEndOfTheSource) {
  testsupport::ScopedPrompt prompt;
  SaveBench b;
  ASSERT_TRUE(b.ready());
  // The end at 62 s has no effect without a mode: the output runs from 60 s to the end of the 65.8
  // s source, which makes the 5.8 s measured below. Entry 3 adds .flac to the bare name.
  ASSERT_TRUE(b.saveAndWait(noModeSection(60 * kSecond, 62 * kSecond), b.dir.filePath("tail"), 3));
  ASSERT_EQ(b.saved, QStringList{b.dir.filePath("tail.flac")});
  EXPECT_NEAR(ringtest::decodedSeconds(b.saved[0]), 5.8, 0.05);
}

TEST(RingtoneSaver, AnExistingAndroidTargetIsReplacedOnlyAfterYes) {
  testsupport::ScopedPrompt prompt;
  SaveBench b;
  ASSERT_TRUE(b.ready());
  const QString target = b.dir.filePath("song_Android.flac");
  ASSERT_TRUE(testsupport::writeFile(target, "the user's own file"));
  const RingtoneSection section = androidSection(0, 3 * kSecond);

  // The answer is queued before save(), because the question is asked and answered inside that
  // call.
  prompt->queueCode(1); // No
  RingtoneSection withSource = section;
  withSource.sourceFile = b.source;
  EXPECT_FALSE(b.saver.save(withSource, target, 3));
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_EQ(prompt->last().kind, Prompt::Kind::System);
  EXPECT_EQ(prompt->last().tag, 2);
  EXPECT_EQ(prompt->last().title, "Tips");
  EXPECT_EQ(prompt->last().text,
            "There is already a file with the same name in this location, would you like to replace it?");
  // After No the saver has not even announced a start, and the old content is still in place.
  EXPECT_EQ(b.started, 0);
  EXPECT_EQ(testsupport::readFile(target), "the user's own file");

  prompt->queueCode(2); // Yes
  // The same saver is used again, so this also shows that a refused save leaves it ready for the
  // next one.
  ASSERT_TRUE(b.saveAndWait(section, target, 3));
  EXPECT_EQ(b.saved, QStringList{target});
  EXPECT_NEAR(ringtest::decodedSeconds(target), 3.0, 0.05);
}

TEST(RingtoneSaver, TheSourceItselfIsRefusedAsTarget) {
  testsupport::ScopedPrompt prompt;
  SaveBench b;
  ASSERT_TRUE(b.ready());
  const QString flacSource = b.dir.filePath("tone.flac");
  ASSERT_TRUE(testsupport::ffmpeg({"-i", b.source, "-t", "2", flacSource}));
  const QString m4rSource = b.dir.filePath("tone.m4r");
  // "-f ipod" names the container outright and does not leave ffmpeg to derive it from the .m4r
  // extension.
  ASSERT_TRUE(testsupport::ffmpeg({"-i", b.source, "-t", "2", "-c:a", "aac", "-f", "ipod", m4rSource}));
  ASSERT_TRUE(QFile::link(flacSource, b.dir.filePath("link.flac")));
  // The folder has to exist, because the path "sub/../tone.flac" is resolved through it.
  ASSERT_TRUE(QDir(b.dir.path()).mkdir("sub"));
  // The rows reach the source by different paths. With "tone.mp3" and entry 3 the typed name
  // differs from the source, but the target becomes tone.flac, so the comparison has to use the
  // name after the extension is settled.
  struct Case {
    const char *what;
    QString source;
    RingtoneSection section;
    QString chosen;
    int entry;
  } cases[] = {
      {"the same name", flacSource, androidSection(0, kSecond), flacSource, 3},
      {"another spelling", flacSource, androidSection(0, kSecond), b.dir.filePath("sub/../tone.flac"), 3},
      {"a symbolic link to it", flacSource, androidSection(0, kSecond), b.dir.filePath("link.flac"), 3},
      {"the extension the filter gives", flacSource, androidSection(0, kSecond), b.dir.filePath("tone.mp3"),
       3},
      {"an iPhone ringtone", m4rSource, iPhoneSection(0, kSecond), m4rSource, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray before = digest(c.source);
    const std::string names = b.names();
    // Cleared for each row, so the count of 1 below belongs to this refusal alone.
    prompt->clearRequests();
    RingtoneSection section = c.section;
    section.sourceFile = c.source;
    EXPECT_FALSE(b.saver.save(section, c.chosen, c.entry));
    // One message and no more: the refusal takes the place of the question about replacing,
    // although the target does exist.
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().title, "Quorvane Belvik");
    EXPECT_TRUE(prompt->last().text.contains("source file")) << qPrintable(prompt->last().text);
    EXPECT_FALSE(b.saver.isSaving());
    EXPECT_EQ(digest(c.source), before);
    EXPECT_EQ(b.names(), names);
  }
  EXPECT_EQ(b.started, 0);
}

// Writes beyond `bytes` fail in this process while it lives (the file-size limit, its signal ignored).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // encoder can report. It is set before the limit is lowered, and the destructor goes the other
    // way round.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit is lowered. The hard one stays, so the destructor may raise the soft
    // limit again without special rights. The limit holds for the whole process, so keep the
    // object's scope narrow.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
};

TEST(RingtoneSaver, AFailedEncodeLeavesNothingAndClearsThePercentText) {
  testsupport::ScopedPrompt prompt;
  SaveBench b;
  ASSERT_TRUE(b.ready());
  struct Case {
    const char *what;
    RingtoneSection section;
    QString chosen;
    int entry;
  } cases[] = {
      {"iPhone", iPhoneSection(0, 40 * kSecond), b.dir.filePath("song_iPhone.m4r"), 1},
      {"FLAC", androidSection(0, 60 * kSecond), b.dir.filePath("song_Android.flac"), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    b.percents.clear();
    b.failures.clear();
    prompt->clearRequests();
    {
      // The output stops growing at 64 KB: the write fails in the middle of the encode.
      FileSizeLimit limit(64 * 1024);
      // The limit is far below what the encode needs: 40 s at 128 kbit/s is about 640000 bytes
      // against 65536. saveAndWait still returns true, because the end is reported after a failure
      // as well.
      ASSERT_TRUE(b.saveAndWait(c.section, c.chosen, c.entry));
    }
    EXPECT_TRUE(b.saved.isEmpty());
    ASSERT_EQ(b.failures.size(), 1);
    EXPECT_FALSE(b.failures[0].isEmpty());
    EXPECT_EQ(b.percents.first(), "0 %");
    EXPECT_EQ(b.percents.last(), "");
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().kind, Prompt::Kind::System);
    EXPECT_EQ(prompt->last().tag, 1);
    EXPECT_EQ(prompt->last().title, "Quorvane Belvik");
    // The user sees the same text that the failed signal carries.
    EXPECT_EQ(prompt->last().text, b.failures[0]);
    // The partly written output has been removed, under its work name as well as its final one.
    EXPECT_EQ(b.names(), "song.wav");
  }
}

// The editor closing in the middle of a save: the encode stops and nothing of it is left.
TEST(RingtoneSaver, ASaverGoneWhileEncodingLeavesOnlyTheSource) {
  testsupport::ScopedPrompt prompt;
  QTemporaryDir dir;
  const QString source = ringtest::songCopy(dir.path());
  ASSERT_FALSE(source.isEmpty());
  for (Mode mode : {Mode::IPhoneRingtone, Mode::Android}) {
    {
      RingtoneSaver saver;
      // Entry 3 gives ring.flac for Android and is overruled by .m4r for the ringtone. The 60 s
      // section keeps the encoder busy when the saver goes out of scope.
      ASSERT_TRUE(saver.save(sectionOf(mode, 0, 60 * kSecond, source), dir.filePath("ring"), 3));
      EXPECT_TRUE(saver.isSaving());
    }
    // Events still queued from the stopped save are delivered now, after the saver has gone, so
    // the folder is checked once they have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(folderNames(dir.path()), "song.wav");
  }
  EXPECT_EQ(prompt->count(), 0);
}

TEST(RingtoneSaver, AnUnopenableSourceIsReported) {
  testsupport::ScopedPrompt prompt;
  QTemporaryDir dir;
  const QString text = dir.filePath("notes.mp3");
  ASSERT_TRUE(testsupport::writeFile(text, "not a song"));
  RingtoneSaver saver;
  // The failure is known before an encode starts, so save() itself returns false and there is no
  // end to wait for.
  EXPECT_FALSE(saver.save(sectionOf(Mode::Android, 0, kSecond, text), dir.filePath("out.flac"), 3));
  ASSERT_EQ(prompt->count(), 1);
  EXPECT_TRUE(prompt->last().text.startsWith("***File open error: ")) << qPrintable(prompt->last().text);
  // Longer than the prefix alone, so some reason has to follow it whatever its wording is.
  EXPECT_GT(prompt->last().text.size(), QString("***File open error: ").size());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.flac")));
}

} // namespace
