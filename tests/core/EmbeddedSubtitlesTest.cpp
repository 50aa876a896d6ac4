// Embedded subtitle streams: extracted from a probed source into the data folder, read into the
// task, reused only while the source and the stream are the same.
#include "core/EmbeddedSubtitles.h"
#include "FfmpegTool.h"
#include "TestSupport.h"
#include "core/SourceProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char *const FirstSrt = "1\n00:00:00,100 --> 00:00:00,400\nfirst, with a comma\n";
const char *const ElevenAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResY: 288\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Alignment\n"
    "Style: Default,Serif,30,&H0000FFFF,-1,8\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.50,0:00:00.90,Default,,0,0,0,,{\\i1}eleventh\\Nstream\n";
const char *const EmptyAss =
    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize\nStyle: Default,Serif,30\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

class EmbeddedSubtitles : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString data; // the data folder, "/"-terminated

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    data = dir.filePath("data/");
  }
  QString write(const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(testsupport::writeFile(path, bytes));
    return path;
  }
  // 1 s of video, then eleven subtitle streams: ten copies of an SRT (the first titled with a comma)
  // and, as stream 11, an ASS script; `lastAss` replaces that script.
  QString makeSource(const QString &name, const QByteArray &lastAss = ElevenAss) {
    const QString srt = write("first.srt", FirstSrt);
    const QString ass = write("eleven.ass", lastAss);
    QStringList args = testsupport::testPattern(1, 64, 48);
    args << "-i" << srt << "-i" << ass << "-map"
         << "0:v";
    for (int i = 0; i < 10; ++i)
      args << "-map"
           << "1:s";
    args << "-map"
         << "2:s" << testsupport::x264Fast() << "-c:s"
         << "copy"
         << "-metadata:s:s:0"
         << "title=Director, commentary" << dir.filePath(name);
    EXPECT_TRUE(testsupport::ffmpeg(args));
    return dir.filePath(name);
  }
  // The task adding the file makes, with the subtitle entry of `stream` chosen.
  PDVDItem probed(const QString &file, int stream) {
    ProbeOutcome o = ProbeSourceFile(file);
    EXPECT_TRUE(o.ok) << o.reason.toStdString();
    PDVDItem t = o.source.task;
    if (!t) return std::make_shared<TDVDItem>();
    t->check = true;
    for (int i = 0; i < t->Subtitle_list.size(); ++i)
      if (TrackEntryStream(t->Subtitle_list[i]) == stream) t->Subtitle_index = i;
    EXPECT_EQ(ChosenSubtitleStream(*t), stream) << t->Subtitle_list.join('|').toStdString();
    return t;
  }
  // Runs the loader over `tasks` and waits for its end.
  std::pair<bool, QString> load(const std::vector<PDVDItem> &tasks) {
    EmbeddedSubtitleLoader loader;
    int reports = 0;
    std::pair<bool, QString> result;
    QObject::connect(&loader, &EmbeddedSubtitleLoader::finished, [&](bool ok, const QString &error) {
      ++reports;
      result = {ok, error};
    });
    EXPECT_TRUE(loader.start(data, tasks, RunExtractsSubtitle));
    EXPECT_FALSE(loader.start(data, tasks, RunExtractsSubtitle)); // one load at a time
    EXPECT_TRUE(testsupport::waitFor([&] { return reports > 0; }, 60000));
    EXPECT_FALSE(loader.running());
    EXPECT_EQ(reports, 1);
    return result;
  }
  static QStringList texts(const TDVDItem &t) {
    QStringList out;
    if (const SubCues c = t.SubText.load())
      for (const TMySub &cue : *c)
        out << cue.Text;
    return out;
  }
};

TEST_F(EmbeddedSubtitles, StreamsAreExtractedByNumberWhateverTheirTitle) {
  const QString source = makeSource("movie.mkv");
  const PDVDItem first = probed(source, 1);
  const PDVDItem eleventh = probed(source, 11);
  // The first entry's title holds a comma; its stream number is still the one after the last comma.
  EXPECT_TRUE(first->Subtitle_list[first->Subtitle_index].contains("Director, commentary"));
  EXPECT_TRUE(RunExtractsSubtitle(*first));
  first->SubIndex = 7;

  const auto [ok, error] = load({first, eleventh});
  ASSERT_TRUE(ok) << error.toStdString();
  EXPECT_EQ(first->SubIndex, 0);
  EXPECT_EQ(texts(*first), QStringList{"first, with a comma"});
  const SubCues eleven = eleventh->SubText.load();
  ASSERT_TRUE(eleven);
  ASSERT_EQ(eleven->size(), 1u);
  EXPECT_EQ(eleven->front().Text, "eleventh\r\nstream");
  EXPECT_EQ(eleven->front().Start, 500000);
  EXPECT_EQ(eleven->front().Ends, 900000);
  EXPECT_EQ(eleven->front().Font.Color, QColor(255, 255, 0));
  EXPECT_TRUE(eleven->front().Font.Bold);
  EXPECT_EQ(eleven->front().Alignment, 8);
  EXPECT_EQ(eleven->front().scale, 288);

  // The scripts are named after the source and the entry's position.
  const QString firstFile = SubtitleStreamFile(data, *first);
  EXPECT_EQ(firstFile, data + "Subtitle/movie.mkv1.ass");
  EXPECT_EQ(SubtitleStreamFile(data, *eleventh), data + "Subtitle/movie.mkv11.ass");
  EXPECT_TRUE(QFileInfo::exists(SubtitleStreamFile(data, *eleventh)));
  // Nothing but the two scripts is left in the folder.
  EXPECT_EQ(QDir(data + "Subtitle").entryList(QDir::Files).size(), 2);
}

TEST_F(EmbeddedSubtitles, AKeptScriptIsReusedOnlyWhileTheSourceIsTheSame) {
  const QString source = makeSource("movie.mkv");
  const PDVDItem task = probed(source, 11);
  const QString file = SubtitleStreamFile(data, *task);

  EmbeddedSubtitle r = LoadEmbeddedSubtitle(source, 11, file);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_FALSE(r.reused);
  r = LoadEmbeddedSubtitle(source, 11, file);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.reused);
  EXPECT_EQ(r.cues->front().Text, "eleventh\r\nstream");

  // Another stream written to the same name is no reuse either.
  r = LoadEmbeddedSubtitle(source, 1, file);
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.reused);
  EXPECT_EQ(r.cues->front().Text, "first, with a comma");

  // The source made again under the same name, as large, with another text: extracted afresh.
  r = LoadEmbeddedSubtitle(source, 11, file);
  ASSERT_FALSE(r.reused); // the script held stream 1
  ASSERT_TRUE(LoadEmbeddedSubtitle(source, 11, file).reused);
  const QByteArray before = SubtitleCacheKey(source, 11);
  const qint64 size = QFileInfo(source).size();
  QByteArray changed(ElevenAss);
  changed.replace("eleventh", "CHANGED!");
  QFile::remove(source);
  makeSource("movie.mkv", changed);
  EXPECT_EQ(QFileInfo(source).size(), size);
  EXPECT_NE(SubtitleCacheKey(source, 11), before);
  r = LoadEmbeddedSubtitle(source, 11, file);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_FALSE(r.reused);
  EXPECT_EQ(r.cues->front().Text, "CHANGED!\r\nstream");
  EXPECT_NE(SubtitleCacheKey(source, 10), SubtitleCacheKey(source, 11));
  EXPECT_TRUE(SubtitleCacheKey(dir.filePath("missing.mkv"), 1).isEmpty());
}

TEST_F(EmbeddedSubtitles, AStreamWithoutCuesIsReportedAndNotKept) {
  const QString source = makeSource("empty.mkv", EmptyAss);
  const PDVDItem task = probed(source, 11);
  const QString file = SubtitleStreamFile(data, *task);
  const auto [ok, error] = load({task});
  EXPECT_FALSE(ok);
  EXPECT_TRUE(error.contains("Error")) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(file));
  // A second try reports it again.
  EXPECT_FALSE(LoadEmbeddedSubtitle(source, 11, file).ok);

  // A stream that is not a subtitle, and a source that is gone.
  EXPECT_FALSE(LoadEmbeddedSubtitle(source, 0, file).ok);
  EXPECT_FALSE(LoadEmbeddedSubtitle(dir.filePath("gone.mkv"), 1, file).ok);
}

TEST_F(EmbeddedSubtitles, WhichChoicesAreExtracted) {
  TDVDItem t;
  t.check = true;
  t.Subtitle_list =
      QStringList{NoTrackEntry,     "subrip Director, commentary,3",      "dvb_subtitle,4", "* mine.srt",
                  AddSubtitleEntry, QString::fromUtf16(u"サブタイトル 5")};
  const struct {
    int index;
    bool embedded, run;
    int stream;
  } cases[] = {{0, false, false, -1}, {1, true, true, 3},    {2, true, false, 4},
               {3, false, false, -1}, {4, false, false, -1}, {5, false, false, -1}};
  for (const auto &c : cases) {
    t.Subtitle_index = c.index;
    EXPECT_EQ(IsEmbeddedSubtitleChoice(t), c.embedded) << c.index;
    EXPECT_EQ(RunExtractsSubtitle(t), c.run) << c.index;
    EXPECT_EQ(ChosenSubtitleStream(t), c.stream) << c.index;
  }
  t.Subtitle_index = 1;
  for (auto off : {&TDVDItem::done, &TDVDItem::isDown}) {
    t.*off = true;
    EXPECT_FALSE(RunExtractsSubtitle(t));
    t.*off = false;
  }
  t.check = false;
  EXPECT_FALSE(RunExtractsSubtitle(t));

  // A load with nothing to extract ends at once, well, and resets every task's scan position.
  auto idle = std::make_shared<TDVDItem>(t);
  idle->SubIndex = 3;
  const auto [ok, error] = load({idle});
  EXPECT_TRUE(ok);
  EXPECT_EQ(idle->SubIndex, 0);
  EXPECT_TRUE(idle->SubText.missing());
}

} // namespace
