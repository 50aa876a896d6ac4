// The download analysis rules: title runs, format tables, ordering, item texts, the chosen format,
// the output template and the accepted addresses.
#include "core/DownloadFormats.h"

#include <gtest/gtest.h>

using namespace DownloadFormats;

namespace {

const QString Header = QStringLiteral("format code  extension  resolution  note");

QStringList table(const QStringList &rows) { return QStringList{Header} + rows; }

} // namespace

TEST(DownloadTitleRun, TitleThumbnailAndErrorLines) {
  struct Case {
    QStringList lines;
    QString title, thumbnailExt;
    QStringList titleLines;
    bool error;
  };
  const Case cases[] = {
      // A title and a thumbnail address: the title made safe, the address's extension kept.
      {{"My:Clip?", "http://127.0.0.1:8000/poster.jpg"}, "My_Clip_", ".jpg", {"My_Clip_"}, false},
      // A last line that is not an address (a title with a dot) is the title; no thumbnail.
      {{"Holiday v1.5"}, "Holiday v1.5", "", {"Holiday v1.5"}, false},
      // An address alone is both title and thumbnail.
      {{"http://h/t.png"}, "http___h_t.png", ".png", {}, false},
      // Several videos: every non-address line is a title line, blank lines name nothing.
      {{"Two (1)", "http://h/p.jpg", "", "Two (2)"}, "Two (2)", "", {"Two (1)", "Two (2)"}, false},
      // The thumbnail's extension comes from the path only and must be short letters or digits.
      {{"T", "http://h/p.jpg?x=1.exe"}, "T", ".jpg", {"T"}, false},
      {{"T", "http://h/p.JPG"}, "T", "", {"T"}, false},
      {{"T", "http://h/p.jpeg2k"}, "T", "", {"T"}, false},
      {{"T", "http://h/p.j;rm"}, "T", "", {"T"}, false},
      // An error line as the title line.
      {{"ERROR: [generic] Unable to download webpage: HTTP Error 404"}, "", "", {}, true},
      // Nothing printed.
      {{}, "Download", "", {}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines.join(" | ").toStdString());
    const TitleRun run = ReadTitleRun(c.lines);
    EXPECT_EQ(run.error, c.error);
    if (c.error) continue;
    EXPECT_EQ(run.videoTitle, c.title);
    EXPECT_EQ(run.thumbnailExt, c.thumbnailExt);
    EXPECT_EQ(run.titleLines, c.titleLines);
  }
}

TEST(DownloadFormatTable, RowsAreReadIntoRecords) {
  const QStringList lines = table({
      "22           mp4        1280x720     hd720 , 12.50MiB (best)",
      "140          m4a        audio only   tiny , 1.02GiB",
      "18           mp4        640x360      medium , 300.5KiB",
      "rtmp-1       flv        320x240      live",
  });
  const std::vector<TMYVideoFormat> f = ParseFormatTable(lines);
  ASSERT_EQ(f.size(), 3u); // the rtmp row is dropped
  EXPECT_EQ(f[0].code, "22");
  EXPECT_EQ(f[0].Format, "mp4");
  EXPECT_EQ(f[0].resolution, "1280x720");
  EXPECT_EQ(f[0].pixs, 921600);
  EXPECT_EQ(f[0].size, "12.50MB");
  EXPECT_TRUE(f[0].best);
  EXPECT_EQ(f[0].ID, 0);
  EXPECT_EQ(f[1].code, "140");
  EXPECT_EQ(f[1].ID, 2);
  EXPECT_EQ(f[1].Note, "Audio only");
  EXPECT_EQ(f[1].resolution, " ");
  EXPECT_EQ(f[1].size, "1.02GB");
  EXPECT_EQ(f[1].pixs, 0);
  EXPECT_FALSE(f[1].best);
  EXPECT_EQ(f[2].size, " "); // KiB is not a size the list shows
  EXPECT_EQ(f[2].pixs, 230400);

  // Sizes no frame can have (a product past 64 bits, which wrapped to a huge positive count, and
  // negative numbers, whose product was positive) count as no size.
  const std::vector<TMYVideoFormat> odd = ParseFormatTable({
      "format code  extension  resolution                                 note",
      "22           mp4        1280x4100000000000000000                   hd720 , 12.50MiB",
      "23           mp4        -1280x-720                                 hd720 , 12.50MiB",
      "24           mp4        2147483647x2147483647                      huge",
  });
  ASSERT_EQ(odd.size(), 3u);
  EXPECT_EQ(odd[0].pixs, 0);
  EXPECT_EQ(odd[1].pixs, 0);
  EXPECT_EQ(odd[2].pixs, int64_t(2147483647) * 2147483647);
}

TEST(DownloadFormatTable, SeveralTablesCountCodesAndOddRowsEndATable) {
  // The two-video page: each video prints its own table; the same code is counted once.
  const QStringList lines = {
      "[download] Downloading item 1 of 2",
      "[info] Available formats for page-1:",
      Header,
      "0            mp4        unknown",
      "[download] Downloading item 2 of 2",
      "[info] Available formats for page-2:",
      Header,
      "0            mp4        unknown",
      "1            webm       256x144      video only",
      "[download] Finished downloading playlist: Two clips",
  };
  const std::vector<TMYVideoFormat> f = ParseFormatTable(lines);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].code, "0");
  EXPECT_EQ(f[0].count, 2);
  EXPECT_EQ(f[0].resolution, "unknown");
  EXPECT_EQ(f[0].pixs, 0);
  EXPECT_EQ(f[1].Note, "Video only");
  EXPECT_EQ(f[1].count, 1);

  // A header followed at once by a second header: the second table is still read.
  const std::vector<TMYVideoFormat> g = ParseFormatTable(
      {Header, "5            mp4        100x100      a", Header, "7            mp4        300x300      c"});
  ASSERT_EQ(g.size(), 2u);
  EXPECT_EQ(g[0].pixs, 10000);
  EXPECT_EQ(g[1].code, "7");
  // No header, no rows; a header without rows, none either.
  EXPECT_TRUE(ParseFormatTable({"0    mp4    unknown"}).empty());
  EXPECT_TRUE(ParseFormatTable({Header, "ERROR: nothing"}).empty());
}

TEST(DownloadFormatTable, OrderItemsAndRecommendedItem) {
  std::vector<TMYVideoFormat> f = ParseFormatTable(table({
      "aud-main     mp4        audio only  [en] main",
      "300          mp4        320x180      300k, video only",
      "800          mp4        640x360      800k, 3.10MiB, video only (best)",
      "s            mp4        unknown",
  }));
  SortFormats(f);
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].code, "800");
  EXPECT_EQ(f[1].code, "300");
  EXPECT_EQ(f[2].code, "s");
  EXPECT_EQ(f[3].code, "aud-main");
  const QStringList items = FormatItems(f);
  EXPECT_EQ(items, QStringList({
                       "Recommended download(640x360/mp4/3.10MB)",
                       "640x360     mp4   3.10MB      ",
                       "320x180     mp4               ",
                       "unknown     mp4               ",
                       "            mp4               ",
                   }));
  // Without a "(best)" row the item is the bare text; counts follow the padded columns.
  TMYVideoFormat wide;
  wide.resolution = "1920x1080sample";
  wide.Format = "mp4";
  wide.size = "1.5MB";
  wide.count = 3;
  EXPECT_EQ(RecommendedItemText({wide}), "Recommended download");
  EXPECT_EQ(FormatItemText(wide), "1920x1080samplemp4   1.5MB       ,x3");
}

TEST(DownloadFormatChoice, ItemsGiveCodesExtensionsAndSplits) {
  std::vector<TMYVideoFormat> f = ParseFormatTable(table({
      "aud-main     m4a        audio only  [en] main",
      "300          mp4        320x180      300k, video only",
      "800          mp4        640x360      800k, video only (best)",
  }));
  SortFormats(f); // 800, 300, aud-main
  struct Case {
    int item;
    QString code, ext, audio;
    bool videoOnly;
  };
  const Case cases[] = {
      {0, "", "mp4", "", false},           // the downloader's own choice fetches sound too
      {1, "800", "mp4", "aud-main", true}, // a video-only format gets the last audio-only code
      {2, "300", "mp4", "aud-main", true},
      {3, "aud-main", "m4a", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.item);
    const FormatChoice choice = ChooseFormat(f, c.item);
    EXPECT_EQ(choice.code, c.code);
    EXPECT_EQ(choice.ext, c.ext);
    EXPECT_EQ(choice.audioCode, c.audio);
    EXPECT_EQ(choice.videoOnly, c.videoOnly);
  }
  EXPECT_NE(ChooseFormat(f, 1).key(), ChooseFormat(f, 2).key());
  // A format that names no extension is fetched as mp4.
  TMYVideoFormat bare;
  bare.code = "9";
  EXPECT_EQ(ChooseFormat({bare}, 1).ext, "mp4");
  // No "(best)" row: the recommended item takes the last format with its code.
  std::vector<TMYVideoFormat> plain =
      ParseFormatTable(table({"1   mp4   100x100   a", "2   webm  100x100   b"}));
  const FormatChoice last = ChooseFormat(plain, 0);
  EXPECT_EQ(last.code, "2");
  EXPECT_EQ(last.ext, "webm");
}

TEST(DownloadTemplate, TitlesAreEscapedAndBounded) {
  EXPECT_EQ(OutputTemplate("My_Clip_", 1), "My_Clip_-%(playlist_index)s.%(ext)s");
  EXPECT_EQ(OutputTemplate("Two (2)", 2), "%(title)s.%(ext)s");
  // "%" would be read as a field, control characters have no place in a name.
  EXPECT_EQ(TemplateTitle(QStringLiteral("100%(id)s\x01\tdone")), "100%%(id)sdone");
  // At most 150 bytes of UTF-8, never half a character or half an escaped "%".
  const QString longJapanese = QString(60, QChar(0x3042)); // 180 bytes
  EXPECT_EQ(TemplateTitle(longJapanese), QString(50, QChar(0x3042)));
  const QString percents = QString(149, u'a') + QStringLiteral("%b");
  EXPECT_EQ(TemplateTitle(percents), QString(149, u'a'));
  EXPECT_LE(TemplateTitle(QString(400, u'x')).toUtf8().size(), 150);
}

TEST(DownloadAddress, OnlyWebAddressesWithAHostGoToTheDownloader) {
  for (const char *good : {"http://127.0.0.1:8000/a.html", "https://example.org/watch?v=1"})
    EXPECT_TRUE(IsAcceptedPageAddress(QString::fromLatin1(good))) << good;
  for (const char *bad : {"--exec=touch x", "--config-location=/tmp/c", "file:///etc/passwd", "/home/u/a.mp4",
                          "ftp://h/a", "http://", "javascript:alert(1)", ""})
    EXPECT_FALSE(IsAcceptedPageAddress(QString::fromLatin1(bad))) << bad;
  // The address always follows "--".
  for (const QStringList &args : {TitleRunArguments("http://h/a"), FormatRunArguments("http://h/a"),
                                  ThumbnailRunArguments("/d/VideoTemp.jpg", "http://h/a")}) {
    ASSERT_GE(args.size(), 2);
    EXPECT_EQ(args[args.size() - 2], "--");
    EXPECT_EQ(args.back(), "http://h/a");
  }
  EXPECT_EQ(DownloaderProgram("/opt/vantiro/"), "/opt/vantiro/Data/dl");
  EXPECT_EQ(DownloaderProgram("/opt/vantiro"), "/opt/vantiro/Data/dl");
}
