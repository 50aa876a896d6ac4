// The [Setup] key table, its read pass with fall-backs and the write of one key.
#include "core/SetupOptions.h"
#include "TestSupport.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace SetupOptions;
using testsupport::readFile;
using testsupport::writeFile;

namespace {
// Checks the [Setup] key table, the reads that fall back to a key's default, and the writes that
// change one key. The tests share a fixture that holds a temporary folder, an ini path inside it
// and a fixed environment from which the expected defaults follow. Each test gets its own fixture,
// so it starts with an empty folder and no ini file. A spec comes from the table by key name and
// is then handed with the ini path to the read, which yields either the stored value or the
// fall-back.
struct SetupOptionsTest : ::testing::Test {
  QTemporaryDir dir;
  QString ini() const { return dir.filePath(QStringLiteral("Se001.ini")); }
  // The expected values below are written for these settings. Both folders end in a slash, which
  // the expected paths rely on, as in "/opt/vantiro/" followed by "Complete.wav".
  Environment env() const {
    Environment e;
    e.programFolder = QStringLiteral("/opt/vantiro/");
    e.dataFolder = dir.path() + QStringLiteral("/");
    e.processorCount = 4;
    return e;
  }
  // A failed ASSERT leaves only this helper, so the calling test records the failure but runs on.
  void store(const QString &key, const QString &value) {
    ASSERT_TRUE(IniFile(ini()).writeString(SetupKey::Section, key, value));
  }
};
} // namespace

TEST_F(SetupOptionsTest, TableGivesEveryKeyItsTypeDefaultAndList) {
  struct Row {
    QString key;
    KeyType type;
    QVariant defaultValue;
    // 0 means the key has no list, so its integer is not held to an index range.
    int listSize;
  };
  const Row rows[] = {
      {"OutputDIR", KeyType::Text, QStringLiteral("/opt/vantiro/"), 0}, // no OutputVideo folder yet
      {"BatchCount", KeyType::Integer, 0, 11},
      {"ThreadMode", KeyType::Integer, 3, 6},
      {"CpuCore", KeyType::Integer, 3, 4},
      {"GPU", KeyType::Boolean, true, 0},
      {"Sound", KeyType::Boolean, true, 0},
      {"SoundFile", KeyType::Text, QStringLiteral("/opt/vantiro/Complete.wav"), 0},
      {"Updata", KeyType::Boolean, true, 0},
      {"Autoupdata", KeyType::Integer, 0, 3},
      {"Date", KeyType::Text, QStringLiteral("2010-02-02"), 0},
      {"Date_count", KeyType::Integer, 0, 0},
      {"Download_Thread", KeyType::Integer, 10, 1},
      {"LoadDVDTip", KeyType::Boolean, true, 0},
      {"DownFilePath", KeyType::Text, dir.path() + QStringLiteral("/Download_Video/"), 0},
      {"ENDTips", KeyType::Integer, 0, 0},
      {"FtpHostname", KeyType::Text, QString(), 0},
      {"FtpPort", KeyType::Text, QStringLiteral("21"), 0},
      {"Ftpusername", KeyType::Text, QString(), 0},
      {"FtpDir", KeyType::Text, QString(), 0},
      {"Ftppassword", KeyType::Text, QString(), 0},
      {"AutoFtp", KeyType::Boolean, false, 0},
      {"UpdateSite", KeyType::Text, QStringLiteral("https://www.quorvanesoft.com"), 0},
      {"FtpRequireTls", KeyType::Boolean, false, 0},
  };
  const std::vector<KeySpec> table = keyTable(env());
  // The loop below looks up only the rows it knows, so a key added to the table alone would show
  // up just here.
  ASSERT_EQ(table.size(), std::size(rows));
  for (const Row &row : rows) {
    SCOPED_TRACE(row.key.toStdString());
    const KeySpec spec = keySpec(row.key, env());
    EXPECT_EQ(spec.key, row.key);
    EXPECT_EQ(spec.type, row.type);
    EXPECT_EQ(spec.defaultValue, row.defaultValue);
    EXPECT_EQ(spec.listSize, row.listSize);
  }
  // An unknown key yields a spec with an empty key, which is how a caller can tell that the lookup
  // failed.
  EXPECT_TRUE(keySpec(QStringLiteral("NoSuchKey"), env()).key.isEmpty());
  // Looked up like the file does: letter case does not matter.
  EXPECT_EQ(keySpec(QStringLiteral("cpucore"), env()).key, QStringLiteral("CpuCore"));
}

TEST_F(SetupOptionsTest, OutputFolderDefaultsToTheDataFolderOnlyWhenItExists) {
  // Must run before the folder is made, as the default depends on what exists at the time of the
  // call.
  EXPECT_EQ(keySpec(SetupKey::OutputDIR, env()).defaultValue.toString(), env().programFolder);
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("OutputVideo")));
  EXPECT_EQ(keySpec(SetupKey::OutputDIR, env()).defaultValue.toString(),
            dir.path() + QStringLiteral("/OutputVideo/"));
}

// Every key: missing and unparsable give the default, a good value reads back as stored.
TEST_F(SetupOptionsTest, ReadPassForEveryKeyMissingGoodAndUnparsable) {
  for (const KeySpec &spec : keyTable(env())) {
    SCOPED_TRACE(spec.key.toStdString());
    // Drops what the previous key stored, so each key starts with no file at all.
    QFile::remove(ini());
    // Download_Thread has default 10 but a list of one item: 10 >= 1, so 0 is expected. CpuCore
    // has default 3 in a list of four and keeps 3.
    const QVariant fallback = spec.listSize > 0 && spec.defaultValue.toInt() >= spec.listSize
                                  ? QVariant(0) // the default lies outside its own list
                                  : spec.defaultValue;
    EXPECT_EQ(readValue(ini(), spec), fallback) << "missing file";
    // Storing an unrelated key creates the file and its section, so this read meets a missing key
    // and not a missing file.
    store(QStringLiteral("Other"), QStringLiteral("1"));
    EXPECT_EQ(readValue(ini(), spec), fallback) << "missing key";

    QVariant good;
    switch (spec.type) {
    // BatchCount (11 items, fall-back 0) takes 10; CpuCore (4 items, fall-back 3) takes 0, because
    // its last index is the fall-back itself. Date_count has no list and takes 7.
    case KeyType::Integer:
      // An index in the list other than the fall-back where the list allows one.
      good = spec.listSize <= 0 ? 7 : (spec.listSize - 1 != fallback.toInt() ? spec.listSize - 1 : 0);
      store(spec.key, QString::number(good.toInt()));
      break;
    // The opposite of the default proves that the value came from the file.
    case KeyType::Boolean:
      good = !spec.defaultValue.toBool();
      store(spec.key, good.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
      break;
    // Characters outside ASCII show that the path survives the file's encoding both ways.
    case KeyType::Text:
      good = QStringLiteral("/home/ユーザー/音/done.wav");
      store(spec.key, good.toString());
      break;
    }
    EXPECT_EQ(readValue(ini(), spec), good) << "good value";

    // Text keys are left out because "abc" is a valid text. For the others it replaces the good
    // value just stored.
    if (spec.type != KeyType::Text) {
      store(spec.key, QStringLiteral("abc"));
      EXPECT_EQ(readValue(ini(), spec), fallback) << "unparsable";
    }
  }
}

// An index outside its list falls back to the key's default (its list's first item when the
// default is outside too).
TEST_F(SetupOptionsTest, IndexOutsideItsListFallsBackToTheDefault) {
  struct Case {
    QString key;
    QString stored;
    int expected;
  };
  // A list of n items accepts 0 to n - 1, so BatchCount takes 10 and refuses 11. Download_Thread
  // refuses even its own default of 10, and Date_count keeps 123 because it has no list.
  const Case cases[] = {
      {"BatchCount", "11", 0},     {"BatchCount", "-1", 0},      {"BatchCount", "10", 10},
      {"ThreadMode", "6", 3},      {"ThreadMode", "-2", 3},      {"ThreadMode", "0", 0},
      {"CpuCore", "4", 3},         {"CpuCore", "15", 3},         {"CpuCore", "0", 0},
      {"Autoupdata", "3", 0},      {"Autoupdata", "2", 2},       {"Download_Thread", "10", 0},
      {"Download_Thread", "0", 0}, {"Download_Thread", "-5", 0}, {"Date_count", "123", 123},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((c.key + "=" + c.stored).toStdString());
    store(c.key, c.stored);
    EXPECT_EQ(readValue(ini(), keySpec(c.key, env())).toInt(), c.expected);
  }
}

TEST_F(SetupOptionsTest, DialogValuesComeFromOneFile) {
  // Apart from Download_Thread, whose only valid index is 0, each value differs from its
  // fall-back, so a key that was not read would be noticed.
  ASSERT_TRUE(writeFile(ini(),
                        "[Setup]\nSoundFile=/snd/a.wav\nBatchCount=4\nThreadMode=1\nSound=0\n"
                        "Updata=0\nAutoupdata=2\nLoadDVDTip=0\nGPU=0\nCpuCore=1\nDownload_Thread=0\n"));
  const Values v = readDialogValues(ini(), env());
  EXPECT_EQ(v.soundFile, QStringLiteral("/snd/a.wav"));
  EXPECT_EQ(v.batchCount, 4);
  EXPECT_EQ(v.threadMode, 1);
  EXPECT_FALSE(v.sound);
  EXPECT_FALSE(v.updata);
  EXPECT_EQ(v.autoupdata, 2);
  EXPECT_FALSE(v.loadDvdTip);
  EXPECT_FALSE(v.gpu);
  EXPECT_EQ(v.cpuCore, 1);
  EXPECT_EQ(v.downloadThread, 0);

  // With the file gone, the same call has to produce the fall-backs.
  QFile::remove(ini());
  const Values fresh = readDialogValues(ini(), env());
  EXPECT_EQ(fresh.soundFile, QStringLiteral("/opt/vantiro/Complete.wav"));
  EXPECT_EQ(fresh.batchCount, 0);
  EXPECT_EQ(fresh.threadMode, 3);
  EXPECT_TRUE(fresh.sound && fresh.updata && fresh.loadDvdTip && fresh.gpu);
  EXPECT_EQ(fresh.autoupdata, 0);
  EXPECT_EQ(fresh.cpuCore, 3);
  EXPECT_FALSE(QFile::exists(ini())); // reading never creates the file
}

TEST_F(SetupOptionsTest, WriteOneKeyAtOnceKeepingTheRest) {
  // The section in front and the existing BatchCount show that a write leaves other sections
  // alone, replaces a present key in place and appends new keys to [Setup] in call order.
  ASSERT_TRUE(writeFile(ini(), "[ProFiles]\nDefault=7\n[Setup]\nBatchCount=2\n"));
  EXPECT_TRUE(writeInteger(ini(), SetupKey::BatchCount, 5));
  EXPECT_TRUE(writeBool(ini(), SetupKey::Sound, false));
  EXPECT_TRUE(writeText(ini(), SetupKey::SoundFile, QStringLiteral("/a b/c.wav")));
  EXPECT_EQ(readFile(ini()),
            QByteArray("[ProFiles]\nDefault=7\n[Setup]\nBatchCount=5\nSound=0\nSoundFile=/a b/c.wav\n"));
  // A value the file cannot hold is refused and the file stays as it was.
  const QByteArray before = readFile(ini());
  // The line break would end the entry early and leave "name" as a line of its own.
  EXPECT_FALSE(writeText(ini(), SetupKey::SoundFile, QStringLiteral("bad\nname")));
  EXPECT_EQ(readFile(ini()), before);
}
