/*
 * Checks that a stored secret opens again with the key that protected it and not with another.
 * protect() turns a secret into marked text using a key file under XDG_DATA_HOME; reveal() opens
 * that text or the earlier scrambled form, and gives no value when it cannot. The fixture points
 * the variable at a temporary directory, so each test starts without a key.
 */
#include "platform/ProtectedStore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The key file goes to a data directory of the test's own.
struct ProtectedStoreTest : ::testing::Test {
  QTemporaryDir dir;
  // Read while the fixture is built, before SetUp() overwrites the variable.
  QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
  void SetUp() override { qputenv("XDG_DATA_HOME", dir.filePath("share").toLocal8Bit()); }
  void TearDown() override { qputenv("XDG_DATA_HOME", savedDataHome); }
};

TEST_F(ProtectedStoreTest, StoredFormHidesTheSecretAndOpensAgain) {
  // "P" is among the secrets because a leading P marks the earlier scrambled form.
  for (const QString &secret : {QStringLiteral("s3cret-Pass"), QStringLiteral("パスワード"),
                               QStringLiteral("P"), QStringLiteral("x")}) {
    const QString stored = ProtectedStore::protect(secret);
    ASSERT_FALSE(stored.isEmpty()) << secret.toStdString();
    EXPECT_TRUE(stored.startsWith(ProtectedStore::Marker));
    EXPECT_FALSE(stored.startsWith(u'P'));
    // One-letter secrets are skipped, as a single letter can turn up in the encoded text by
    // chance.
    if (secret.size() > 4) EXPECT_FALSE(stored.mid(ProtectedStore::Marker.size()).contains(secret));
    // The fallback text tells a failed reveal apart from an empty secret.
    EXPECT_EQ(ProtectedStore::reveal(stored).value_or(QStringLiteral("<none>")), secret);
    // A fresh nonce every time: the same secret never gives the same text twice.
    EXPECT_NE(ProtectedStore::protect(secret), stored);
  }
  EXPECT_EQ(ProtectedStore::protect(QString()), QString());
  EXPECT_EQ(ProtectedStore::reveal(QString()).value_or(QStringLiteral("<none>")), QString());

  // The key file is private to the user.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(ProtectedStore::keyFilePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(QFileInfo(ProtectedStore::keyFilePath()).size(), 32);
}

TEST_F(ProtectedStoreTest, ChangedBytesOrAnotherKeyOpenNothing) {
  const QString stored = ProtectedStore::protect(QStringLiteral("s3cret-Pass"));
  QString changed = stored;
  // Five from the end is clear of any base64 padding, which takes two characters at most.
  const qsizetype at = changed.size() - 5;
  // A becomes B and anything else becomes A, so the character is sure to change.
  changed[at] = changed[at] == u'A' ? u'B' : u'A';
  EXPECT_FALSE(ProtectedStore::reveal(changed).has_value());
  EXPECT_FALSE(ProtectedStore::reveal(ProtectedStore::Marker + QStringLiteral("@@not base64@@")).has_value());
  EXPECT_FALSE(ProtectedStore::reveal(QStringLiteral("plain words")).has_value());
  // A widened key file is made private again and still used.
  ASSERT_EQ(::chmod(QFile::encodeName(ProtectedStore::keyFilePath()).constData(), 0644), 0);
  // reveal() itself narrows the mode: nothing else in the store runs between the chmod to 0644 and
  // the stat that finds 0600.
  EXPECT_EQ(ProtectedStore::reveal(stored).value_or(QString()), QStringLiteral("s3cret-Pass"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(ProtectedStore::keyFilePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Another user's key (a new data directory) cannot open it.
  QTemporaryDir other;
  // The key is looked up through the variable again on the next call, so no reset is needed;
  // TearDown() puts the old value back.
  qputenv("XDG_DATA_HOME", other.path().toLocal8Bit());
  EXPECT_FALSE(ProtectedStore::reveal(stored).has_value());
}

TEST_F(ProtectedStoreTest, EarlierScrambledFormIsRead) {
  for (const QString &secret : {QStringLiteral("abc"), QStringLiteral("longer-password-123")}) {
    const QString earlier = u'P' + ProtectedStore::scrambleCombine(secret);
    ASSERT_NE(earlier.mid(1), secret);
    EXPECT_TRUE(ProtectedStore::isScrambled(earlier));
    EXPECT_EQ(ProtectedStore::reveal(earlier).value_or(QString()), secret);
  }
  EXPECT_FALSE(ProtectedStore::isScrambled(ProtectedStore::protect(QStringLiteral("abc"))));
}

} // namespace
