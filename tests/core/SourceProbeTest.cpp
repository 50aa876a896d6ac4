/*
 * Tests the probing of source files in three stages: reading the decoder's information text,
 * probing real media files, and finishing a probed task with a profile. The text tests build their
 * input with the helpers below and check the stream facts, the track entries and the final track
 * lists. The file tests probe fixture files and compare the resulting task field by field,
 * thumbnail included. Finishing needs a successful probe first, since it works on the task the
 * probe created. The number after an entry's last comma ties the stages together: it names the
 * stream, whatever the entry's place in its list.
 */
#include "core/SourceProbe.h"

#include "ProbeFixtures.h"
#include "core/EmbeddedSubtitles.h"
#include "core/TextHelpers.h"

#include <QFileInfo>
#include <gtest/gtest.h>
namespace {

namespace fx = probefixtures;

// An information text in the decoder's shape, streams given line by line.
QString infoText(const QStringList &streamLines,
                 const QString &fileName = QStringLiteral("/media/clip.mkv")) {
  // Header and stream lines alike end in CR LF. The fixed size, duration and bitrate written here
  // are the values HeaderAndStreams expects back, so they must change together.
  QString t =
      QStringLiteral("File Name: %1\r\nFile Size: 12.50 MB\r\nFormat: matroska,webm (Matroska / WebM)\r\n"
                     "  Duration: 00:01:02.500, start: 0.000000, bitrate: 1600 kb/s\r\n")
          .arg(fileName);
  for (const QString &l : streamLines)
    t += l + QStringLiteral("\r\n");
  return t;
}

// Takes stream number 0 in most inputs, so audio numbers start at 1 and a stream number can't be
// mistaken for a position in the audio list.
const QString kVideo0 =
    QStringLiteral("  Stream #0: Video: h264 (High), yuv420p(progressive), 1920x1080, 25 fps");
// Without a language the brackets go too, giving "#1: Audio" instead of "#1(): Audio". The fourth
// field, "fltp", is there to be dropped: audio entries keep only the first three comma-separated
// fields.
QString audio(int n, const QString &lang = {}, bool isDefault = false) {
  return QStringLiteral("  Stream #%1%2: Audio: aac (LC), 48000 Hz, stereo, fltp%3")
      .arg(n)
      .arg(lang.isEmpty() ? QString() : QStringLiteral("(%1)").arg(lang))
      .arg(isDefault ? QStringLiteral(" (default)") : QString());
}
// One list item that holds two text lines. Put it directly after the stream it belongs to, because
// a title counts for the stream line before it.
QString titleLine(const QString &title) {
  return QStringLiteral("    Metadata:\r\n      title           : %1").arg(title);
}

// Compares channel by channel and ignores alpha; one channel out of tolerance is enough to fail.
// At the default 60, pure red and pure blue stay far apart, as they differ by 255 in two channels.
bool nearColor(QRgb a, QColor b, int tolerance = 60) {
  return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
         std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace

TEST(SourceProbeInfo, HeaderAndStreams) {
  // The third stream has a bracketed id between its number and its language. The number must stop
  // at the bracket (12) and the language must still be found behind it (jpn).
  const QString info = infoText({kVideo0, audio(1, "eng", true), titleLine("Main mix"),
                                 "  Stream #12[0x1c](jpn): Subtitle: ass (default)"});
  const InfoFacts f = ParseInfoText(info);
  EXPECT_EQ(f.sizeText, QStringLiteral("12.50 MB"));
  EXPECT_EQ(f.durationText, QStringLiteral("00:01:02.500"));
  EXPECT_EQ(f.bitrateText, QStringLiteral("1600"));
  // An ASSERT, not an EXPECT, because the lines below index the streams and would read past the
  // end if one were missing.
  ASSERT_EQ(f.streams.size(), 3u);
  EXPECT_EQ(f.streams[0].kind, QStringLiteral("Video"));
  EXPECT_EQ(f.streams[1].number, 1);
  EXPECT_EQ(f.streams[1].language, QStringLiteral("eng"));
  EXPECT_TRUE(f.streams[1].isDefault);
  EXPECT_EQ(f.streams[1].title, QStringLiteral("Main mix"));
  EXPECT_EQ(f.streams[2].number, 12);
  EXPECT_EQ(f.streams[2].language, QStringLiteral("jpn"));
  EXPECT_EQ(f.streams[2].kind, QStringLiteral("Subtitle"));

  // "N/A" leaves no number; a file name or metadata value can't pose as a stream or a duration.
  const QString tricky =
      QStringLiteral("File Name: /x/  Duration: 00:00:00.040 Stream #5(eng): Audio: fake.mkv\r\n"
                     "  Metadata:\r\n    comment         : Duration: 00:00:00.040\r\n"
                     "  Duration: N/A, bitrate: N/A\r\n") +
      kVideo0 +
      QStringLiteral("\r\n    Metadata:\r\n      title           : Stream #7(eng): Audio: x, y, z, w\r\n");
  const InfoFacts g = ParseInfoText(tricky);
  // The expected text is the twelve characters after the label, the same length as "00:01:02.500".
  // With "N/A" that span runs on into the next word, so the text isn't always a time.
  EXPECT_EQ(g.durationText, QStringLiteral("N/A, bitrate"));
  EXPECT_EQ(g.bitrateText, QString());
  // Only the real video line counts as a stream. The look-alikes in the file name and in the title
  // don't, and the title comes back whole, with its commas and colons.
  ASSERT_EQ(g.streams.size(), 1u);
  EXPECT_EQ(g.streams[0].title, QStringLiteral("Stream #7(eng): Audio: x, y, z, w"));
}

// An audio entry is a name, the codec fields and the stream number: "aac (LC), 48000 Hz, stereo,
// fltp" tagged eng on stream 1 gives "English aac (LC), 48000 Hz, stereo,1". A nameless stream
// gets a blank as its name, hence the two leading spaces. A subtitle entry puts the codec's first
// word before the name, as in "mov_text Italian,5".
TEST(SourceProbeInfo, TrackEntries) {
  struct Row {
    const char *what;
    QStringList lines;
    QStringList audio, subtitles;
  } rows[] = {
      {"language tags through the table",
       {kVideo0, audio(1, "eng"), audio(2, "jpn"), audio(3, "spa"), audio(4, "ger")},
       {"English aac (LC), 48000 Hz, stereo,1", "Japanese aac (LC), 48000 Hz, stereo,2",
        "spa aac (LC), 48000 Hz, stereo,3", "ger aac (LC), 48000 Hz, stereo,4"},
       {}},
      {"untagged: the title, else a blank",
       {kVideo0, audio(1), titleLine("chinese dub"), audio(2), titleLine("Director"), audio(3)},
       {"Chinese aac (LC), 48000 Hz, stereo,1", "Director aac (LC), 48000 Hz, stereo,2",
        "  aac (LC), 48000 Hz, stereo,3"},
       {}},
      {"a tag wins over the title",
       {audio(0, "fre"), titleLine("English")},
       {"French aac (LC), 48000 Hz, stereo,0"},
       {}},
      {"the default stream moves first, also as the last stream",
       {kVideo0, audio(1, "eng"), audio(2, "jpn", true)},
       {"Japanese aac (LC), 48000 Hz, stereo,2", "English aac (LC), 48000 Hz, stereo,1"},
       {}},
      {"the default stream's entry moves, not the entry at its number",
       {kVideo0, "  Stream #1(eng): Subtitle: subrip", audio(2, "eng", true), audio(3, "jpn")},
       {"English aac (LC), 48000 Hz, stereo,2", "Japanese aac (LC), 48000 Hz, stereo,3"},
       {"subrip English,1"}},
      {"a default first stays first",
       {audio(0, "eng", true), audio(1, "jpn")},
       {"English aac (LC), 48000 Hz, stereo,0", "Japanese aac (LC), 48000 Hz, stereo,1"},
       {}},
      {"'default' in a title is no mark",
       {kVideo0, audio(1, "eng"), audio(2, "jpn"), titleLine("not the default")},
       {"English aac (LC), 48000 Hz, stereo,1", "Japanese aac (LC), 48000 Hz, stereo,2"},
       {}},
      {"stream numbers keep all their digits",
       {kVideo0, audio(10, "eng"), audio(11, "jpn", true), "  Stream #123: Subtitle: dvd_subtitle, 720x576"},
       {"Japanese aac (LC), 48000 Hz, stereo,11", "English aac (LC), 48000 Hz, stereo,10"},
       {"dvd_subtitle Default,123"}},
      {"subtitles: title, else language, else Default",
       {"  Stream #2(jpn): Subtitle: subrip", titleLine("Signs"), "  Stream #3(jpn): Subtitle: ass",
        "  Stream #4: Subtitle: hdmv_pgs_subtitle (pgssub), 1920x1080",
        "  Stream #5(ita): Subtitle: mov_text (tx3g)"},
       {},
       {"subrip Signs,2", "ass Japanese,3", "hdmv_pgs_subtitle Default,4", "mov_text Italian,5"}},
      {"control characters cleaned from tags and titles",
       {QStringLiteral("  Stream #1(e\x01ng): Audio: mp3, 44100 Hz, mono, fltp"),
        QStringLiteral("  Stream #2: Subtitle: subrip"), titleLine(QStringLiteral("Ti\x02tle\x1b"))},
       {"English mp3, 44100 Hz, mono,1"},
       {"subrip Title,2"}},
      {"a short line keeps what it has",
       {QStringLiteral("  Stream #1: Audio: pcm_s16le")},
       {"  pcm_s16le,1"},
       {}},
  };
  for (const Row &r : rows) {
    // Each row goes through the full information text, so the header lines are present here too
    // and must not turn into entries.
    const TrackEntries e = getlanguage(infoText(r.lines));
    EXPECT_EQ(e.audio, r.audio) << r.what;
    EXPECT_EQ(e.subtitles, r.subtitles) << r.what;
  }
}

TEST(SourceProbeInfo, SmallRules) {
  // The table matches the start of a tag and is case-sensitive: "pt-BR" becomes Portuguese, while
  // "Eng" comes back as it is. A tag without a match, such as "spa" or "por", is returned
  // unchanged, and so is an empty one.
  struct Lang {
    const char *in, *out;
  } langs[] = {
      {"jpn", "Japanese"},  {"jp", "Japanese"}, {"chi", "Chinese"},     {"zho", "Chinese"}, {"kor", "Korean"},
      {"spa", "spa"},       {"ger", "ger"},     {"Eng", "Eng"},         {"e", "e"},         {"", ""},
      {"nor", "Norwegian"}, {"por", "por"},     {"pt-BR", "Portuguese"}};
  for (const Lang &l : langs)
    EXPECT_EQ(LanguageName(QString::fromUtf8(l.in)), QString::fromUtf8(l.out)) << l.in;

  // Only digits after the last comma count. The earlier commas in "aac (LC), 48000 Hz, stereo,1"
  // are skipped, and an entry with no comma or with other characters after it ("bad,1x") gives -1,
  // even if it ends in a digit.
  struct Entry {
    const char *entry;
    int stream;
  } entries[] = {{"English aac (LC), 48000 Hz, stereo,1", 1},
                 {"Japanese aac (LC), 48000 Hz, stereo,11", 11},
                 {"subrip Default,123", 123},
                 {"なし", -1},
                 {"* movie.srt", -1},
                 {"ランゲージ 3", -1},
                 {"bad,1x", -1}};
  for (const Entry &e : entries)
    EXPECT_EQ(TrackEntryStream(QString::fromUtf8(e.entry)), e.stream) << e.entry;

  // The text is in kbit/s, the stream's rate and the result in bit/s. A plausible stream rate wins
  // (2500000), but 1000 or 100000000 is passed over for the text's 1600, giving 1600000. The
  // text's own value is held to a ceiling, so 250000 gives 100000000, and a number too large to
  // parse counts as unknown and gives 500000.
  struct Rate {
    const char *text;
    int64_t stream, expected;
  } rates[] = {{"N/A", -1, 500000},       {"", -1, 500000},
               {"1600", -1, 1600000},     {"1600", 2500000, 2500000},
               {"1600", 1000, 1600000},   {"1600", 100000000, 1600000},
               {"250000", -1, 100000000}, {"99999999999999999999", -1, 500000}};
  for (const Rate &r : rates)
    EXPECT_EQ(SourceVideoBitrate(QString::fromLatin1(r.text), r.stream), r.expected)
        << r.text << " " << r.stream;

  EXPECT_EQ(CleanMetadataText(QStringLiteral("a\tb\r\nc\x7f\u0085d\u2028e")), QStringLiteral("abcde"));
}

// A stream's number is its index in kinds. With audio at 1 and 2 but only one audio entry, stream
// 2 gets a placeholder that carries its number twice: once to be read by the user, once after the
// comma for TrackEntryStream.
TEST(SourceProbeInfo, TrackListsNameEveryStreamByItsNumber) {
  using K = TrackKind;
  const QString sub = QStringLiteral("subrip English,2");
  const QString aud = QStringLiteral("English aac (LC), 48000 Hz, stereo,1");
  struct Row {
    const char *what;
    std::vector<TrackKind> kinds;
    TrackEntries entries;
    QStringList audio, subtitles;
  } rows[] = {
      {"entries for every stream", {K::Other, K::Audio, K::Subtitle}, {{aud}, {sub}}, {aud}, {sub}},
      {"no entries: placeholders end with the stream number",
       {K::Other, K::Audio, K::Subtitle, K::Subtitle},
       {},
       {QString::fromUtf16(u"ランゲージ 1,1")},
       {QString::fromUtf16(u"サブタイトル 2,2"), QString::fromUtf16(u"サブタイトル 3,3")}},
      {"fewer entries than streams: the rest are placeholders",
       {K::Other, K::Audio, K::Audio, K::Subtitle, K::Other, K::Subtitle},
       {{aud}, {"subrip English,3"}},
       {aud, QString::fromUtf16(u"ランゲージ 2,2")},
       {"subrip English,3", QString::fromUtf16(u"サブタイトル 5,5")}},
      {"two-digit stream numbers",
       [] {
         // Parentheses make twelve elements, all Other, so that indexes 10 and 11 exist for the
         // two assignments below.
         std::vector<TrackKind> k(12, K::Other);
         k[10] = K::Subtitle;
         k[11] = K::Audio;
         return k;
       }(),
       {},
       {QString::fromUtf16(u"ランゲージ 11,11")},
       {QString::fromUtf16(u"サブタイトル 10,10")}},
  };
  for (const Row &r : rows) {
    const TrackEntries lists = TrackLists(r.entries, r.kinds);
    EXPECT_EQ(lists.audio, r.audio) << r.what;
    EXPECT_EQ(lists.subtitles, r.subtitles) << r.what;
    // Every entry gives back a stream of its own kind, and a chosen subtitle entry is a stream the
    // run extracts.
    for (const QString &e : lists.audio)
      EXPECT_EQ(r.kinds.at(size_t(TrackEntryStream(e))), K::Audio) << r.what << " " << e.toStdString();
    for (const QString &e : lists.subtitles) {
      const int n = TrackEntryStream(e);
      // Ends the test before n is used as an index, since -1 cast to size_t would be a huge
      // number.
      ASSERT_GE(n, 0) << r.what << " " << e.toStdString();
      EXPECT_EQ(r.kinds.at(size_t(n)), K::Subtitle) << r.what;
      TDVDItem t;
      t.check = true;
      // The stream entry sits between the two fixed ones, in the same order as a probed task's
      // list, so index 1 chooses the stream.
      t.Subtitle_list = QStringList{NoTrackEntry, e, AddSubtitleEntry};
      t.Subtitle_index = 1;
      EXPECT_EQ(ChosenSubtitleStream(t), n) << r.what;
      EXPECT_TRUE(RunExtractsSubtitle(t)) << r.what;
    }
  }
}

TEST(SourceProbeFiles, MultiTrackMatroska) {
  const QString path = fx::multiTrackMkv();
  ASSERT_FALSE(path.isEmpty());
  const ProbeOutcome o = ProbeSourceFile(path);
  ASSERT_TRUE(o.ok) << o.reason.toStdString();
  // The reference points into the task held by o, so o must stay alive as long as t is used.
  const TDVDItem &t = *o.source.task;
  EXPECT_EQ(t.S_file, path);
  EXPECT_TRUE(t.check);
  EXPECT_FALSE(t.isDown);
  EXPECT_FALSE(t.done);
  EXPECT_EQ(double(t.Angle), 0.0);
  EXPECT_EQ(t.S_WIDTH, 160);
  EXPECT_EQ(t.S_HEIGHT, 120);
  EXPECT_EQ(t.Title.Video.Width, 160);
  EXPECT_EQ(t.Title.Video.Height, 120);
  EXPECT_EQ(t.Title.Video.Aspect, 999);
  EXPECT_EQ(t.s_VideoEncoder, QStringLiteral("h264"));
  EXPECT_EQ(t.s_AudioEncoder, QStringLiteral("aac"));
  EXPECT_DOUBLE_EQ(t.s_Frame_Rate, 25.0);
  EXPECT_EQ(t.s_Sample_Rate, 44100);
  EXPECT_EQ(t.s_Channels, 1);
  EXPECT_EQ(t.s_Video_Bitrate, 500000); // a tiny clip is raised to the floor
  EXPECT_EQ(t.s_AspectRatio, FloatToDotStr(4.0 / 3.0));
  EXPECT_TRUE(t.Size_s.endsWith(QStringLiteral(" MB"))) << t.Size_s.toStdString();
  EXPECT_EQ(t.outname, QStringLiteral("multi"));
  EXPECT_EQ(t.OUTPUT, QStringLiteral("multi"));
  EXPECT_EQ(t.S_EXT, QStringLiteral("MKV"));
  // Stream 2 stands before stream 1, so Audio_index 0 below means the Japanese track. Code that
  // needs the stream must read the number at the end of the entry, not use the list position.
  EXPECT_EQ(t.Audio_list,
            QStringList({"Japanese aac (LC), 44100 Hz, mono,2", "English aac (LC), 44100 Hz, mono,1"}));
  EXPECT_EQ(t.Subtitle_list, QStringList({"なし", "subrip Subtitle,3", "サブタイトルの追加"}));
  EXPECT_EQ(t.Audio_index, 0);
  EXPECT_EQ(t.Subtitle_index, 0);
  EXPECT_EQ(t.VideoStreamCount, 1);
  EXPECT_EQ(t.AudioStreamCount, 2);
  EXPECT_EQ(t.FirstVideoStream, 0);
  // Durations are in microseconds: the clip lasts about 2 s, and a tenth of a second either way is
  // accepted.
  EXPECT_NEAR(double(o.source.duration), 2.0e6, 0.1e6);
  EXPECT_EQ(o.source.fileSize, QFileInfo(path).size());

  // A frame of the test picture, not black, fills the 130 x 99 thumbnail (4:3 fits 130 x 97).
  ASSERT_EQ(t.ico.size(), QSize(130, 99));
  EXPECT_FALSE(nearColor(t.ico.pixel(65, 50), Qt::black, 10));
  EXPECT_TRUE(nearColor(t.ico.pixel(65, 0), Qt::black, 10)); // the one-pixel bands top and bottom
  EXPECT_FALSE(nearColor(t.ico.pixel(2, 50), Qt::black, 10));
}

// A cover picture is no video: an MP3 with one probes exactly as the same MP3 without it.
TEST(SourceProbeFiles, AudioOnlyMp3WithAndWithoutCover) {
  for (const QString &path : {fx::audioMp3(), fx::coverArtMp3()}) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_FALSE(path.isEmpty());
    const ProbeOutcome o = ProbeSourceFile(path);
    ASSERT_TRUE(o.ok) << o.reason.toStdString();
    const TDVDItem &t = *o.source.task;
    // Without video the fields don't share one marker: sizes and the first video stream are -1,
    // the frame rate and the stream count are 0, the aspect ratio is "1" and the encoder is empty.
    EXPECT_EQ(t.S_WIDTH, -1);
    EXPECT_EQ(t.S_HEIGHT, -1);
    EXPECT_EQ(t.Title.Video.Width, -1);
    EXPECT_EQ(t.Title.Video.Height, -1);
    EXPECT_EQ(t.s_Frame_Rate, 0.0);
    EXPECT_EQ(t.s_AspectRatio, QStringLiteral("1"));
    EXPECT_EQ(t.s_VideoEncoder, QString());
    EXPECT_EQ(t.s_AudioEncoder, QStringLiteral("mp3"));
    EXPECT_EQ(t.s_Audio_Bitrate, 64000);
    EXPECT_EQ(t.s_Video_Bitrate, 500000); // the overall rate, raised to the floor
    EXPECT_EQ(double(t.Angle), 0.0);
    EXPECT_EQ(t.FirstVideoStream, -1);
    EXPECT_EQ(t.VideoStreamCount, 0);
    EXPECT_EQ(t.AudioStreamCount, 1);
    EXPECT_EQ(t.Audio_list, QStringList({"  mp3, 44100 Hz, mono,0"}));
    EXPECT_EQ(t.Subtitle_list, QStringList({"なし", "サブタイトルの追加"}));
    EXPECT_EQ(t.S_EXT, QStringLiteral("MP3"));
    EXPECT_NEAR(double(o.source.duration), 2.0e6, 0.1e6);
    ASSERT_EQ(t.ico.size(), QSize(130, 99));
    EXPECT_EQ(t.ico, MusicThumbnail());
  }
  EXPECT_FALSE(MusicThumbnail().isNull());
}

// A header's impossible audio bitrate (over 4 Gbit/s for a 22 KB file) is unknown: the estimate of
// a profile that keeps the source's rate falls back as for any unknown rate instead of claiming
// a hundred megabytes.
TEST(SourceProbeFiles, ImpossibleBitrateIsUnknown) {
  const QString path = fx::impossibleBitrateWav();
  ASSERT_FALSE(path.isEmpty());
  ASSERT_LT(QFileInfo(path).size(), 30000);
  const ProbeOutcome o = ProbeSourceFile(path);
  ASSERT_TRUE(o.ok) << o.reason.toStdString();
  // -1 stands for an unknown rate. The profile below asks for the source's rate with the same
  // value, so the estimate is left with no usable audio rate at all.
  EXPECT_EQ(o.source.task->s_Audio_Bitrate, -1);
  EXPECT_EQ(o.source.task->s_AudioEncoder, QStringLiteral("pcm_s16le"));

  NewTaskInputs in;
  in.profile.Name = QStringLiteral("WAV");
  in.profile.Format = QStringLiteral(".wav");
  in.profile.Width = 0;
  in.profile.Height = 0;
  in.profile.Video_Bitrate = 0;
  in.profile.Audio_Bitrate = -1; // the source's rate
  // The outcome is const, so its source is copied before finishing. The copy holds the same task
  // pointer, which means that changes to the task also show through o.
  ProbedSource src = o.source;
  FinishProbedTask(src, in);
  EXPECT_EQ(src.task->Size_t, QStringLiteral("0 MB"));
}

TEST(SourceProbeFiles, RotatedVideoGetsAnUprightThumbnail) {
  const QString path = fx::rotatedMp4();
  ASSERT_FALSE(path.isEmpty());
  const ProbeOutcome o = ProbeSourceFile(path);
  ASSERT_TRUE(o.ok) << o.reason.toStdString();
  const TDVDItem &t = *o.source.task;
  // The turn is kept apart from the size: Angle says 90 while the width and height stay as stored.
  // Code that shows the picture has to apply the angle itself, as the thumbnail does.
  EXPECT_EQ(double(t.Angle), 90.0);
  EXPECT_EQ(t.S_WIDTH, 160); // the stored size
  EXPECT_EQ(t.S_HEIGHT, 120);
  ASSERT_EQ(t.ico.size(), QSize(130, 99));

  // Portrait in landscape: black bands left and right, red in the upper right quarter.
  EXPECT_TRUE(nearColor(t.ico.pixel(5, 50), Qt::black, 10));
  EXPECT_TRUE(nearColor(t.ico.pixel(124, 50), Qt::black, 10));
  // Upright the picture is 120 x 160, which fits 130 x 99 at about 74 x 99 and leaves some 28
  // pixels on each side. So x = 5 and x = 124 lie in the bands, and 45 and 85 lie left and right
  // of the middle.
  EXPECT_TRUE(nearColor(t.ico.pixel(85, 20), Qt::red));
  EXPECT_TRUE(nearColor(t.ico.pixel(45, 20), Qt::blue));
  EXPECT_TRUE(nearColor(t.ico.pixel(85, 80), Qt::blue));

  // The same picture as the ffmpeg program's own turning gives.
  const QImage upright(fx::rotatedUprightPng());
  ASSERT_EQ(upright.size(), QSize(120, 160));
  // The reference picture is already upright, so its angle is 0; passing 90 would turn it twice.
  const QImage expected = MakeThumbnail(upright, 0);
  int off = 0;
  for (int y = 0; y < 99; ++y)
    for (int x = 0; x < 130; ++x)
      off += !nearColor(t.ico.pixel(x, y), QColor(expected.pixel(x, y)), 40);
  // At most 256 of the 12870 pixels, about 2 percent, may differ by more than 40 in a channel. A
  // wrong turn would move whole quarters of the picture and go far beyond that.
  EXPECT_LT(off, 130 * 99 / 50);
}

TEST(SourceProbeFiles, ElevenAudioTracks) {
  const QString path = fx::manyTracksMkv();
  ASSERT_FALSE(path.isEmpty());
  const ProbeOutcome o = ProbeSourceFile(path);
  ASSERT_TRUE(o.ok) << o.reason.toStdString();
  const TDVDItem &t = *o.source.task;
  ASSERT_EQ(t.Audio_list.size(), 11);
  EXPECT_EQ(t.AudioStreamCount, 11);
  // Stream 1 carries the default mark (the muxer's first track of its kind) and stays first.
  for (int k = 0; k < 11; ++k)
    EXPECT_EQ(TrackEntryStream(t.Audio_list[k]), k + 1) << t.Audio_list[k].toStdString();
  EXPECT_TRUE(t.Audio_list[10].startsWith(QStringLiteral("ger mp3"))) << t.Audio_list[10].toStdString();
}

// A refusal has to be complete: ok is false, there is a reason to show, and no task is left
// behind. The still image shows that a readable file can be refused as well.
TEST(SourceProbeFiles, RefusedFiles) {
  struct Row {
    const char *what;
    QString path;
  } rows[] = {{"truncated", fx::truncatedMp4()},
              {"text", fx::textFile()},
              {"single still frame", fx::stillMp4()},
              {"missing", fx::dir() + QStringLiteral("/no-such-file.mp4")}};
  for (const Row &r : rows) {
    ASSERT_FALSE(r.path.isEmpty()) << r.what;
    const ProbeOutcome o = ProbeSourceFile(r.path);
    EXPECT_FALSE(o.ok) << r.what;
    EXPECT_FALSE(o.reason.isEmpty()) << r.what;
    EXPECT_FALSE(o.source.task) << r.what;
  }
}

// Only repeats of the file's own extension in the same case are removed. "movie.mp4.mp4" loses
// both, but "Clip.MP4.mp4" loses just the last, while S_EXT is in capitals either way.
TEST(SourceProbeFiles, OutputNameDropsEveryExtension) {
  const QString path = fx::copyAs(fx::rotatedMp4(), QStringLiteral("movie.mp4.mp4"));
  const ProbeOutcome o = ProbeSourceFile(path);
  ASSERT_TRUE(o.ok) << o.reason.toStdString();
  EXPECT_EQ(o.source.task->outname, QStringLiteral("movie"));
  EXPECT_EQ(o.source.task->S_EXT, QStringLiteral("MP4"));
  const QString upper = fx::copyAs(fx::rotatedMp4(), QStringLiteral("Clip.MP4.mp4"));
  const ProbeOutcome u = ProbeSourceFile(upper);
  ASSERT_TRUE(u.ok);
  EXPECT_EQ(u.source.task->outname, QStringLiteral("Clip.MP4")); // exact case
}

TEST(SourceProbeFinish, DefaultsAndDurationFallback) {
  NewTaskInputs in;
  in.profile.Name = QStringLiteral("MP4 H.264/AAC");
  in.profile.Format = QStringLiteral(".mp4");
  in.profile.FourCC = QStringLiteral("MP4");
  in.profile.Width = -1;
  in.profile.Height = -1;
  in.profile.Video_Bitrate = -1;
  in.profile.Audio_Bitrate = 128000;
  in.profile.VideoEncoder = QStringLiteral("libx264");
  in.profileIndex = 5;

  const ProbeOutcome o = ProbeSourceFile(fx::multiTrackMkv());
  ASSERT_TRUE(o.ok);
  ProbedSource src = o.source;
  // Finishing gives two results: it fills in the task that src points to and returns the state of
  // the compression switch separately.
  const CompressionState s = FinishProbedTask(src, in);
  const TDVDItem &t = *src.task;
  EXPECT_TRUE(s.switchEnabled);
  EXPECT_EQ(t.Index, 5);
  EXPECT_EQ(t.PROFILE, QStringLiteral("MP4 H.264/AAC"));
  EXPECT_EQ(t.EXT, QStringLiteral(".mp4"));
  EXPECT_EQ(t.State, QStringLiteral("Ready"));
  EXPECT_EQ(t.Audio_Volume, -1);
  // FDuration is cut to whole milliseconds but still counted in microseconds, so it may differ
  // from the probed duration by up to 1000. Compare the two with a tolerance, not for equality.
  EXPECT_EQ(t.FDuration % 1000, 0); // whole milliseconds
  EXPECT_NEAR(double(t.FDuration), double(o.source.duration), 1000);
  EXPECT_EQ(t.length, FormatPlayTime(t.FDuration));
  EXPECT_EQ(t.EndTime, t.FDuration);
  // Even 500,000 bit/s of video plus 128,000 of audio makes only about 157,000 bytes in two
  // seconds, far below one megabyte, so 0 is a real estimate here and no sign of failure.
  EXPECT_EQ(t.Size_t, QStringLiteral("0 MB"));

  // A reported duration of 0: 100 MiB at 8,000,000 + 128,000 bit/s lasts 123 s.
  ProbedSource fake;
  fake.task = std::make_shared<TDVDItem>();
  fake.task->s_Video_Bitrate = 8000000;
  fake.task->s_Audio_Bitrate = 128000;
  fake.duration = 0;
  fake.fileSize = 100LL * 1024 * 1024;
  FinishProbedTask(fake, in);
  EXPECT_EQ(fake.task->FDuration, 123000000);
  EXPECT_EQ(fake.task->EndTime, 123000000);
  EXPECT_EQ(fake.task->length, QStringLiteral("00:02:03"));
}
