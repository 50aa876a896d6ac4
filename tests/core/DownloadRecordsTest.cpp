/*
 * Checks that the page address of each downloaded file can be stored, read back and erased by file
 * name. The records of a folder share one Download.ini beside the files, with the escaped file
 * name as key. The tests use names that would break an INI line if written raw, then look at the
 * file itself through IniFile.
 */
#include "core/DownloadRecords.h"

#include "TestSupport.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Names a page title can give a downloaded file, each recorded beside the others.
TEST(DownloadRecords, EveryFileNameReadsBackItsOwnPage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QStringList names = {
      QStringLiteral("Plain clip-1.mp4"),
      QStringLiteral("a=b.mp4"),
      QStringLiteral("a"),
      QStringLiteral("[Download].mp4"),
      QStringLiteral(";comment.webm"),
      QStringLiteral("#tag.webm"),
      QStringLiteral(" padded .mp4 "),
      QStringLiteral("100% real.mp4"),
      QStringLiteral("100%25 real.mp4"),
      QStringLiteral("tab\there.mp4"),
      QStringLiteral("line\nbreak.mp4"),
      QStringLiteral("日本語のタイトル.mp4"),
  };
  // All names are written before any is read, so two names sharing a key would show up as the
  // later page. Unescaped, "a=b.mp4" could be split at "=" and land on the key "a".
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    const QString page = QStringLiteral("http://127.0.0.1:8000/page%1.html").arg(i);
    EXPECT_TRUE(DownloadRecords::writePage(dir.filePath(names[i]), page));
  }
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].toStdString());
    EXPECT_EQ(DownloadRecords::readPage(dir.filePath(names[i])),
              QStringLiteral("http://127.0.0.1:8000/page%1.html").arg(i));
  }
  const IniFile ini(dir.filePath(QStringLiteral("Download.ini")));
  // A name such as "[Download].mp4" must not start a section, and one key per name proves that
  // none merged or split.
  EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("Download")});
  EXPECT_EQ(ini.keys(QStringLiteral("Download")).size(), names.size());
  // An ordinary name is its own key.
  EXPECT_EQ(ini.readString(QStringLiteral("Download"), QStringLiteral("Plain clip-1.mp4")),
            QStringLiteral("http://127.0.0.1:8000/page0.html"));

  EXPECT_TRUE(DownloadRecords::erasePage(dir.filePath(QStringLiteral("a=b.mp4"))));
  EXPECT_TRUE(DownloadRecords::readPage(dir.filePath(QStringLiteral("a=b.mp4"))).isEmpty());
  // "a" is entry 2 of the list, so it must still give page2 once its near twin is erased.
  EXPECT_EQ(DownloadRecords::readPage(dir.filePath(QStringLiteral("a"))),
            QStringLiteral("http://127.0.0.1:8000/page2.html"));
}

TEST(DownloadRecords, ErasingANameNeverRecordedKeepsTheFolderAsItIs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Erasing a missing record counts as success and must not create the INI file.
  EXPECT_TRUE(DownloadRecords::erasePage(dir.filePath(QStringLiteral("never.mp4"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Download.ini"))));
  ASSERT_TRUE(DownloadRecords::writePage(dir.filePath(QStringLiteral("b.mp4")),
                                         QStringLiteral("https://example.org/b")));
  EXPECT_TRUE(DownloadRecords::erasePage(dir.filePath(QStringLiteral("never.mp4"))));
  EXPECT_EQ(DownloadRecords::readPage(dir.filePath(QStringLiteral("b.mp4"))),
            QStringLiteral("https://example.org/b"));
  EXPECT_TRUE(DownloadRecords::readPage(dir.filePath(QStringLiteral("c.mp4"))).isEmpty());
}

TEST(DownloadRecords, KeysEscapeOnlyWhatTheFileCannotHold) {
  EXPECT_EQ(DownloadRecords::keyFor(QStringLiteral("My Clip.mp4")), QStringLiteral("My Clip.mp4"));
  // "%" is escaped too, which keeps "100% real.mp4" and "100%25 real.mp4" apart.
  EXPECT_EQ(DownloadRecords::keyFor(QStringLiteral("a=b%.mp4")), QStringLiteral("a%3Db%25.mp4"));
  // Only the opening bracket is escaped here, and below only the outer spaces, not the inner one.
  EXPECT_EQ(DownloadRecords::keyFor(QStringLiteral("[x]")), QStringLiteral("%5Bx]"));
  EXPECT_EQ(DownloadRecords::keyFor(QStringLiteral("  a b ")), QStringLiteral("%20%20a b%20"));
  EXPECT_EQ(DownloadRecords::iniFor(QStringLiteral("/d/e/f.mp4")), QStringLiteral("/d/e/Download.ini"));
}

} // namespace
