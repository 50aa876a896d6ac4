/*
 * Builds format catalogues as text, spoils or re-encodes them, and checks the profiles and errors
 * that come back. The text comes from a small profile description, turned into lines by one helper
 * and wrapped in the Product element by another; it then goes straight to the parser, or through a
 * temporary file when decoding, line ends or size matter. The reader depends on line order, so the
 * order in which the helper appends lines is itself part of what is tested. Errors carry 1-based
 * line numbers, and a failed read gives no profiles at all.
 */
#include "core/FormatCatalog.h"
#include "TestSupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The defaults describe one complete, valid profile, so a test sets just what it is about. It is
// also filled by position, as in Profile{2, 3} for ID 2 in category 3, so id and category must
// remain the first two members.
struct Profile {
  int id = 1;
  int category = 2;
  bool placedLast = false; // the profile line's sixth value asks for a place behind the sorted ones
  QString name = QStringLiteral("MP4 動画");
  // False leaves both Enclist lines out altogether, which differs from writing them empty. The
  // encoders and normFormate flags do the same for their pairs of lines.
  bool enclists = true;
  bool encoders = true;
  bool normFormate = true;
  // Thousandths of a frame per second, kept as text so that a test can put in any value, such as
  // -1000.
  QString frameRate = QStringLiteral("29970");
};

// One profile in the catalogue's line layout.
QStringList profileLines(const Profile &p) {
  QStringList l;
  // The third placeholder is replaced by nothing unless the profile is placed last, so an ordinary
  // line ends after its fifth value.
  l << QStringLiteral("  <Format ID=\"%1\" Format=\".mp4\" FourCC=\"MP4\" Icon=\"mp4\" categoryid=\"%2\"%3>")
           .arg(p.id)
           .arg(p.category)
           .arg(p.placedLast ? QStringLiteral(" Order=\"last\"") : QString());
  l << QStringLiteral("    <Name>%1</Name>").arg(p.name);
  l << QStringLiteral("    <Info>");
  l << QStringLiteral("    <Description>H.264 and AAC in MP4</Description>");
  l << QStringLiteral("    <Resolution>スマートフィット,C,640*480</Resolution>");
  l << QStringLiteral("    <FrameRate>25,29.97</FrameRate>");
  l << QStringLiteral("    <VideoBitrate>800000,1500000</VideoBitrate>");
  l << QStringLiteral("    <AudioBitrate>128000</AudioBitrate>");
  l << QStringLiteral("    <SampleRate>44100,48000</SampleRate>");
  l << QStringLiteral("    <Channel>1,2</Channel>");
  if (p.enclists) {
    l << QStringLiteral("    <AudioEnclist>aac,libmp3lame</AudioEnclist>");
    l << QStringLiteral("    <VideoEnclist>libx264</VideoEnclist>");
  }
  l << QStringLiteral("    <Default>");
  l << QStringLiteral("    <Width>640</Width>");
  // Stands between Width and Height without a value. The reader has to pass over it, or Height
  // would be read from the wrong line.
  l << QStringLiteral("    <Size/>");
  // -1 is accepted as a height, although a width of -640 is refused further down.
  l << QStringLiteral("    <Height>-1</Height>");
  l << QStringLiteral("    <Video_Bitrate>1500000</Video_Bitrate>");
  l << QStringLiteral("    <Frame_Rate>%1</Frame_Rate>").arg(p.frameRate);
  l << QStringLiteral("    <Sample_Rate>44100</Sample_Rate>");
  l << QStringLiteral("    <Audio_Bitrate>128000</Audio_Bitrate>");
  l << QStringLiteral("    <Channels>2</Channels>");
  l << QStringLiteral("    <Interpolation>1</Interpolation>");
  l << QStringLiteral("    <ResizeStyle>2</ResizeStyle>");
  l << QStringLiteral("    <Zoom>3</Zoom>");
  // Optional lines sit between required ones, here between Zoom and the end of Default, so the
  // reader must recognise their absence instead of counting lines blindly.
  if (p.encoders) {
    l << QStringLiteral("    <AudioEncoder>aac</AudioEncoder>");
    l << QStringLiteral("    <VideoEncoder>libx264</VideoEncoder>");
  }
  if (p.normFormate) {
    l << QStringLiteral("    <Norm>1</Norm>");
    l << QStringLiteral("    <Formate>4</Formate>");
  }
  l << QStringLiteral("    </Default>");
  l << QStringLiteral("  </Format>");
  return l;
}

// Adds the first and last line around the profiles. Tests that append a profile later have to take
// the closing line off first.
QStringList catalogue(const std::vector<Profile> &profiles) {
  QStringList l{QStringLiteral("<Product>")};
  for (const auto &p : profiles)
    l << profileLines(p);
  l << QStringLiteral("</Product>");
  return l;
}

TEST(FormatCatalog, ReadsEveryFieldOfAProfile) {
  Profile p;
  p.category = 7; // a single profile is neither sorted nor renumbered
  // The parser takes lines already split and decoded; the file tests below cover those steps.
  const auto r = FormatCatalog::parse(catalogue({p}));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_EQ(r.formats.size(), 1u);
  const TFormat &f = r.formats[0];
  EXPECT_EQ(f.ID, 1);
  EXPECT_EQ(f.Format, ".mp4");
  EXPECT_EQ(f.FourCC, "MP4");
  EXPECT_EQ(f.Icon, "mp4");
  EXPECT_EQ(f.categoryid, 7);
  EXPECT_EQ(f.Name, QStringLiteral("MP4 動画"));
  EXPECT_EQ(f.Description, "H.264 and AAC in MP4");
  EXPECT_EQ(f.Resolution, QStringLiteral("スマートフィット,C,640*480"));
  // The lists are handed on as the text of the line and are not split at the commas.
  EXPECT_EQ(f.FrameRate, "25,29.97");
  EXPECT_EQ(f.VideoBitrate, "800000,1500000");
  EXPECT_EQ(f.AudioBitrate, "128000");
  EXPECT_EQ(f.SampleRate, "44100,48000");
  EXPECT_EQ(f.Channel, "1,2");
  EXPECT_EQ(f.AudioEnclist, "aac,libmp3lame");
  EXPECT_EQ(f.VideoEnclist, "libx264");
  EXPECT_EQ(f.Width, 640);
  EXPECT_EQ(f.Height, -1);
  EXPECT_EQ(f.Video_Bitrate, 1500000);
  EXPECT_DOUBLE_EQ(f.Frame_Rate, 29.97); // thousandths
  EXPECT_EQ(f.Sample_Rate, 44100);
  EXPECT_EQ(f.Audio_Bitrate, 128000);
  EXPECT_EQ(f.Channels, 2);
  EXPECT_EQ(f.Interpolation, 1);
  EXPECT_EQ(f.ResizeStyle, 2);
  EXPECT_EQ(f.Zoom, 3);
  EXPECT_EQ(f.AudioEncoder, "aac");
  EXPECT_EQ(f.VideoEncoder, "libx264");
  EXPECT_EQ(f.Norm, 1);
  EXPECT_EQ(f.Formate, 4);
  // No catalogue line sets these last three values, so they show what a profile holds when the
  // reader leaves a field alone.
  EXPECT_EQ(f.VBR, -1);
  EXPECT_FALSE(f.best);
  EXPECT_FALSE(f.Deinterlace);
}

// The text is an integer count of thousandths, so 23976 gives 23.976. Both 0 and -1000, which
// becomes -1, are accepted, while other negative rates such as -500 count as malformed.
TEST(FormatCatalog, FrameRatesAreThousandths) {
  const struct {
    const char *text;
    double rate;
  } cases[] = {{"29970", 29.97}, {"25000", 25}, {"23976", 23.976}, {"0", 0}, {"-1000", -1}};
  for (const auto &c : cases) {
    Profile p;
    p.frameRate = QString::fromLatin1(c.text);
    const auto r = FormatCatalog::parse(catalogue({p}));
    ASSERT_TRUE(r.ok) << c.text << ": " << r.error.toStdString();
    EXPECT_DOUBLE_EQ(r.formats[0].Frame_Rate, c.rate) << c.text;
  }
}

// Profiles are ordered by category, those of equal category keep their file order, and the
// distinct categories are then numbered without gaps. In the first case categories 2, 2, 7, 5, 7
// sort the IDs to 1, 2, 4, 3, 5, and the categories 2, 5, 7 become pages 2, 3, 4.
TEST(FormatCatalog, SortsStablyByCategoryAndRenumbersPages) {
  const struct {
    std::vector<int> categories;
    std::vector<int> idsAfter;
    std::vector<int> pagesAfter;
    // In the last case profile 3 asks for the end: the others sort to 2, 1, 4 on pages 2, 3, 3,
    // and it follows with its own category 9, which no sorted profile shares.
    std::vector<int> placedLast = {}; // IDs whose profile line asks for a place behind the sorted ones
  } cases[] = {
      {{2, 2, 7, 5, 7}, {1, 2, 4, 3, 5}, {2, 2, 3, 4, 4}},
      {{9, 2, 9, 3, 2}, {2, 5, 4, 1, 3}, {2, 2, 3, 4, 4}},
      {{2, 3, 4, 5}, {1, 2, 3, 4}, {2, 3, 4, 5}},
      {{17, 16, 2}, {3, 2, 1}, {2, 3, 4}},
      {{2, 2}, {1, 2}, {2, 2}},
      // Placed last: behind every sorted profile in file order, on the page of its category (a
      // category no sorted profile has keeps its number), so the sorted ones keep their indexes.
      {{2, 5, 2, 7, 5, 2}, {1, 3, 2, 4, 5, 6}, {2, 2, 3, 4, 3, 2}, {5, 6}},
      {{3, 2, 9, 3}, {2, 1, 4, 3}, {2, 3, 3, 9}, {3}},
  };
  for (const auto &c : cases) {
    std::vector<Profile> profiles;
    for (size_t i = 0; i < c.categories.size(); ++i) {
      Profile p;
      // The ID is the 1-based place in the file, so the IDs read back spell out the new order
      // directly.
      p.id = int(i) + 1;
      p.category = c.categories[i];
      p.placedLast = std::find(c.placedLast.begin(), c.placedLast.end(), p.id) != c.placedLast.end();
      profiles.push_back(p);
    }
    const auto r = FormatCatalog::parse(catalogue(profiles));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    std::vector<int> ids, pages;
    for (const auto &f : r.formats) {
      ids.push_back(f.ID);
      pages.push_back(f.categoryid);
    }
    EXPECT_EQ(ids, c.idsAfter);
    EXPECT_EQ(pages, c.pagesAfter);
  }
}

TEST(FormatCatalog, OptionalLinesMayBeMissingOrEmpty) {
  Profile bare;
  bare.id = 1;
  bare.enclists = false;
  bare.encoders = false;
  bare.normFormate = false;
  Profile full;
  full.id = 2;
  // The first profile lacks the optional lines and the second has them all. If the reader lost its
  // place in the first, the second would show it.
  QStringList lines = catalogue({bare, full});
  // A third profile with the self-closing forms.
  Profile selfClosing;
  selfClosing.id = 3;
  QStringList third = profileLines(selfClosing);
  // Here the lines stay in place but carry no value, the other way for an optional field to be
  // empty.
  for (QString &l : third) {
    if (l.contains("<VideoEnclist>")) l = QStringLiteral("    <VideoEnclist/>");
    if (l.contains("<AudioEncoder>")) l = QStringLiteral("    <AudioEncoder/>");
  }
  // Takes off the closing Product line so that the third profile lands inside the element, then
  // closes it again.
  lines.removeLast();
  lines << third << QStringLiteral("</Product>");

  const auto r = FormatCatalog::parse(lines);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // All three share category 2, so the stable sort keeps file order and the indexes below match
  // the IDs.
  ASSERT_EQ(r.formats.size(), 3u);
  const TFormat &a = r.formats[0];
  EXPECT_EQ(a.ID, 1);
  EXPECT_TRUE(a.AudioEnclist.isEmpty());
  EXPECT_TRUE(a.VideoEnclist.isEmpty());
  EXPECT_TRUE(a.AudioEncoder.isEmpty());
  EXPECT_TRUE(a.VideoEncoder.isEmpty());
  EXPECT_EQ(a.Norm, 0);
  EXPECT_EQ(a.Formate, 0);
  // Width and Zoom lie after the missing Enclist lines, so correct values prove that the reader
  // did not slip.
  EXPECT_EQ(a.Width, 640);
  EXPECT_EQ(a.Zoom, 3);
  const TFormat &b = r.formats[1];
  EXPECT_EQ(b.ID, 2);
  EXPECT_EQ(b.VideoEncoder, "libx264");
  EXPECT_EQ(b.Formate, 4);
  const TFormat &c = r.formats[2];
  EXPECT_EQ(c.ID, 3);
  EXPECT_EQ(c.AudioEnclist, "aac,libmp3lame");
  EXPECT_TRUE(c.VideoEnclist.isEmpty());
  EXPECT_TRUE(c.AudioEncoder.isEmpty());
  EXPECT_EQ(c.VideoEncoder, "libx264");
  EXPECT_EQ(c.Norm, 1);
}

TEST(FormatCatalog, MalformedCataloguesGiveNoProfilesAndNameTheLine) {
  // Each case spoils a good two-profile catalogue; `line` is the 1-based line the error must name
  // (0: only that some line is named).
  using Edit = std::function<void(QStringList &)>;
  // The edit swaps the whole first line containing the tag and stops there, so the second profile
  // stays intact. It captures by value because it outlives the call that makes it.
  const auto replace = [](const char *tag, const char *with) -> Edit {
    return [=](QStringList &l) {
      for (QString &s : l)
        if (s.contains(QLatin1String(tag))) {
          s = QString::fromUtf8(with);
          return;
        }
    };
  };
  const QStringList good = catalogue({Profile{}, Profile{2, 3}});
  // Looks in the unspoilt catalogue and counts matches from 0, so lineOf("<Channels>", 1) is the
  // second profile's line, 52. The counter drops just on a match, because && skips the right side
  // otherwise.
  const auto lineOf = [&](const char *tag, int nth = 0) {
    for (int i = 0; i < good.size(); ++i)
      if (good[i].contains(QLatin1String(tag)) && nth-- == 0) return i + 1;
    // An absent tag gives -1, which the loop below treats like 0: the exact line is then not
    // checked.
    return -1;
  };
  const struct {
    const char *what;
    Edit edit;
    int line;
  } cases[] = {
      {"empty file", [](QStringList &l) { l.clear(); }, 0},
      {"only blank lines",
       [](QStringList &l) {
         l = QStringList{"", "  "};
       },
       0},
      {"no profiles",
       [](QStringList &l) {
         l = QStringList{"<Product>", "</Product>"};
       },
       2},
      {"bad ID",
       replace("ID=\"1\"", R"(<Format ID="x1" Format=".mp4" FourCC="MP4" Icon="mp4" categoryid="2">)"), 2},
      {"bad categoryid",
       replace("ID=\"1\"", R"(<Format ID="1" Format=".mp4" FourCC="MP4" Icon="mp4" categoryid="two">)"), 2},
      {"missing quote",
       replace("ID=\"1\"", R"(<Format ID="1" Format=".mp4" FourCC="MP4" Icon="mp4 categoryid=2>)"), 2},
      {"name is no value line", replace("<Name>", "    Name"), 3},
      {"width not an integer", replace("<Width>", "<Width>640px</Width>"), lineOf("<Width>")},
      {"frame rate with a point", replace("<Frame_Rate>", "<Frame_Rate>29.97</Frame_Rate>"),
       lineOf("<Frame_Rate>")},
      {"bitrate beyond 32 bits", replace("<Video_Bitrate>", "<Video_Bitrate>3000000000</Video_Bitrate>"),
       lineOf("<Video_Bitrate>")},
      {"empty integer", replace("<Zoom>", "<Zoom></Zoom>"), lineOf("<Zoom>")},
      {"negative width", replace("<Width>", "<Width>-640</Width>"), lineOf("<Width>")},
      {"width of the largest integer", replace("<Width>", "<Width>2147483647</Width>"), lineOf("<Width>")},
      {"height beyond any encoder", replace("<Height>", "<Height>99999</Height>"), lineOf("<Height>")},
      {"negative frame rate", replace("<Frame_Rate>", "<Frame_Rate>-500</Frame_Rate>"),
       lineOf("<Frame_Rate>")},
      {"frame rate beyond any encoder", replace("<Frame_Rate>", "<Frame_Rate>2000000000</Frame_Rate>"),
       lineOf("<Frame_Rate>")},
      {"negative sample rate", replace("<Sample_Rate>", "<Sample_Rate>-44100</Sample_Rate>"),
       lineOf("<Sample_Rate>")},
      {"ninety channels", replace("<Channels>", "<Channels>90</Channels>"), lineOf("<Channels>")},
      {"huge categoryid",
       replace("ID=\"1\"",
               R"(<Format ID="1" Format=".mp4" FourCC="MP4" Icon="mp4" categoryid="2147483647">)"),
       2},
      {"bad norm", replace("<Norm>", "<Norm>PAL</Norm>"), lineOf("<Norm>")},
      {"second profile spoilt",
       [&](QStringList &l) { l[lineOf("<Channels>", 1) - 1] = "<Channels>x</Channels>"; },
       lineOf("<Channels>", 1)},
      // Height then reads the bitrate's line, and its value is beyond any frame height.
      {"a missing line shifts the layout", [&](QStringList &l) { l.removeAt(lineOf("<Height>") - 1); },
       lineOf("<Video_Bitrate>") - 1},
      {"no end line", [](QStringList &l) { l.removeLast(); }, 0},
      {"file ends inside a profile", [](QStringList &l) { l = l.mid(0, 20); }, 21},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works on a fresh copy, so one edit cannot leak into the next.
    QStringList lines = good;
    c.edit(lines);
    const auto r = FormatCatalog::parse(lines);
    EXPECT_FALSE(r.ok);
    // One bad line discards everything, even a good first profile when the second is the spoilt
    // one.
    EXPECT_TRUE(r.formats.empty());
    EXPECT_FALSE(r.error.isEmpty());
    if (c.line > 0) {
      EXPECT_TRUE(r.error.contains(QStringLiteral("line %1:").arg(c.line))) << r.error.toStdString();
    } else if (!lines.join("").trimmed().isEmpty()) {
      EXPECT_TRUE(r.error.contains("line ")) << r.error.toStdString();
    }
  }
}

// The same text is written in several encodings. Those of 16 and 32 bits carry a mark to be
// recognised by, while UTF-8 must work with and without one. The Japanese name reveals a wrong
// decoding, which plain ASCII could hide.
TEST(FormatCatalog, ReadsTheFileInTheEncodingOfItsByteOrderMark) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Profile p;
  p.name = QStringLiteral("ビデオ MP4");
  const QString text = catalogue({p}).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  const struct {
    const char *what;
    QStringConverter::Encoding encoding;
    bool bom;
  } cases[] = {
      {"utf-8 without mark", QStringConverter::Utf8, false},
      {"utf-8 with mark", QStringConverter::Utf8, true},
      {"utf-16le", QStringConverter::Utf16LE, true},
      {"utf-16be", QStringConverter::Utf16BE, true},
      {"utf-32le", QStringConverter::Utf32LE, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, as an encoder writes its mark just once, ahead of its first output.
    QStringEncoder encoder(c.encoding,
                           c.bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    const QByteArray bytes = encoder(text);
    const QString path = dir.filePath(QString::fromLatin1(c.what) + ".dat");
    ASSERT_TRUE(testsupport::writeFile(path, bytes));
    const auto r = FormatCatalog::readFile(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.formats.size(), 1u);
    EXPECT_EQ(r.formats[0].Name, p.name);
    EXPECT_EQ(r.formats[0].ID, 1); // the mark does not spoil line 0's neighbour
    EXPECT_EQ(r.formats[0].Format, ".mp4");
  }
}

TEST(FormatCatalog, LineEndsOfAnyKind) {
  QTemporaryDir dir;
  // The lines are joined, so the closing line has no line end after it and must be read all the
  // same.
  const QStringList lines = catalogue({Profile{}, Profile{2, 5}});
  // A \r\n has to count as one line end and a lone \r as one too. The file is overwritten on every
  // turn.
  for (const char *eol : {"\n", "\r", "\r\n"}) {
    const QString path = dir.filePath("eol.dat");
    ASSERT_TRUE(testsupport::writeFile(path, lines.join(QString::fromLatin1(eol)).toUtf8()));
    const auto r = FormatCatalog::readFile(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.formats.size(), 2u);
  }
}

TEST(FormatCatalog, UnreadableOrUndecodableFilesFail) {
  QTemporaryDir dir;
  const auto missing = FormatCatalog::readFile(dir.filePath("none.dat"));
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.isEmpty());

  QByteArray bytes = catalogue({Profile{}}).join("\n").toUtf8();
  // The 6 is the length of the tag, which puts the bytes at the start of the name. C3 opens a
  // two-byte UTF-8 sequence, but 28 is an opening parenthesis and no continuation byte, so
  // decoding must fail there.
  const qsizetype nameAt = bytes.indexOf("<Name>") + 6;
  bytes.insert(nameAt, "\xC3\x28"); // not UTF-8, on line 3
  const QString path = dir.filePath("bad.dat");
  ASSERT_TRUE(testsupport::writeFile(path, bytes));
  const auto bad = FormatCatalog::readFile(path);
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.formats.empty());
  // The error names the line although decoding failed before any profile was parsed.
  EXPECT_TRUE(bad.error.contains("line 3:")) << bad.error.toStdString();

  ASSERT_TRUE(testsupport::writeFile(path, QByteArray()));
  const auto empty = FormatCatalog::readFile(path);
  EXPECT_FALSE(empty.ok);
  EXPECT_FALSE(empty.error.isEmpty());

  // A good catalogue followed by enough comment lines to pass the limit: refused for its size alone.
  QByteArray huge = catalogue({Profile{}}).join("\n").toUtf8() + '\n';
  const QByteArray comment(1023, '#');
  // Each turn adds 1024 bytes, 1023 signs and a line end. Running on while the size equals the
  // limit makes the file strictly larger than it, by 1024 bytes at most.
  while (huge.size() <= FormatCatalog::MaxFileSize)
    huge += comment + '\n';
  ASSERT_TRUE(testsupport::writeFile(path, huge));
  const auto large = FormatCatalog::readFile(path);
  EXPECT_FALSE(large.ok);
  EXPECT_TRUE(large.formats.empty());
  // The reason is checked too, since a failure over the appended lines would also clear ok and
  // leave no profiles.
  EXPECT_TRUE(large.error.contains("larger than")) << large.error.toStdString();
}

} // namespace
