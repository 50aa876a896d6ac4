// The downloader's title run and format table, read as the download dialog reads them: every list
// item names a choice, and the names put into the output template stay within its rules.
#include "FuzzSupport.h"

#include "core/DownloadFormats.h"

using namespace DownloadFormats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QStringList lines = fuzzLines(data, size);

  const TitleRun titles = ReadTitleRun(lines);
  const QString title = TemplateTitle(titles.videoTitle);
  FUZZ_CHECK(title.toUtf8().size() <= 150);
  for (const QChar c : title)
    FUZZ_CHECK(c.category() != QChar::Other_Control);
  for (const QString &line : titles.titleLines)
    FUZZ_CHECK(MakeFileNameSafe(line) == line);
  FUZZ_CHECK(!OutputTemplate(titles.videoTitle, int(titles.titleLines.size())).isEmpty());
  const QString ext = ThumbnailExtension(titles.thumbnailUrl);
  FUZZ_CHECK(ext.isEmpty() || (ext.startsWith(u'.') && ext.size() <= 6));

  std::vector<TMYVideoFormat> formats = ParseFormatTable(lines);
  SortFormats(formats);
  const QStringList items = FormatItems(formats);
  FUZZ_CHECK(items.size() == qsizetype(formats.size()) + 1);
  for (int i = 0; i < items.size(); ++i) {
    const FormatChoice choice = ChooseFormat(formats, i);
    FUZZ_CHECK(formats.empty() || !choice.ext.isEmpty());
    FUZZ_CHECK(!choice.videoOnly || !choice.code.isEmpty());
  }
  return 0;
}
