// The editor's save dialog: its filters and proposed name by mode, and a save chosen in it.
#include "ui/ringtone/RingtoneSaveFlow.h"

#include "FfmpegTool.h"
#include "RingtoneFixtures.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Installs a dialog answer for the scope.
struct DialogHookGuard {
  // The hook is static and the lambdas given to it refer to a test's local variables, so it must
  // not outlive the scope. The destructor clears it rather than restoring an earlier one, so
  // guards are not meant to be nested.
  explicit DialogHookGuard(RingtoneSaveFlow::DialogHook hook) {
    RingtoneSaveFlow::setDialogHook(std::move(hook));
  }
  ~DialogHookGuard() { RingtoneSaveFlow::setDialogHook({}); }
};

// The proposed name drops just the last suffix, so "my.song.wav" keeps its inner dot and becomes
// "my.song_Android". Having no mode gives the same filters and name as Android.
TEST(RingtoneSaveFlow, TheDialogOffersTheModesFormatsAndProposesTheName) {
  testsupport::ScopedPrompt prompt;
  QTemporaryDir dir;
  const QString source = ringtest::songCopy(dir.path(), "my.song.wav");
  ASSERT_FALSE(source.isEmpty());
  QWidget editor;
  RingtoneSaveFlow flow(&editor);
  struct Case {
    const char *what;
    ringtest::Mode mode;
    QStringList filters;
    QString name;
  } cases[] = {
      {"iPhone", ringtest::Mode::IPhoneRingtone, {"M4R - iPhone Ringtone(*.m4r)"}, "my.song_iPhone"},
      {"Android",
       ringtest::Mode::Android,
       {"MP3 - MPEG Layer-3 Audio(*.mp3)", "AAC - Advanced Audio Coding(*.aac)",
        "FLAC-Free Lossless Audio Codec(*.flac)"},
       "my.song_Android"},
      {"no mode",
       ringtest::Mode::None,
       {"MP3 - MPEG Layer-3 Audio(*.mp3)", "AAC - Advanced Audio Coding(*.aac)",
        "FLAC-Free Lossless Audio Codec(*.flac)"},
       "my.song_Android"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int shown = 0;
    // Stands in for the user: it receives the prepared dialog and returns the chosen path, where
    // an empty string means Cancel. The checks are EXPECT because ASSERT returns void and cannot
    // be used in a lambda that returns a QString.
    DialogHookGuard hook([&](QFileDialog &d) {
      ++shown;
      EXPECT_EQ(d.parent(), &editor);
      EXPECT_EQ(d.objectName(), "SaveDialog1");
      EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
      EXPECT_EQ(d.nameFilters(), c.filters);
      EXPECT_EQ(d.selectedNameFilter(), c.filters.first());
      // Canonical paths, because the temporary folder may be reached through a symbolic link.
      EXPECT_EQ(QDir(d.directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
      const QLineEdit *name = d.findChild<QLineEdit *>("fileNameEdit");
      EXPECT_TRUE(name && name->text() == c.name);
      return QString(); // Cancel
    });
    EXPECT_FALSE(flow.run(ringtest::sectionOf(c.mode, 0, ringtest::kSecond, source)));
    // Proves the hook ran. Otherwise its expectations would be skipped unnoticed.
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(flow.isSaving());
  }
  // Cancelling saved nothing and asked nothing.
  EXPECT_EQ(prompt->count(), 0);
  // The one file is the copied song. Hidden files are counted too, so a leftover temporary file
  // would show.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(RingtoneSaveFlow, TheFilterChosenInTheDialogGivesTheFormat) {
  testsupport::ScopedPrompt prompt;
  QTemporaryDir dir;
  const QString source = ringtest::songCopy(dir.path());
  ASSERT_FALSE(source.isEmpty());
  QWidget editor;
  RingtoneSaveFlow flow(&editor);
  QStringList percents;
  int ended = 0;
  // Connected before run(), so the first "0 %" is not missed.
  QObject::connect(&flow.saver(), &RingtoneSaver::percentChanged, [&](const QString &t) { percents << t; });
  QObject::connect(&flow.saver(), &RingtoneSaver::ended, [&] { ++ended; });

  // The answer contradicts itself on purpose: the AAC filter is selected but the path ends in
  // .mp3. The filter must win, giving ring_Android.aac and no .mp3 file.
  DialogHookGuard hook([&](QFileDialog &d) {
    d.selectNameFilter(d.nameFilters()[1]); // AAC
    return dir.filePath("ring_Android.mp3");
  });
  const RingtoneSection section =
      ringtest::sectionOf(ringtest::Mode::Android, 20'000'000, 27'000'000, source);
  ASSERT_TRUE(flow.run(section));
  EXPECT_TRUE(flow.isSaving());
  EXPECT_FALSE(flow.run(section)); // one save at a time
  // The save goes on after run() returns, so the test waits for the ended signal, for at most 120
  // seconds.
  ASSERT_TRUE(testsupport::waitFor([&] { return ended == 1; }, 120000));

  const QString out = dir.filePath("ring_Android.aac");
  const QJsonArray streams = testsupport::probeMedia(out)["streams"].toArray();
  ASSERT_EQ(streams.size(), 1);
  EXPECT_EQ(streams[0]["codec_name"].toString(), "aac");
  EXPECT_EQ(streams[0]["sample_rate"].toString(), "44100");
  // The section runs from 20,000,000 to 27,000,000 microseconds, so 7 seconds must be heard, give
  // or take 0.05.
  EXPECT_NEAR(ringtest::decodedSeconds(out), 7.0, 0.05);
  EXPECT_EQ(percents.first(), "0 %");
  // The last text is empty, which clears the progress display after the save.
  EXPECT_EQ(percents.last(), "");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("ring_Android.mp3")));
  EXPECT_EQ(prompt->count(), 0);
}

} // namespace
