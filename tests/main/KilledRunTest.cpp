// A program killed or stopped in the middle of a conversion: the sources stay as they were, no file
// carries an output's name, and the next start clears the partial files it left (its own only).
#include "ConvertFixtures.h"
#include "FreshHome.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"
#include "core/SetupOptions.h"
#include "media/OutputFiles.h"
#include "platform/IniFile.h"
#include "ui/mainwindow/MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

class KilledRunTest : public ::testing::Test {
protected:
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  QTemporaryDir media;
  QString out = media.filePath(QStringLiteral("out"));
  QStringList sources;
  QList<QByteArray> sourceBytes;

  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(out));
    // Long enough that the run is still writing when the test acts; the user's own files in the
    // output folder, one named much like a partial file.
    for (const char *name : {"long1", "long2"})
      sources << convtest::makeClip(media.path(), QString::fromLatin1(name), 12, true, 320, 240);
    for (const QString &s : sources) {
      ASSERT_FALSE(s.isEmpty());
      sourceBytes << testsupport::readFile(s);
    }
    ASSERT_TRUE(testsupport::writeFile(out + QStringLiteral("/keep.mp4"), "user data"));
    ASSERT_TRUE(testsupport::writeFile(out + QStringLiteral("/.vtpart-notours.mp4"), "user data"));
  }

  QStringList partials() const {
    QStringList found;
    for (const QString &name : QDir(out).entryList(QDir::Files | QDir::Hidden))
      if (media::isPartFileName(name)) found << name;
    return found;
  }
  // The output folder's files other than the user's two.
  QStringList madeFiles() const {
    QStringList made = QDir(out).entryList(QDir::Files | QDir::Hidden);
    made.removeAll(QStringLiteral("keep.mp4"));
    made.removeAll(QStringLiteral(".vtpart-notours.mp4"));
    return made;
  }
  void expectSourcesAndUserFilesKept() const {
    for (int i = 0; i < sources.size(); ++i)
      EXPECT_EQ(testsupport::readFile(sources[i]), sourceBytes[i]) << sources[i].toStdString();
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/keep.mp4")), "user data");
    EXPECT_EQ(testsupport::readFile(out + QStringLiteral("/.vtpart-notours.mp4")), "user data");
  }

  // Starts the child converting the sources into the output folder and waits until it writes.
  bool startWriting(QProcess &child) {
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(CONVERSION_CHILD), QStringList{out} + sources);
    if (!child.waitForStarted(10000)) return false;
    return testsupport::waitFor(
               [&] { return !partials().isEmpty() || child.state() == QProcess::NotRunning; }, 120000) &&
           child.state() == QProcess::Running;
  }
};

} // namespace

TEST_F(KilledRunTest, AKilledRunLeavesNoOutputNameAndTheNextStartClearsItsPartialFiles) {
  QProcess child;
  ASSERT_TRUE(startWriting(child));
  ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  expectSourcesAndUserFilesKept();
  // Only hidden partial files are there; none has an output's name.
  const QStringList left = madeFiles();
  EXPECT_FALSE(left.isEmpty());
  EXPECT_EQ(partials(), left);

  // The next start clears them, and nothing else.
  IniFile(home.dataFolder() + QStringLiteral("Se001.ini"))
      .writeString(SetupKey::Section, SetupKey::OutputDIR, out);
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  EXPECT_EQ(w.Edit1->text(), out);
  EXPECT_EQ(madeFiles(), QStringList());
  expectSourcesAndUserFilesKept();
}

TEST_F(KilledRunTest, AStopSignalEndsTheProgramAsACancelDoes) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QProcess child;
    ASSERT_TRUE(startWriting(child));
    ASSERT_EQ(::kill(pid_t(child.processId()), signal), 0);
    ASSERT_TRUE(child.waitForFinished(30000));
    // The program ended by itself, through its own handling of the signal.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_EQ(madeFiles(), QStringList());
    expectSourcesAndUserFilesKept();
  }
}
