#pragma once
// `TMYVideoFormat` and the download dialog's analysis rules: reading the downloader's title run
// and format table, ordering the formats, the list's item texts, the chosen format of an item, the
// output name template and the downloader's argument lists.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// One downloadable format, read from one row of the downloader's format table.
struct TMYVideoFormat {
  int ID = 0;         // 0 = has video, 2 = audio only
  QString code;       // the downloader's format code (first column)
  QString Format;     // extension of the format (second column)
  QString resolution; // "1280x720"; one blank for audio-only formats
  QString Note;       // "Video only", "Audio only" or empty
  QString size;       // "12.50MB"; one blank when the row names no size
  bool best = false;  // the row carries the "(best)" mark
  int count = 1;      // rows seen with this code (several videos on one page)
  int64_t pixs = 0;   // width x height, 0 when there is none
};

namespace DownloadFormats {

// The text the dialog shows when a page cannot be read.
inline constexpr const char16_t *NetworkErrorText =
    u"エラー！ネットワークの接続を確認してから、もう一度試してください。";
// The analysis caption on the progress bar.
inline constexpr const char16_t *AnalyzingCaption = u"分析中…";
// Item 0 of the format list.
inline constexpr const char *RecommendedText = "Recommended download";

// Each of \ / : * ? " < > | becomes "_".
QString MakeFileNameSafe(const QString &text);

// The extension of a line as a file name reads it: the text from the last dot on, when that dot
// comes after the last path separator and something follows it; empty otherwise.
QString LineExtension(const QString &line);

// What the title run (--get-title --get-thumbnail) printed.
struct TitleRun {
  QString videoTitle = QStringLiteral("Download"); // made safe for file names
  QString thumbnailUrl;                            // empty when there is no thumbnail
  QString thumbnailExt;                            // ".jpg"; empty when there is none usable
  QStringList titleLines;                          // the non-address lines, made safe
  bool error = false;                              // the title line is an "ERROR:" line
};
TitleRun ReadTitleRun(const QStringList &lines);

// A thumbnail's extension with its dot, taken from the address's path only (never its query or
// fragment) and only when it is 1 to 5 lower-case letters or digits; empty otherwise.
QString ThumbnailExtension(const QString &address);

// Every format table in `lines` (a page with several videos prints one per video), in table
// order; rows of one code are counted in the first, "rtmp" rows are dropped.
std::vector<TMYVideoFormat> ParseFormatTable(const QStringList &lines);
// Formats with video by falling pixel count, then the audio-only ones; equals keep their order.
void SortFormats(std::vector<TMYVideoFormat> &formats);
// One list item: resolution padded to 12, extension to 6, size to 12, then ",x" and the count.
QString FormatItemText(const TMYVideoFormat &format);
// "Recommended download" and the summary of the last "(best)" record, when there is one.
QString RecommendedItemText(const std::vector<TMYVideoFormat> &formats);
// The list's items: the recommended item, then one per format.
QStringList FormatItems(const std::vector<TMYVideoFormat> &formats);

// The format a list item asks for.
struct FormatChoice {
  QString code; // empty: the downloader's own choice
  QString ext;  // "mp4" when the format names none
  QString note;
  QString audioCode; // the audio part of a video-only choice (empty when the page has none)
  bool videoOnly = false;
  // A text naming code, audio code and extension: two downloads with the same key fetch the same.
  QString key() const { return code + u'|' + audioCode + u'|' + ext; }
};
FormatChoice ChooseFormat(const std::vector<TMYVideoFormat> &formats, int itemIndex);

// The title as it may stand in the downloader's output template: "%" doubled (the downloader
// would read it as a field), control characters dropped, at most 150 bytes of UTF-8.
QString TemplateTitle(const QString &title);
// The output name template: "%(title)s.%(ext)s" for a page with several videos (two or more
// title lines), otherwise the title followed by "-%(playlist_index)s.%(ext)s".
QString OutputTemplate(const QString &videoTitle, int titleLineCount);

// Only http and https addresses with a host are handed to the downloader.
bool IsAcceptedPageAddress(const QString &address);

// The downloader: Data/dl in the program folder (with or without a trailing "/").
QString DownloaderProgram(const QString &programFolder);
// The three analysis runs' arguments; the address always follows "--", so it is never an option.
QStringList TitleRunArguments(const QString &address);
QStringList ThumbnailRunArguments(const QString &outputFile, const QString &address);
QStringList FormatRunArguments(const QString &address);

} // namespace DownloadFormats
