/*
 * Pins down how settings files are read, changed and saved, down to the exact bytes. The tests
 * work in a temporary folder and compare what IniFile returns with what is on disk afterwards.
 * Content is cached by path for the whole process: objects on one path see each other's writes,
 * and a change on disk is noticed at the next read. A write saves at once and touches only the
 * lines it concerns. Files that are too large or not text are refused, and writes to them stay in
 * memory.
 */
#include "platform/IniFile.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

using testsupport::readFile;
using testsupport::writeFile;

namespace {
struct IniFixture : ::testing::Test {
  QTemporaryDir dir;
  QString path(const QString &name = QStringLiteral("Se001.ini")) const { return dir.filePath(name); }
  // Writes the bytes exactly as given and opens them. A failed write is only recorded with
  // EXPECT_TRUE, since googletest's ASSERT macros need a function that returns void.
  IniFile fileWith(const QByteArray &bytes, const QString &name = QStringLiteral("Se001.ini")) {
    EXPECT_TRUE(writeFile(path(name), bytes));
    return IniFile(path(name));
  }
};

// Setup occurs twice in different case, Sound twice in the first block and once more in the
// second, and the title ends in an ideographic space. The key above the first section belongs to
// none.
const QByteArray kSample = "; settings\n"
                           "orphan=before any section\n"
                           "[Setup]\n"
                           "OutputDIR = /home/u/Videos/ \n"
                           "\tBatchCount\t=\t3\n"
                           "Sound=1\n"
                           "Sound=0\n"
                           ";Hidden=1\n"
                           "#Also=1\n"
                           "Equation=a=b=c\n"
                           "Empty=\n"
                           "Title=変換完了　\n"
                           "no equals sign here\n"
                           "[ ProFiles ]\n"
                           "Default=5\n"
                           "[setup]\n"
                           "Sound=7\n"
                           "Later=from the second block\n";
} // namespace

// Section and key names match without case and with outer blanks and tabs removed. Sections of the
// same name act as one, read from the top: Sound is found as 1 in the first block, while Later is
// found only in the second.
TEST_F(IniFixture, ReadsNamesWithoutCaseAndValuesTrimmed) {
  // def is "-" in all rows but the last, so that a missing key can be told from Empty, which
  // exists and reads as an empty string.
  struct Case {
    const char *section, *key, *def, *expected;
  };
  const Case cases[] = {
      {"Setup", "OutputDIR", "-", "/home/u/Videos/"},
      {"SETUP", "outputdir", "-", "/home/u/Videos/"},
      {"  Setup ", " OutputDIR\t", "-", "/home/u/Videos/"},
      {"Setup", "BatchCount", "-", "3"},
      {"Setup", "Sound", "-", "1"}, // first of the duplicates
      {"Setup", "Later", "-", "from the second block"},
      {"Setup", "Hidden", "-", "-"}, // a comment
      {";Hidden", "1", "-", "-"},
      {"Setup", "#Also", "-", "-"},
      {"Setup", "Equation", "-", "a=b=c"},
      {"Setup", "Empty", "-", ""},
      {"Setup", "Title", "-", "変換完了　"}, // an ideographic space is content
      {"Setup", "no equals sign here", "-", "-"},
      {"ProFiles", "Default", "-", "5"},
      {"profiles", "DEFAULT", "-", "5"},
      {"Setup", "orphan", "-", "-"},
      {"", "orphan", "-", "-"},
      {"Missing", "Sound", "-", "-"},
      {"Setup", "Missing", "fallback", "fallback"},
  };
  const IniFile ini = fileWith(kSample);
  for (const Case &c : cases)
    EXPECT_EQ(
        ini.readString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QString::fromUtf8(c.def)),
        QString::fromUtf8(c.expected))
        << c.section << "/" << c.key;

  EXPECT_EQ(ini.sections(), QStringList({"Setup", "ProFiles"}));
  // Keys come in file order over both blocks, each of them once; comments and the line without =
  // are left out.
  EXPECT_EQ(ini.keys("setup"),
            QStringList({"OutputDIR", "BatchCount", "Sound", "Equation", "Empty", "Title", "Later"}));
  EXPECT_TRUE(ini.sectionExists("PROFILES"));
  EXPECT_FALSE(ini.sectionExists("LastClick"));
  EXPECT_TRUE(ini.valueExists("Setup", "empty"));
  EXPECT_FALSE(ini.valueExists("Setup", "Hidden"));
}

TEST_F(IniFixture, BomAndCrlfReadLikeThePlainFile) {
  QByteArray crlf = kSample;
  crlf.replace("\n", "\r\n");
  const IniFile plain = fileWith(kSample, "plain.ini");
  const IniFile windows = fileWith("\xEF\xBB\xBF" + crlf, "windows.ini");
  EXPECT_EQ(windows.sections(), plain.sections());
  for (const QString &key : plain.keys("Setup"))
    EXPECT_EQ(windows.readString("Setup", key, "-"), plain.readString("Setup", key, "-")) << qPrintable(key);
  // A fixed value, in case both files had read back equally wrong. The blank before the CR must be
  // trimmed here as well.
  EXPECT_EQ(windows.readString("Setup", "OutputDIR"), QStringLiteral("/home/u/Videos/"));

  // A BOM directly before the first section still leaves it a section.
  const IniFile bomFirst = fileWith("\xEF\xBB\xBF[Setup]\r\nGPU=1", "bom.ini");
  EXPECT_TRUE(bomFirst.readBool("Setup", "GPU", false));
}

TEST_F(IniFixture, MissingFileReadsEmpty) {
  const IniFile ini(path("absent.ini"));
  EXPECT_EQ(ini.readString("Setup", "OutputDIR", "d"), QStringLiteral("d"));
  EXPECT_EQ(ini.readInteger("Setup", "ThreadMode", 3), 3);
  EXPECT_TRUE(ini.readBool("Setup", "GPU", true));
  EXPECT_TRUE(ini.sections().isEmpty());
  EXPECT_FALSE(ini.sectionExists("Setup"));
  EXPECT_FALSE(QFile::exists(path("absent.ini")));
  IniFile w(path("absent.ini"));
  EXPECT_TRUE(w.deleteKey("Setup", "x")); // nothing to do, nothing created
  EXPECT_TRUE(w.eraseSection("Setup"));
  EXPECT_FALSE(QFile::exists(path("absent.ini")));
}

// A number must fill the whole text, in plain decimal with a dot. 99999999999 is too large for int
// and gives the default there, yet it reads as a double and as true. Booleans take true and false
// in any case, or an integer where anything but 0 is true; 1.5 and 1e3 are neither.
TEST_F(IniFixture, NumbersAndBooleansFallBackToTheDefault) {
  struct Case {
    const char *text;
    int integer; // default -99
    double real; // default -0.5
    int boolean; // default: 2 stands for "the default was returned"
  };
  const Case cases[] = {
      {"12", 12, 12.0, 1},
      {"-7", -7, -7.0, 1},
      {"+3", 3, 3.0, 1},
      {"0", 0, 0.0, 0},
      {"12abc", -99, -0.5, 2},
      {"", -99, -0.5, 2},
      {"0x10", -99, -0.5, 2},
      {"1.5", -99, 1.5, 2},
      {"1,5", -99, -0.5, 2},
      {"1e3", -99, 1000.0, 2},
      {"99999999999", -99, 99999999999.0, 1},
      {"abc", -99, -0.5, 2},
      {"inf", -99, -0.5, 2},
      {"nan", -99, -0.5, 2},
      {"true", -99, -0.5, 1},
      {"FALSE", -99, -0.5, 0},
      {"True", -99, -0.5, 1},
      {"yes", -99, -0.5, 2},
      {"2", 2, 2.0, 1},
      {"1 2", -99, -0.5, 2},
      {"１２", -99, -0.5, 2}, // full-width digits are not decimal text here
  };
  QByteArray body = "[N]\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    body += "k" + QByteArray::number(qulonglong(i)) + "=" + cases[i].text + "\n";
  const IniFile ini = fileWith(body);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const QString key = "k" + QString::number(i);
    const Case &c = cases[i];
    EXPECT_EQ(ini.readInteger("N", key, -99), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(ini.readFloat("N", key, -0.5), c.real) << c.text;
    // A single read could not tell a parsed value from the default, so the key is read with both
    // defaults.
    if (c.boolean == 2) {
      EXPECT_TRUE(ini.readBool("N", key, true)) << c.text;
      EXPECT_FALSE(ini.readBool("N", key, false)) << c.text;
    } else {
      // The default passed is the opposite of the expected answer, so falling back to it fails:
      // for "0" the default is true and false is expected.
      EXPECT_EQ(ini.readBool("N", key, c.boolean == 0), c.boolean == 1) << c.text;
    }
  }
}

// Lines that a write does not concern keep their bytes, including two bytes that are not valid
// UTF-8, so the file cannot simply be decoded and written out again.
TEST_F(IniFixture, WritesKeepEveryOtherLineAndItsOrder) {
  const QByteArray original = "\xEF\xBB\xBF; comment\r\n"
                              "[Setup]\r\n"
                              "  BatchCount = 3  \r\n"
                              "Sound=1\r\n"
                              "\r\n"
                              "; trailing comment of Setup\r\n"
                              "[ProFiles]\r\n"
                              "Default=5\r\n"
                              "junk \x82\xa0 (not UTF-8)\r\n"
                              "[LastClick]\r\n"
                              "Root=2";
  IniFile ini = fileWith(original);
  EXPECT_TRUE(ini.writeInteger("setup", "BATCHCOUNT", 7));               // replaced in place, spelling kept
  EXPECT_TRUE(ini.writeString("Setup", "SoundFile", "/x/Complete.wav")); // after the last key
  EXPECT_TRUE(ini.writeString("LastClick", "Subitem", "4")); // section at the end without a line end
  EXPECT_TRUE(ini.writeBool("Update", "Updata", true));      // new section at the end
  // New lines take the file's CRLF, and Root=2 gets the line end it lacked before Subitem follows.
  // SoundFile goes right after Sound=1, ahead of the blank line and the comment. The replaced line
  // is written anew as BatchCount=7, without its old indent and blanks.
  const QByteArray expected = "\xEF\xBB\xBF; comment\r\n"
                              "[Setup]\r\n"
                              "BatchCount=7\r\n"
                              "Sound=1\r\n"
                              "SoundFile=/x/Complete.wav\r\n"
                              "\r\n"
                              "; trailing comment of Setup\r\n"
                              "[ProFiles]\r\n"
                              "Default=5\r\n"
                              "junk \x82\xa0 (not UTF-8)\r\n"
                              "[LastClick]\r\n"
                              "Root=2\r\n"
                              "Subitem=4\r\n"
                              "[Update]\r\n"
                              "Updata=1\r\n";
  EXPECT_EQ(readFile(path()), expected);
}

// A last line without a line end that ends in CR keeps its CR when a new key is written after it;
// every value reads the same afterwards. The second file is a fuzzer's input.
TEST_F(IniFixture, ALastLineEndingInCrKeepsItsValueWhenAKeyFollows) {
  const QByteArray files[] = {
      QByteArray("[S]\nk=v\r"),
      QByteArray("[S]\r\nk=v\r\r"),
  };
  for (const QByteArray &bytes : files) {
    IniFile ini = fileWith(bytes);
    // Taken before the write, because a line end added after the final CR could merge with it and
    // alter what the last line reads as.
    std::vector<std::tuple<QString, QString, QString>> before;
    for (const QString &s : ini.sections())
      for (const QString &k : ini.keys(s))
        before.emplace_back(s, k, ini.readString(s, k));
    ASSERT_FALSE(before.empty());
    const QString section = std::get<0>(before.back());
    ASSERT_TRUE(ini.writeString(section, QStringLiteral("Added"), QStringLiteral("1")));
    EXPECT_EQ(ini.readString(section, QStringLiteral("Added")), QStringLiteral("1"));
    EXPECT_TRUE(readFile(path()).startsWith(bytes));
    for (const auto &[s, k, v] : before)
      EXPECT_EQ(ini.readString(s, k), v) << k.toStdString();
  }
  // The fuzzer's input that found it holds NUL and control bytes: such a file is refused, and a
  // write goes to this run's copy only, never onto the file.
  const QByteArray binary = QByteArray::fromHex(
      "efbb6c652e6effffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
      "ffffffffffffffffffff613a010a404529bbbf3bbbbf3b20636f6dffffffffffffff73745d0a653d3535373535353535"
      "35350d0a0def0000636f6d6d305b6e643d353537353535353535340d0a0def0000636f0a5b4573745d0a653d35353735"
      "3535353535350d0a0def0000636f6d6d305b6e646e643d35353535350d0a0def0000636f6d305b6e643d353537353535"
      "353535360d0d");
  IniFile ini = fileWith(binary);
  EXPECT_EQ(ini.refusal(), IniFile::Refusal::NotText);
  // True means only that the value was taken in; refusal() is what tells that nothing reaches the
  // disk.
  EXPECT_TRUE(ini.writeString(QStringLiteral("S"), QStringLiteral("Added"), QStringLiteral("1")));
  EXPECT_EQ(readFile(path()), binary);
}

TEST_F(IniFixture, NewFileAndEmptySectionGetLinesInPlace) {
  IniFile ini(path("new.ini"));
  EXPECT_TRUE(ini.writeString("Setup", "OutputDIR", "  /v/  "));
  EXPECT_TRUE(ini.writeInteger("Setup", "CpuCore", 7));
  EXPECT_EQ(readFile(path("new.ini")), QByteArray("[Setup]\nOutputDIR=/v/\nCpuCore=7\n"));

  IniFile sparse = fileWith("[A]\n; only a comment\n[B]\nx=1\n", "sparse.ini");
  // With no key in [A] to follow, the new line goes directly below the header. Asking for "a"
  // finds [A] and keeps its spelling.
  EXPECT_TRUE(sparse.writeString("a", "k", "v"));
  EXPECT_EQ(readFile(path("sparse.ini")), QByteArray("[A]\nk=v\n; only a comment\n[B]\nx=1\n"));
}

// deleteKey matches without case as well, so x=2 and X=4 both go from [B], and eraseSection takes
// [A] and [a] together with the comment inside. The line before the first section stays.
TEST_F(IniFixture, EraseSectionAndDeleteKey) {
  IniFile ini = fileWith("top=1\n[A]\nx=1\n; a's comment\n[B]\nx=2\ny=3\nX=4\n[a]\nz=5\n");
  EXPECT_TRUE(ini.deleteKey("b", "x")); // every occurrence
  EXPECT_EQ(readFile(path()), QByteArray("top=1\n[A]\nx=1\n; a's comment\n[B]\ny=3\n[a]\nz=5\n"));
  EXPECT_FALSE(ini.valueExists("B", "x"));
  EXPECT_TRUE(ini.deleteKey("B", "nothing"));
  EXPECT_TRUE(ini.eraseSection("A")); // both blocks
  EXPECT_EQ(readFile(path()), QByteArray("top=1\n[B]\ny=3\n"));
  EXPECT_FALSE(ini.sectionExists("a"));
  EXPECT_EQ(ini.sections(), QStringList({"B"}));
}

// Text that would not read back as written is refused: a line break starts a new line, a key
// beginning with ; or # turns into a comment, and a=b would be read as key a. Control characters
// inside names and values are refused too, among them tab, DEL and U+0085. A section must have a
// name that is not blank.
TEST_F(IniFixture, RefusedNamesAndValuesLeaveTheFileUnchanged) {
  struct Case {
    QString section, key, value;
  };
  const Case cases[] = {
      {"Setup", "Key", "line\nbreak"},
      {"Setup", "Key", "cr\rhere"},
      {"Setup", "Key", "tab\tin"},
      {"Setup", "Key", QString("nul") + QChar(0)},
      {"Setup", "Key", "del\x7f"},
      {"Setup", "Key", QString("c1") + QChar(0x85)},
      {"Se\ntup", "Key", "v"},
      {"Setup", "K\x01", "v"},
      {"[Setup", "Key", "v"},
      {"Set]up", "Key", "v"},
      {"Setup", "a=b", "v"},
      {"", "Key", "v"},
      {"  ", "Key", "v"},
      {"Setup", "", "v"},
      {"Setup", "[Key", "v"},
      {"Setup", ";Key", "v"},
      {"Setup", "#Key", "v"},
  };
  const QByteArray original = "[Setup]\nKey=old\n";
  IniFile ini = fileWith(original);
  for (const Case &c : cases) {
    EXPECT_FALSE(ini.writeString(c.section, c.key, c.value)) << qPrintable(c.section + "/" + c.key);
    EXPECT_EQ(readFile(path()), original);
  }
  // readFloat does not accept inf or nan, so such a value could not be read back.
  EXPECT_FALSE(ini.writeFloat("Setup", "Key", qInf()));
  EXPECT_FALSE(ini.writeFloat("Setup", "Key", qQNaN()));
  EXPECT_EQ(readFile(path()), original);
}

// A save reports false where the folder is missing or the path is itself a folder; it neither
// creates the missing folders nor replaces the existing one.
TEST_F(IniFixture, WritesThatCannotBeSavedReportFalse) {
  IniFile noFolder(dir.filePath("no/such/folder/Se001.ini"));
  EXPECT_FALSE(noFolder.writeString("Setup", "Key", "v"));
  EXPECT_FALSE(QDir(dir.filePath("no")).exists());

  ASSERT_TRUE(QDir(dir.path()).mkdir("isAFolder"));
  IniFile folder(dir.filePath("isAFolder"));
  EXPECT_FALSE(folder.writeBool("Setup", "Key", true));
  EXPECT_TRUE(QFileInfo(dir.filePath("isAFolder")).isDir());
}

TEST_F(IniFixture, SavesAtomicallyAndRoundTripsThroughANewObject) {
  {
    IniFile ini(path());
    EXPECT_TRUE(ini.writeString("Setup", "OutputDIR", "/home/ユーザー/ビデオ/"));
    EXPECT_TRUE(ini.writeInteger("Setup", "CpuCore", -12));
    EXPECT_TRUE(ini.writeFloat("Setup", "Ratio", 0.1));
    EXPECT_TRUE(ini.writeFloat("Setup", "Big", 1.25e20));
    EXPECT_TRUE(ini.writeBool("Setup", "GPU", false));
    // Only the first = splits key and value, and ; opens a comment only at the start of a line, so
    // this value comes back whole.
    EXPECT_TRUE(ini.writeString("ProFiles", "Recent_1", "MP4 = H.264 ; AAC"));
  }
  // Hidden files are listed too, so a temporary file left by a save would show.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({"Se001.ini"}));

  const IniFile again(path());
  EXPECT_EQ(again.readString("setup", "outputdir"), QStringLiteral("/home/ユーザー/ビデオ/"));
  EXPECT_EQ(again.readInteger("Setup", "CpuCore", 0), -12);
  // Compared exactly: the text written must hold enough digits to give back the same double.
  EXPECT_EQ(again.readFloat("Setup", "Ratio", 0), 0.1);
  EXPECT_EQ(again.readFloat("Setup", "Big", 0), 1.25e20);
  EXPECT_FALSE(again.readBool("Setup", "GPU", true));
  EXPECT_EQ(again.readString("ProFiles", "Recent_1"), QStringLiteral("MP4 = H.264 ; AAC"));
}

// The reader has already found the file missing, so its first answer of -1 must not stick.
TEST_F(IniFixture, EveryObjectSeesTheOthersWritesAtOnce) {
  IniFile reader(path());
  IniFile writer(path());
  EXPECT_EQ(reader.readInteger("Setup", "BatchCount", -1), -1);
  EXPECT_TRUE(writer.writeInteger("Setup", "BatchCount", 4));
  EXPECT_EQ(reader.readInteger("Setup", "BatchCount", -1), 4);
  EXPECT_TRUE(writer.writeInteger("Setup", "BatchCount", 5));
  EXPECT_EQ(reader.readInteger("Setup", "BatchCount", -1), 5);
}

// With a German decimal comma 1.5 would be saved as 1,5, which readFloat rejects.
TEST_F(IniFixture, FloatsUseADotUnderACommaLocale) {
  const QLocale previous;
  // Copied into a string, because a later setlocale call may overwrite the text it returned.
  const std::string previousC = std::setlocale(LC_ALL, nullptr);
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; the Qt default locale still is German
  IniFile ini(path());
  EXPECT_TRUE(ini.writeFloat("Setup", "Ratio", 1.5));
  EXPECT_TRUE(ini.writeFloat("Setup", "Tiny", -0.000125));
  // Everything is gathered before the locales are put back and compared only afterwards, so the
  // checks and the tests that follow run under the usual ones.
  const QByteArray bytes = readFile(path());
  const double ratio = ini.readFloat("Setup", "Ratio", 0);
  const double tiny = ini.readFloat("Setup", "Tiny", 0);
  std::setlocale(LC_ALL, previousC.c_str());
  QLocale::setDefault(previous);
  EXPECT_EQ(bytes, QByteArray("[Setup]\nRatio=1.5\nTiny=-0.000125\n"));
  EXPECT_EQ(ratio, 1.5);
  EXPECT_EQ(tiny, -0.000125);
}

namespace {
// Backdates the file's modification time, as for a settings file left from an earlier day.
// Bytes of a literal that holds NULs.
template <size_t N> QByteArray bytesOf(const char (&text)[N]) { return QByteArray(text, N - 1); }

// ReadWrite opens the file without truncating it, so content and size stay and only the time
// moves. The tests that count reads call this first, so that the file does not look freshly
// changed.
void age(const QString &file, int seconds) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}
} // namespace

// U+FEFF is EF BB BF in UTF-8, the same bytes as the mark at the start of the file. Only at the
// very start are they a mark; further down they belong to the key.
TEST_F(IniFixture, AKeyStartingWithAByteOrderMarkReadsBack) {
  const QString key = QChar(0xFEFF) + QStringLiteral("Key");
  IniFile ini = fileWith("\xEF\xBB\xBF[Setup]\nKey=plain\n");
  for (const char *value : {"first", "second"})
    EXPECT_TRUE(ini.writeString("Setup", key, QString::fromLatin1(value)));
  EXPECT_EQ(ini.readString("Setup", key), QStringLiteral("second"));
  EXPECT_EQ(ini.readString("Setup", "Key"), QStringLiteral("plain")); // a different key
  EXPECT_EQ(ini.keys("Setup"), QStringList({"Key", key}));
  // One line for it, and the file's own mark still only at its start.
  EXPECT_EQ(readFile(path()), QByteArray("\xEF\xBB\xBF[Setup]\nKey=plain\n\xEF\xBB\xBFKey=second\n"));
  EXPECT_EQ(IniFile(path()).readString("Setup", key), QStringLiteral("second"));
}

TEST_F(IniFixture, TheFileIsReadOnceUntilItChangesOnDisk) {
  IniFile ini = fileWith("[Setup]\nBatchCount=3\n");
  age(path(), 60);
  const int before = IniFile::readCount(path());
  // Fifty new objects cost one read between them, so the cache must go by path and not by object.
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(IniFile(path()).readInteger("Setup", "BatchCount", -1), 3);
  EXPECT_EQ(IniFile::readCount(path()) - before, 1);

  // Rewritten in place with the same size (another program's editor), at once or later: seen.
  ASSERT_TRUE(writeFile(path(), "[Setup]\nBatchCount=4\n"));
  EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), 4);
  ASSERT_TRUE(writeFile(path(), "[Setup]\nBatchCount=5\n"));
  EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), 5);
  // Backdating must not change the answer, and from this older time the rewrite to 6 must be
  // noticed again.
  age(path(), 30);
  EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), 5);
  ASSERT_TRUE(writeFile(path(), "[Setup]\nBatchCount=6\n"));
  EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), 6);
  // Replaced by another file, then removed.
  ASSERT_TRUE(writeFile(path("other.ini"), "[Setup]\nBatchCount=7\n"));
  ASSERT_TRUE(QFile::remove(path()) && QFile::rename(path("other.ini"), path()));
  EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), 7);
  ASSERT_TRUE(QFile::remove(path()));
  EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), -1);

  // A write is not read back: the process knows what it saved.
  EXPECT_TRUE(ini.writeInteger("Setup", "BatchCount", 8));
  const int afterWrite = IniFile::readCount(path());
  EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), 8);
  EXPECT_EQ(IniFile::readCount(path()), afterWrite);
}

TEST_F(IniFixture, ReadingManyFilesKeepsOnlyTheRecentOnesInMemory) {
  // A caller going through hundreds of files (or a file name that changes each time) must not make
  // the cache grow without end: the files read longest ago are forgotten and read again when asked.
  const QString first = path(QStringLiteral("first.ini"));
  ASSERT_TRUE(writeFile(first, "[Setup]\nBatchCount=1\n"));
  age(first, 60);
  EXPECT_EQ(IniFile(first).readInteger("Setup", "BatchCount", -1), 1);
  EXPECT_EQ(IniFile::readCount(first), 1);
  QString last;
  // 300 different paths are more than the cache holds. i doubles as the stored value, so an answer
  // taken from the wrong file would show.
  for (int i = 0; i < 300; ++i) {
    last = path(QStringLiteral("many%1.ini").arg(i));
    ASSERT_TRUE(writeFile(last, QStringLiteral("[Setup]\nBatchCount=%1\n").arg(i).toUtf8()));
    age(last, 60);
    EXPECT_EQ(IniFile(last).readInteger("Setup", "BatchCount", -1), i);
  }
  // The count goes with the cached entry and starts from 0 once the path is forgotten, so the 1
  // after the next read is a new count.
  EXPECT_EQ(IniFile::readCount(first), 0) << "forgotten";
  EXPECT_EQ(IniFile(first).readInteger("Setup", "BatchCount", -1), 1);
  EXPECT_EQ(IniFile::readCount(first), 1) << "read again from the disk";
  EXPECT_EQ(IniFile(last).readInteger("Setup", "BatchCount", -1), 299);
  EXPECT_EQ(IniFile::readCount(last), 1) << "the recent ones stay known";
}

TEST_F(IniFixture, OversizedAndBinaryFilesAreRefusedAndNeverWritten) {
  QByteArray oversized = "[Setup]\nBatchCount=3\n";
  // The padding makes the file 21 bytes longer than MaxFileSize, with a valid BatchCount=3 at the
  // front: the default returned further down shows that a refused file is not used in part.
  oversized += QByteArray(IniFile::MaxFileSize, ';');
  // bytesOf is needed for the last two rows, as a plain literal would end at its first NUL.
  const struct Case {
    const char *what;
    QByteArray bytes;
    IniFile::Refusal refusal;
  } cases[] = {
      {"too large", oversized, IniFile::Refusal::TooLarge},
      {"binary", bytesOf("[Setup]\nBatchCount=3\n\0\x01\x02garbage\xff"), IniFile::Refusal::NotText},
      {"a NUL in a value", bytesOf("[Setup]\nBatchCount=3\0\n"), IniFile::Refusal::NotText},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    IniFile ini = fileWith(c.bytes);
    age(path(), 60);
    const int reads = IniFile::readCount(path());
    EXPECT_EQ(ini.refusal(), c.refusal);
    EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), -1);
    EXPECT_TRUE(ini.sections().isEmpty());
    // This run goes on with what it writes; the file stays as it was.
    EXPECT_TRUE(ini.writeInteger("Setup", "BatchCount", 9));
    // A new object sees the 9 too, so the copy in memory belongs to the path.
    EXPECT_EQ(IniFile(path()).readInteger("Setup", "BatchCount", -1), 9);
    EXPECT_TRUE(ini.eraseSection("Setup"));
    EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), -1);
    // Neither the write nor the erase may reach the disk, though both reported success.
    EXPECT_EQ(readFile(path()), c.bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Se001.ini"}));
    if (c.refusal == IniFile::Refusal::TooLarge)
      EXPECT_EQ(IniFile::readCount(path()), reads); // not read at all
    // Put right on disk, the file is read again.
    ASSERT_TRUE(writeFile(path(), "[Setup]\nBatchCount=4\n"));
    // The change on disk lifts the refusal, and the file's content takes the place of what this
    // run held in memory.
    EXPECT_EQ(ini.refusal(), IniFile::Refusal::None);
    EXPECT_EQ(ini.readInteger("Setup", "BatchCount", -1), 4);
  }
}
