// Reading SRT and ASS files into cues: encodings, timings, tags, styles and the order of the cues.
#include "core/SubtitleFiles.h"
#include "TestSupport.h"
#include "model/Task.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Each test writes its bytes to a file, runs MakeSub on it and compares the cues it gets back.
// gtest builds a new fixture for each test, so the directory is fresh and goes away with it.
class SubtitleFiles : public ::testing::Test {
protected:
  QTemporaryDir dir;
  // The check is an EXPECT because gtest's ASSERT macros need a void function. The loops reuse one
  // name, such as tags.srt, so a write has to replace what the file held before.
  QString write(const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
  }
  // MakeSub into a fresh task; the cues it left.
  TMySubList read(const QString &path, bool *result = nullptr) {
    TDVDItem task;
    const bool r = MakeSub(path, task);
    if (result) *result = r;
    // Holding the loaded list in a local keeps it alive while it is copied out. The two checks
    // state the rule for MakeSub: it leaves a list in the task even when it fails, and returns
    // true exactly when that list has cues.
    const SubCues cues = task.SubText.load();
    EXPECT_TRUE(cues);
    EXPECT_EQ(r, cues && !cues->empty());
    return cues ? *cues : TMySubList{};
  }
};

QByteArray utf8(const QString &s) { return s.toUtf8(); }

// The second cue ends the file without a blank line, so the reader has to close it at the end of
// input as well as at an empty line.
const QString JapaneseSrt = QString::fromUtf16(u"1\r\n00:00:01,500 --> 00:00:04,000\r\n"
                                               u"こんにちは\r\n¿Qué tal?\r\n\r\n"
                                               u"2\r\n00:00:05,000 --> 00:00:06,250\r\nさようなら\r\n");

TEST_F(SubtitleFiles, SrtInEveryEncodingGivesTheSameCues) {
  QStringEncoder utf16(QStringEncoder::Utf16LE);
  // QStringEncoder writes no byte order mark unless asked, so the mark is put in front by hand.
  const QByteArray le = QByteArray("\xFF\xFE") + QByteArray(utf16(JapaneseSrt));
  QStringEncoder utf16be(QStringEncoder::Utf16BE);
  const QByteArray be = QByteArray("\xFE\xFF") + QByteArray(utf16be(JapaneseSrt));
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"plain.srt", utf8(JapaneseSrt)},
      {"bom.srt", QByteArray("\xEF\xBB\xBF") + utf8(JapaneseSrt)},
      {"utf16le.srt", le},
      {"utf16be.srt", be},
      {"lf.srt", utf8(QString(JapaneseSrt).replace(CRLF, "\n"))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TMySubList cues = read(write(c.name, c.bytes));
    ASSERT_EQ(cues.size(), 2u);
    // Times are in microseconds: 00:00:01,500 is 1.5 s, hence 1500000.
    EXPECT_EQ(cues[0].Start, 1500000);
    EXPECT_EQ(cues[0].Ends, 4000000);
    // Cue lines are joined with CRLF whatever the file used, so the case with bare LF expects the
    // same text.
    EXPECT_EQ(cues[0].Text, QString::fromUtf16(u"こんにちは\r\n¿Qué tal?\r\n"));
    EXPECT_EQ(cues[1].Start, 5000000);
    EXPECT_EQ(cues[1].Ends, 6250000);
    // the last cue, without a blank line after it, keeps its text
    EXPECT_EQ(cues[1].Text, QString::fromUtf16(u"さようなら\r\n"));
    EXPECT_EQ(cues[0].Font.Name, QString::fromUtf16(u"微软雅黑"));
    EXPECT_EQ(cues[0].Font.Size, 20);
    EXPECT_EQ(cues[0].Font.Color, QColor(255, 255, 255));
    EXPECT_EQ(cues[0].Alignment, 2);
    // SRT has no script height, and 0 says so. Drawing then sizes the text at 5 % of the frame
    // height, for example 54 pixels on 1080 lines.
    EXPECT_EQ(cues[0].scale, 0);
    EXPECT_TRUE(cues[0].Style.isEmpty());
  }
}

TEST_F(SubtitleFiles, LinesThatAreNotUtf8AreReadFromTheLocalCodePage) {
  // "日本語です" in CP932 on one line, UTF-8 on the next, a real question mark after both.
  const QByteArray cp932("\x93\xfa\x96\x7b\x8c\xea\x82\xc5\x82\xb7?");
  const QByteArray file = "1\n00:00:01,000 --> 00:00:02,000\n" + cp932 + "\n" +
                          utf8(QString::fromUtf16(u"日本語です?")) + "\nWhy?\n";
  const TMySubList cues = read(write("mixed.srt", file));
  ASSERT_EQ(cues.size(), 1u);
  // The encoding is chosen for each line separately: one choice for the whole file would garble
  // one of the first two lines. The real question marks show that a "?" in the text neither gets
  // lost nor spoils the choice.
  EXPECT_EQ(cues[0].Text, QString::fromUtf16(u"日本語です?\r\n日本語です?\r\nWhy?\r\n"));

  // Another code page can be named; bytes that no code page explains still give a line.
  EXPECT_EQ(DecodeSubLine("caf\xe9", "WINDOWS-1252"), QString::fromUtf16(u"café"));
  EXPECT_EQ(DecodeSubLine("\xFF\xFF", "NO-SUCH-CODE-PAGE").size(), 2);
  EXPECT_EQ(DecodeSubLine("plain ? text"), "plain ? text");
}

TEST_F(SubtitleFiles, SrtTagsAndCueBoundaries) {
  // Tags are cut out and set their flag for the whole cue, even when they enclose one word. A "{"
  // or "<" that is never closed loses just itself, which leaves two spaces. A number right after a
  // text line is text, and so is an empty line followed by something other than a number.
  const struct {
    const char *text; // the cue's text lines
    const char *want;
    bool bold, italic, underline;
  } cases[] = {
      {"<b>Hello</b> {x}world", "Hello world\r\n", true, false, false},
      {"<B>Loud</B>", "Loud\r\n", true, false, false},
      {"<I>lean</i> <u>under</U>", "lean under\r\n", false, true, true},
      {"<font color=\"#ff0000\">red</font>", "red\r\n", false, false, false},
      {"a > b < c", "a > b  c\r\n", false, false, false},
      {"open { never closed", "open  never closed\r\n", false, false, false},
      {"line one\n2019", "line one\r\n2019\r\n", false, false, false},
      {"before\n\nafter", "before\r\n\r\nafter\r\n", false, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const TMySubList cues =
        read(write("tags.srt", QByteArray("1\n00:00:01,000 --> 00:00:02,000\n") + c.text + "\n"));
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(cues[0].Text, QString::fromUtf8(c.want));
    EXPECT_EQ(cues[0].Font.Bold, c.bold);
    EXPECT_EQ(cues[0].Font.Italic, c.italic);
    EXPECT_EQ(cues[0].Font.Underline, c.underline);
  }

  // A number after an empty line starts the next cue; cues come out sorted by start.
  const TMySubList cues =
      read(write("two.srt", "junk\n5\n00:00:09,000 --> 00:00:10,000\nlate\n\n"
                            "2019\nnot a timing\n00:00:01,000 --> 00:00:02,000\nearly\n\n"));
  // "junk" comes before any cue number and is skipped. "2019" follows an empty line, so here it
  // opens a cue, and "not a timing" is passed over until the timing line. The empty line between
  // the cues is not part of the text of "late".
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0].Text, "early\r\n");
  EXPECT_EQ(cues[1].Text, "late\r\n");

  // Nothing that looks like a cue: no cues and false.
  bool result = true;
  // Through the checks in read, a file without cues, an empty file and a missing file must each
  // still leave an empty list in the task, not a null one.
  EXPECT_TRUE(read(write("none.srt", "hello\n\nworld\n"), &result).empty());
  EXPECT_FALSE(result);
  EXPECT_TRUE(read(write("empty.srt", "")).empty());
  EXPECT_TRUE(read(dir.filePath("missing.srt"), &result).empty());
  EXPECT_FALSE(result);
  // The extension decides, in any letter case.
  EXPECT_EQ(read(write("upper.SrT", "1\n00:00:01,000 --> 00:00:02,000\nX\n")).size(), 1u);
}

// Ends just after the event format line, so a test appends its Dialogue lines directly.
// AssWithoutItsSectionsGivesNoCues cuts this text at "Title:", "[Events]" and "Format: Layer" and
// removes the PlayResY line, so those strings must stay as they are.
const char *const AssHeader =
    "[Script Info]\r\n"
    "Title: test\r\n"
    "PlayResY: 288\r\n"
    "\r\n"
    "[V4+ Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, Bold, Italic, "
    "Underline, Alignment\r\n"
    "Style: Default,Noto Sans,24,&H0000FFFF,&H00000000,-1,0,0,2\r\n"
    "Style: Top,Serif,18.6,&H00FF8040,&H00000000,1,-1,-1,8\r\n"
    "Style: Odd,Sans,big,&HZZ,&H0,0,0,0,x\r\n"
    "\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

TEST_F(SubtitleFiles, AssStylesColoursAndTexts) {
  // The events are out of time order on purpose. Sorted by start they come out as Default, Top,
  // Odd, Nowhere and the drawing; the empty line and the Comment line give no cue, which leaves
  // five.
  const QByteArray events = "Dialogue: 0,0:00:05.00,0:00:06.00,Top,,0,0,0,,Second, with a comma\r\n"
                            "Dialogue: 0,0:00:01.50,0:00:03.00,*Default,,0,0,0,,{\\an8}Hi\\NThere\r\n"
                            "\r\n"
                            "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,not shown\r\n"
                            "Dialogue: 0,0:00:05.00,0:00:07.00,Odd,,0,0,0,,{\\b1}same {\\i1}start\\nlater\r\n"
                            "Dialogue: 0,0:00:08.00,0:00:09.00,Nowhere,,0,0,0,,{a{b}c}left\r\n"
                            "Dialogue: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,{\\p1}m 0 0 l 1 1{\\p0}\r\n";
  const TMySubList cues = read(write("styled.ass", QByteArray(AssHeader) + events));
  ASSERT_EQ(cues.size(), 5u);

  EXPECT_EQ(cues[0].Start, 1500000);
  EXPECT_EQ(cues[0].Ends, 3000000);
  // The asterisk before the style name is dropped, otherwise the lookup would miss the style.
  EXPECT_EQ(cues[0].Style, "Default");
  // The {\an8} block is removed without being applied: the alignment checked below is still the
  // style's 2. Unlike SRT text, the last line has no CRLF after it.
  EXPECT_EQ(cues[0].Text, "Hi\r\nThere");
  EXPECT_EQ(cues[0].Font.Name, "Noto Sans");
  EXPECT_EQ(cues[0].Font.Size, 24);
  EXPECT_EQ(cues[0].Font.Color, QColor(255, 255, 0)); // &H0000FFFF is yellow
  EXPECT_TRUE(cues[0].Font.Bold);                     // -1
  EXPECT_FALSE(cues[0].Font.Italic);
  EXPECT_EQ(cues[0].Alignment, 2);
  EXPECT_EQ(cues[0].scale, 288);

  // Equal starts keep the file's order.
  EXPECT_EQ(cues[1].Style, "Top");
  // Text is the last column, so it takes the rest of the line, commas included.
  EXPECT_EQ(cues[1].Text, "Second, with a comma");
  // ASS colours run blue, green, red from the high end: in &H00FF8040 blue is FF, green 80 and red
  // 40.
  EXPECT_EQ(cues[1].Font.Color, QColor(0x40, 0x80, 0xFF));
  // The fractional size 18.6 is rounded, not cut to 18.
  EXPECT_EQ(cues[1].Font.Size, 19);
  EXPECT_FALSE(cues[1].Font.Bold); // 1 is not bold
  EXPECT_TRUE(cues[1].Font.Italic);
  EXPECT_TRUE(cues[1].Font.Underline);
  EXPECT_EQ(cues[1].Alignment, 8);

  // Unreadable style values fall back.
  EXPECT_EQ(cues[2].Text, "same start\r\nlater");
  EXPECT_EQ(cues[2].Font.Size, 20);
  EXPECT_EQ(cues[2].Font.Color, QColor(255, 255, 255));
  EXPECT_EQ(cues[2].Alignment, 2);

  // A style the file does not define: readable defaults at the bottom centre; nested blocks go.
  EXPECT_EQ(cues[3].Text, "left");
  EXPECT_EQ(cues[3].Alignment, 2);
  EXPECT_EQ(cues[3].Font.Color, QColor(255, 255, 255));
  EXPECT_GT(cues[3].Font.Size, 8);

  // A drawing gives an empty text.
  EXPECT_EQ(cues[4].Start, 9000000);
  // The commands between {\p1} and {\p0} are shapes, not words. The cue itself stays in the list.
  EXPECT_TRUE(cues[4].Text.isEmpty());
}

// An alignment code off the numeric keypad (1..9) is unreadable and gives the bottom centre. The
// first style line is a fuzzer's input: two style lines run together by NUL bytes.
TEST_F(SubtitleFiles, AssAlignmentOffTheKeypadReadsAsBottomCentre) {
  // Counted by commas, the run-together line has "30", the second style's font size, in the
  // seventh column, Alignment. That is a readable number but not a keypad code.
  static const char styles[] =
      "[Script Info]\nPlayResY: 720\n\n[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, Alignment\n"
      "Style: Default,Arial,40,&H00FFFFFF,\t\0\0\0\0\0\0\0yle: Top,Arial,30,&H0000FFFF,-1,0,8\n"
      "Style: Below,Sans,20,&H0,0,0,-1\n"
      "Style: Keypad,Sans,20,&H0,0,0,7\n"
      "Style: Zero,Sans,20,&H0,0,0,0\n\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\n"
      "Dialogue: 0,0:00:02.00,0:00:03.00,Below,,0,0,0,,b\n"
      "Dialogue: 0,0:00:03.00,0:00:04.00,Keypad,,0,0,0,,c\n"
      "Dialogue: 0,0:00:04.00,0:00:05.00,Zero,,0,0,0,,d\n";
  // The length is passed because a plain C string would end at the first NUL; the 1 taken off is
  // the literal's own terminator.
  const TMySubList cues = read(write("keypad.ass", QByteArray(styles, sizeof styles - 1)));
  ASSERT_EQ(cues.size(), 4u);
  // In file order: 30 and -1 fall back to 2, 7 is kept, and 0 falls back too.
  const int expected[] = {2, 2, 7, 2};
  for (size_t i = 0; i < cues.size(); ++i)
    EXPECT_EQ(cues[i].Alignment, expected[i]) << cues[i].Text.toStdString();
}

TEST_F(SubtitleFiles, AssWithoutItsSectionsGivesNoCues) {
  const QByteArray dialogue = "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\r\n";
  const QByteArray header(AssHeader);
  // Each case but the last takes one needed part away and keeps the rest, so a valid Dialogue line
  // alone is not enough. The last has all the parts but no event.
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"no script info", header.mid(header.indexOf("Title:")) + dialogue},
      {"no styles", QByteArray("[Script Info]\r\nPlayResY: 288\r\n[Events]\r\n") + dialogue},
      {"no style format",
       QByteArray("[Script Info]\r\n[V4+ Styles]\r\nStyle: A,B,1\r\n[Events]\r\n") + dialogue},
      {"no events", header.left(header.indexOf("[Events]"))},
      {"no event format", header.left(header.indexOf("Format: Layer")) + dialogue},
      {"no dialogue", header},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    bool result = true;
    EXPECT_TRUE(read(write("broken.ass", c.bytes), &result).empty());
    EXPECT_FALSE(result);
  }
  // A header whose mark was read as a question mark still counts.
  EXPECT_EQ(read(write("mark.ass", "?" + header + dialogue)).size(), 1u);
  // Without PlayResY the cues have no reference height.
  QByteArray noHeight = header;
  noHeight.replace("PlayResY: 288\r\n", "");
  const TMySubList cues = read(write("noheight.ass", noHeight + dialogue));
  ASSERT_EQ(cues.size(), 1u);
  // As for SRT, 0 means there is no script height to scale from.
  EXPECT_EQ(cues[0].scale, 0);
}

TEST_F(SubtitleFiles, LineReaderAndCommaFields) {
  // Longer than the reader's limit of 65535 bytes. The excess is discarded up to the line end, so
  // the next read gives "last" and not the remaining 4465 bytes.
  QByteArray longLine(70000, 'x');
  QByteArray bytes = "a\r\nb\rc\n" + longLine + "\nlast";
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  EXPECT_EQ(ReadSubLine(buffer), "a");
  EXPECT_EQ(ReadSubLine(buffer), "b");
  EXPECT_EQ(ReadSubLine(buffer), "c");
  EXPECT_EQ(ReadSubLine(buffer).size(), 65535);
  EXPECT_EQ(ReadSubLine(buffer), "last");
  // The end of input has its own marker, since an empty string is an ordinary empty line.
  EXPECT_EQ(ReadSubLine(buffer), SubLineEnd);
  EXPECT_EQ(SubLineEnd, "{Mervo_END\\E}");

  EXPECT_EQ(CountCommas("a,b,,c"), 3);
  EXPECT_EQ(CountCommas(""), 0);
  // The fields are numbered from 0. With rest set, everything from field n on is returned: field 4
  // alone is "x", with the rest it is "x, y", and from field 2 the empty fields show as leading
  // commas. A number past the last field gives an empty string.
  const struct {
    int n;
    bool rest;
    const char *want;
  } fields[] = {{0, false, "0"},   {1, false, "0:00:01.50"}, {3, false, ""}, {4, false, "x"},
                {4, true, "x, y"}, {2, true, ",,x, y"},      {9, false, ""}};
  for (const auto &f : fields)
    EXPECT_EQ(GetCommaField("0,0:00:01.50,,,x, y", f.n, f.rest), f.want) << f.n << f.rest;
}

} // namespace
