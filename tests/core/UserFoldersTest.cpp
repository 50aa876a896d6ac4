// The data folder under the documents folder and its five sub-folders.
#include "core/UserFolders.h"
#include "FreshHome.h"
#include "TestSupport.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// The folder must end in a slash, because each name is appended to it directly: "/h/Data/" gives
// "/h/Data/Subtitle". EXPECT rather than ASSERT lets one run report every missing sub-folder.
void expectSubFolders(const QString &folder) {
  for (const char *name : {"Download_Video", "MergeVideo", "Subtitle", "OutputVideo", "OutputPicture"})
    EXPECT_TRUE(QFileInfo(folder + name).isDir()) << qPrintable(folder + name);
}
} // namespace

TEST(UserFolders, DocumentsFolderFollowsTheHomeFolder) {
  testsupport::FreshHome home;
  EXPECT_EQ(UserFolders::documentsFolder(), home.documents());
  // A user-dirs entry moves it.
  QDir().mkpath(home.dir.filePath(".config"));
  ASSERT_TRUE(testsupport::writeFile(home.dir.filePath(".config/user-dirs.dirs"),
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n"));
  // The same process asked before the entry existed, so an answer remembered from the first call
  // would fail here. $HOME has to expand to the fresh home.
  EXPECT_EQ(UserFolders::documentsFolder(), home.dir.filePath("Papiere"));
}

TEST(UserFolders, FreshStartCreatesTheFolderAndItsFiveSubFolders) {
  testsupport::FreshHome home;
  // Without this check, folders already present could make the test pass without prepare creating
  // anything.
  ASSERT_FALSE(QFileInfo::exists(home.documents()));
  const QString folder = UserFolders::prepare(home.documents());
  EXPECT_EQ(folder, home.dataFolder());
  // QStringList compares item by item, so the order of the names counts as well.
  EXPECT_EQ(UserFolders::subFolderNames(),
            QStringList({"Download_Video", "MergeVideo", "Subtitle", "OutputVideo", "OutputPicture"}));
  expectSubFolders(folder);
  // A trailing slash on the documents folder changes nothing.
  EXPECT_EQ(UserFolders::prepare(home.documents() + "/"), folder);
}

TEST(UserFolders, MissingSubFoldersAreCreatedAgainAndContentsKept) {
  testsupport::FreshHome home;
  const QString folder = UserFolders::prepare(home.documents());
  ASSERT_TRUE(testsupport::writeFile(folder + "Se001.ini", "[Setup]\nOutputDIR=/x\n"));
  ASSERT_TRUE(testsupport::writeFile(folder + "Subtitle/keep.ass", "x"));
  // Two sub-folders go while Subtitle keeps its file, so the second prepare meets missing and
  // filled folders in one call.
  ASSERT_TRUE(QDir(folder + "MergeVideo").removeRecursively());
  ASSERT_TRUE(QDir(folder + "OutputVideo").removeRecursively());
  EXPECT_EQ(UserFolders::prepare(home.documents()), folder);
  expectSubFolders(folder);
  EXPECT_EQ(testsupport::readFile(folder + "Se001.ini"), QByteArray("[Setup]\nOutputDIR=/x\n"));
  EXPECT_TRUE(QFileInfo::exists(folder + "Subtitle/keep.ass"));
}

TEST(UserFolders, UncreatableFolderFallsBackToTheDocumentsFolder) {
  testsupport::FreshHome home;
  ASSERT_TRUE(QDir().mkpath(home.documents()));
  // A file where the vendor folder should be: the data folder cannot be made.
  ASSERT_TRUE(testsupport::writeFile(home.documents() + "/Quorvane Soft", "not a folder"));
  const QString folder = UserFolders::prepare(home.documents());
  // The documents folder itself becomes the data folder, with the closing slash that callers rely
  // on when they append names, and the sub-folders go straight into it.
  EXPECT_EQ(folder, home.documents() + "/");
  expectSubFolders(folder);
}

TEST(UserFolders, DefaultOutputFolder) {
  testsupport::FreshHome home;
  const QString folder = UserFolders::prepare(home.documents());
  EXPECT_EQ(UserFolders::defaultOutputFolder(folder), folder + "OutputVideo/");
  // The same argument now gives another answer: the result depends on whether OutputVideo exists
  // at the time of the call, not on what prepare did earlier.
  ASSERT_TRUE(QDir(folder + "OutputVideo").removeRecursively());
  EXPECT_EQ(UserFolders::defaultOutputFolder(folder), ProgramFolder::path());
  EXPECT_EQ(UserFolders::defaultOutputFolder(QString()), ProgramFolder::path());
}
