// Option text: tokens, typed option sets, -target presets, value readers and refusals.
#include "media/OptionText.h"

#include "media/internal/OptionValues.h"

#include <gtest/gtest.h>

#include <functional>

extern "C" {
#include <libavcodec/avcodec.h>
}

using namespace media;

namespace {

// Checks how ffmpeg-style option text becomes tokens and then typed InputOptions or OutputOptions,
// along with the value readers and the encoder lookup. Most tests walk a table of cases in one
// loop and attach the case's text to a failure. Settings kept per stream are read back through
// videoValue and audioValue; options meant for codecs or the muxer are read through codecOpt and
// formatOpt, which scan their lists in order so that a later entry replaces an earlier one. No
// media file is opened.
const QString *videoValue(const PerStream<QString> &p) { return p.find(MediaKind::Video, 0, 0); }
// Assumes a file with video as stream 0 and audio from stream 1 on, so kindIndex 1 asks for stream
// 2. The result is null when no option applies, so tests that dereference it depend on the option
// being present.
const QString *audioValue(const PerStream<QString> &p, int kindIndex = 0) {
  return p.find(MediaKind::Audio, 1 + kindIndex, kindIndex);
}

// The value of a codec option as an encoder of `kind` (stream 0 of its kind) would see it; last one wins.
QByteArray codecOpt(const CommonOptions &o, const char *name, MediaKind kind) {
  // Stays empty when nothing matches, which is how the tests see that an option did not reach a
  // kind.
  QByteArray found;
  for (const AvOption &a : o.codecOptions) {
    if (a.name != name) continue;
    // A non-zero onlyKind ties the entry to one kind of stream; zero leaves the decision to the
    // stream specifier below.
    if (a.onlyKind && !((a.onlyKind == 'v' && kind == MediaKind::Video) ||
                        (a.onlyKind == 'a' && kind == MediaKind::Audio) ||
                        (a.onlyKind == 's' && kind == MediaKind::Subtitle)))
      continue;
    // Asks about the first stream of the kind: number 0 for video, 1 for anything else. No break
    // here, so with "-b 500k -ab 64k -b:a 12.2k" audio ends on 12.2k and video on 500k.
    if (a.spec.matches(kind, kind == MediaKind::Video ? 0 : 1, 0)) found = a.value;
  }
  return found;
}

// Muxer options belong to the whole file, so there is no stream to match, just the last entry of
// that name.
QByteArray formatOpt(const CommonOptions &o, const char *name) {
  QByteArray found;
  for (const AvOption &a : o.formatOptions)
    if (a.name == name) found = a.value;
  return found;
}

} // namespace

TEST(OptionText, TokenizerSplitsOnBlanksAndGroupsQuotes) {
  // The cases fix the quoting rules: quotes are removed and join with the text around them, an
  // empty pair still makes a token, an unclosed quote runs to the end, and a backslash is an
  // ordinary character that does not protect the blank after it.
  struct Case {
    QString text;
    QStringList tokens;
  } cases[] = {
      {QStringLiteral(" -af \"volume=20dB\"  "), {"-af", "volume=20dB"}},
      {QStringLiteral("-filter_complex \"[0:v][0:3]overlay[v]\" -map \"[v]\""),
       {"-filter_complex", "[0:v][0:3]overlay[v]", "-map", "[v]"}},
      {QStringLiteral("a\"b c\"d"), {"ab cd"}},
      {QStringLiteral("-x \"\""), {"-x", ""}},
      {QStringLiteral("-vf a\\ b"), {"-vf", "a\\", "b"}},
      {QStringLiteral("-a\t1\r\n-b 2"), {"-a", "1", "-b", "2"}},
      {QStringLiteral("-metadata title=\"日本語 タイトル\""), {"-metadata", "title=日本語 タイトル"}},
      {QStringLiteral("-open \"quote to end"), {"-open", "quote to end"}},
      {QStringLiteral("   "), {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(tokenizeOptions(c.text), c.tokens) << c.text.toStdString();
}

// Joined tokens (the log's and the engine's text) split back into the same tokens: a line break
// inside a value must not let the rest of the value become options of their own.
TEST(OptionText, JoinedTokensSplitBackIntoTheSameTokens) {
  // Joined with plain blanks, these lists would not survive: they hold line breaks, a tab, a
  // leading blank, an empty token and an unclosed quote.
  const QStringList cases[] = {
      {"-metadata", "comment=one\n-vf\nvflip"},
      {"-metadata", "title=a\r-an"},
      {"-metadata", "title=a\r\n-i\r\nother.mp4", "-c:v", "libx264"},
      {"(\uFFFD\n\r"}, // a fuzzer's input: an unclosed quote around a line break
      {"-vf", "a b", "", "tab\there", "-y", " lead"},
  };
  for (const QStringList &tokens : cases)
    EXPECT_EQ(tokenizeOptions(joinOptionTokens(tokens)), tokens) << joinOptionTokens(tokens).toStdString();
  // The line breaks stay inside the value: no filter is turned on.
  OutputOptions out;
  QString error;
  ASSERT_TRUE(parseOutputOptions(joinOptionTokens(cases[0]), &out, &error)) << error.toStdString();
  EXPECT_TRUE(out.filters.empty());
  ASSERT_EQ(out.metadata.size(), 1u);
  EXPECT_EQ(out.metadata[0].first, "comment");
  EXPECT_EQ(out.metadata[0].second, QByteArray("one\n-vf\nvflip"));
}

TEST(OptionText, OutputOptionsParseIntoTypedSet) {
  // Each check receives the parsed set. An ASSERT inside a check leaves that lambda alone, so the
  // loop goes on with the next case; it stands before a dereference or an index that would
  // otherwise crash the test program.
  struct Case {
    const char *text;
    std::function<void(const OutputOptions &)> check;
  } cases[] = {
      {"-b:v 3200k -b:a 128k",
       [](const OutputOptions &o) {
         EXPECT_EQ(codecOpt(o, "b", MediaKind::Video), "3200k");
         EXPECT_EQ(codecOpt(o, "b", MediaKind::Audio), "128k");
       }},
      {"-b 500k -ab 64k -b:a 12.2k",
       [](const OutputOptions &o) {
         // A plain -b reaches both kinds, so the later audio options override it for audio while
         // video keeps it.
         EXPECT_EQ(codecOpt(o, "b", MediaKind::Video), "500k");
         EXPECT_EQ(codecOpt(o, "b", MediaKind::Audio), "12.2k");
       }},
      {"-r 25 -s 640x360 -r 30000/1001 -aspect 16:9",
       [](const OutputOptions &o) {
         ASSERT_TRUE(videoValue(o.frameRates));
         EXPECT_EQ(*videoValue(o.frameRates), "30000/1001");
         EXPECT_EQ(*videoValue(o.frameSizes), "640x360");
         EXPECT_EQ(*videoValue(o.aspects), "16:9");
       }},
      {"-ac 2 -ar 44100 -ac 1",
       [](const OutputOptions &o) {
         ASSERT_TRUE(o.channels.find(MediaKind::Audio, 1, 0));
         EXPECT_EQ(*o.channels.find(MediaKind::Audio, 1, 0), 1);
         EXPECT_EQ(*o.sampleRates.find(MediaKind::Audio, 1, 0), 44100);
       }},
      {"-c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001",
       [](const OutputOptions &o) {
         EXPECT_EQ(*videoValue(o.codecs), "mpeg4");
         EXPECT_EQ(*videoValue(o.tags), "DIVX");
         // The v prefix limits the option to video, so audio must see nothing; the next case
         // checks the same for the a prefix.
         EXPECT_EQ(codecOpt(o, "strict", MediaKind::Video), "unofficial");
         EXPECT_EQ(codecOpt(o, "strict", MediaKind::Audio), "");
         EXPECT_EQ(audioValue(o.codecs), nullptr);
       }},
      {"-c:a dca -astrict experimental",
       [](const OutputOptions &o) {
         EXPECT_EQ(*audioValue(o.codecs), "dca");
         EXPECT_EQ(codecOpt(o, "strict", MediaKind::Audio), "experimental");
         EXPECT_EQ(codecOpt(o, "strict", MediaKind::Video), "");
       }},
      {"-c:a aac -strict experimental -b:a 128k -ar 44100 -vn -ss 12.5 -t 40",
       [](const OutputOptions &o) {
         // Without a prefix, -strict reaches the audio encoder.
         EXPECT_EQ(codecOpt(o, "strict", MediaKind::Audio), "experimental");
         EXPECT_TRUE(o.noVideo);
         // Times are held in microseconds: 12.5 s is 12,500,000.
         EXPECT_EQ(o.start, 12'500'000);
         EXPECT_EQ(o.duration, 40'000'000);
       }},
      {"-c:v h264_qsv -look_ahead 0 -pix_fmt yuv420p -threads 3",
       [](const OutputOptions &o) {
         EXPECT_EQ(codecOpt(o, "look_ahead", MediaKind::Video), "0");
         // Also asked for audio, because an option without a stream specifier applies to every
         // kind.
         EXPECT_EQ(codecOpt(o, "threads", MediaKind::Audio), "3");
         EXPECT_EQ(*videoValue(o.pixelFormats), "yuv420p");
       }},
      {"-qscale 4 -q:a 2",
       [](const OutputOptions &o) {
         ASSERT_TRUE(o.qscales.find(MediaKind::Video, 0, 0));
         // The plain -qscale covers both kinds and -q:a then replaces it for audio, which shows
         // that the two spellings fill the same list.
         EXPECT_DOUBLE_EQ(*o.qscales.find(MediaKind::Video, 0, 0), 4.0);
         EXPECT_DOUBLE_EQ(*o.qscales.find(MediaKind::Audio, 1, 0), 2.0);
       }},
      {"-af \"volume=20dB\" -vf \"crop=100:50:8:4,hflip,vflip\" -deinterlace",
       [](const OutputOptions &o) {
         EXPECT_EQ(*audioValue(o.filters), "volume=20dB");
         EXPECT_EQ(*videoValue(o.filters), "crop=100:50:8:4,hflip,vflip");
         EXPECT_TRUE(o.deinterlace);
       }},
      {"-filter_complex \"[0:v][0:3]overlay[v]\" -map \"[v]\" -map 0:2",
       [](const OutputOptions &o) {
         EXPECT_EQ(o.filterComplex, "[0:v][0:3]overlay[v]");
         // Two forms of -map in one list: a name in brackets refers to a filter output and is
         // stored without the brackets, while 0:2 is file 0, stream 2.
         ASSERT_EQ(o.maps.size(), 2u);
         EXPECT_EQ(o.maps[0].label, "v");
         EXPECT_EQ(o.maps[1].file, 0);
         EXPECT_EQ(o.maps[1].spec.index, 2);
       }},
      {"-map 0:0 -map 1:a:1 -map -0:2 -map 0:s?",
       [](const OutputOptions &o) {
         ASSERT_EQ(o.maps.size(), 4u);
         EXPECT_EQ(o.maps[1].file, 1);
         // In 1:a:1 the last number counts within the audio streams, so it means the second audio
         // stream of file 1.
         EXPECT_EQ(o.maps[1].spec.kind, 'a');
         EXPECT_EQ(o.maps[1].spec.index, 1);
         // A leading minus takes streams out of the selection, and a trailing question mark allows
         // the map to match nothing. Neither may end up in the stored specifier.
         EXPECT_TRUE(o.maps[2].negative);
         EXPECT_TRUE(o.maps[3].optional);
         EXPECT_EQ(o.maps[3].spec.kind, 's');
       }},
      {"-an -sn -map_metadata 0:g -f webm -c:s copy",
       [](const OutputOptions &o) {
         EXPECT_TRUE(o.noAudio);
         EXPECT_TRUE(o.noSubtitle);
         EXPECT_FALSE(o.noVideo);
         EXPECT_EQ(o.mapMetadata, "0:g");
         EXPECT_EQ(o.format, "webm");
         // Subtitles are looked up as stream 2, after one video and one audio stream.
         EXPECT_EQ(*o.codecs.find(MediaKind::Subtitle, 2, 0), "copy");
       }},
      {"-vn -s 0x0 -aspect 1.7777", // checked only when a video stream uses them, as ffmpeg does
       [](const OutputOptions &o) {
         EXPECT_TRUE(o.noVideo);
         // The size is kept as text. parseSizeValue refuses the same 0x0, so the refusal has to
         // wait until the value is read.
         EXPECT_EQ(*videoValue(o.frameSizes), "0x0");
       }},
      {"-c:v ass -map 0:2", [](const OutputOptions &o) { EXPECT_EQ(*videoValue(o.codecs), "ass"); }},
      {"-metadata title=日本語 -y",
       [](const OutputOptions &o) {
         ASSERT_EQ(o.metadata.size(), 1u);
         // Metadata values are UTF-8 bytes, so they are decoded before the comparison.
         EXPECT_EQ(QString::fromUtf8(o.metadata[0].second), QStringLiteral("日本語"));
         EXPECT_TRUE(o.overwrite);
       }},
      {"", [](const OutputOptions &o) { EXPECT_TRUE(o.codecOptions.empty()); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A new set for each case, so nothing carries over from the one before.
    OutputOptions o;
    QString error;
    // A text that fails to parse ends the whole test here, and the cases after it do not run.
    ASSERT_TRUE(parseOutputOptions(QString::fromUtf8(c.text), &o, &error)) << error.toStdString();
    c.check(o);
  }
}

TEST(OptionText, TargetPresetsExpandAndLaterOptionsWin) {
  OutputOptions o;
  QString error;
  // The preset expands at its place in the text, so it beats what stands before it and loses to
  // what follows. Here -b:v comes first and is overridden; in the next text -s comes last and
  // wins.
  ASSERT_TRUE(parseOutputOptions("-b:v 3200k -target pal-dvd -aspect 1.7778", &o, &error));
  EXPECT_EQ(*videoValue(o.codecs), "mpeg2video");
  EXPECT_EQ(*audioValue(o.codecs), "ac3");
  EXPECT_EQ(o.format, "dvd");
  EXPECT_EQ(*videoValue(o.frameSizes), "720x576");
  EXPECT_EQ(*videoValue(o.frameRates), "25");
  EXPECT_EQ(*videoValue(o.pixelFormats), "yuv420p");
  EXPECT_EQ(codecOpt(o, "b", MediaKind::Video), "6000000"); // the preset overrides the earlier -b:v
  EXPECT_EQ(codecOpt(o, "maxrate", MediaKind::Video), "9000000");
  EXPECT_EQ(codecOpt(o, "b", MediaKind::Audio), "448000");
  EXPECT_EQ(codecOpt(o, "g", MediaKind::Video), "15");
  EXPECT_EQ(*o.sampleRates.find(MediaKind::Audio, 1, 0), 48000);
  // The muxer's settings from the preset go to the format options and not to a codec, hence the
  // other lookup.
  EXPECT_EQ(formatOpt(o, "muxrate"), "10080000");
  EXPECT_EQ(formatOpt(o, "packetsize"), "2048");

  ASSERT_TRUE(parseOutputOptions("-target ntsc-vcd -s 320x240", &o, &error));
  EXPECT_EQ(*videoValue(o.codecs), "mpeg1video");
  EXPECT_EQ(*audioValue(o.codecs), "mp2");
  EXPECT_EQ(o.format, "vcd");
  EXPECT_EQ(*videoValue(o.frameSizes), "320x240"); // later -s wins
  EXPECT_EQ(*videoValue(o.frameRates), "30000/1001");
  EXPECT_EQ(codecOpt(o, "g", MediaKind::Video), "18");
  EXPECT_EQ(codecOpt(o, "bufsize", MediaKind::Video), "327680");
  EXPECT_EQ(*o.channels.find(MediaKind::Audio, 1, 0), 2);
  EXPECT_TRUE(o.hasMuxPreload);
  EXPECT_NEAR(o.muxPreload, 0.44, 1e-9);

  ASSERT_TRUE(parseOutputOptions("-target pal-svcd", &o, &error));
  EXPECT_EQ(*videoValue(o.frameSizes), "480x576");
  EXPECT_EQ(codecOpt(o, "scan_offset", MediaKind::Video), "1");

  // Without a norm prefix the caller's guess decides; without a guess it is refused.
  ASSERT_TRUE(parseOutputOptions("-target dvd", &o, &error, TargetNorm::Film));
  // Film has the same 720x480 picture as NTSC, so the frame rate is what tells the two apart.
  EXPECT_EQ(*videoValue(o.frameRates), "24000/1001");
  EXPECT_EQ(*videoValue(o.frameSizes), "720x480");
  EXPECT_FALSE(parseOutputOptions("-target dvd", &o, &error));
  EXPECT_TRUE(error.contains("Error"));
}

TEST(OptionText, InputOptionsParse) {
  InputOptions in;
  QString error;
  ASSERT_TRUE(parseInputOptions(" -vn -ss 3.5", &in, &error)) << error.toStdString();
  EXPECT_TRUE(in.noVideo);
  EXPECT_EQ(in.start, 3'500'000);
  // The capture format must be known to the linked FFmpeg, since an unknown format name is
  // refused.
  ASSERT_TRUE(parseInputOptions("-f gdigrab -s 320x240 -r 15", &in, &error)) << error.toStdString();
  EXPECT_EQ(in.format, "gdigrab");
  EXPECT_EQ(*videoValue(in.frameSizes), "320x240");
  ASSERT_TRUE(parseInputOptions("-f waveinput -ar 44100 -ac 2 -sample_fmt s16", &in, &error));
  EXPECT_EQ(*audioValue(in.sampleFormats), "s16");
  // Asked for stream 0, unlike audioValue: a sound-only input has its audio first, and an option
  // without a specifier must match there too.
  EXPECT_EQ(*in.sampleRates.find(MediaKind::Audio, 0, 0), 44100);
}

TEST(OptionText, RefusalsCarryAnErrorText) {
  // `input` chooses the parser, and `mention` is text the error must contain so that the user can
  // tell which option is meant. Some entries are refused because of the side they stand on:
  // -aspect and -deinterlace for an input, -i for an output. Others differ little from accepted
  // text, such as "g:0" beside "0:g".
  struct Case {
    const char *text;
    bool input;
    const char *mention;
  } cases[] = {
      {"-foo 1", false, "foo"},
      {"-b:v abc", false, "b:v"},
      {"-b:v", false, "Missing argument"},
      {"-r 0", false, "'r'"},
      {"-r fast", false, "r"},
      {"-ac two", false, "ac"},
      {"-ar -8000", false, "ar"},
      {"-pix_fmt nosuchformat", false, "nosuchformat"},
      {"-f nosuchmuxer", false, "nosuchmuxer"},
      {"-threads many", false, "threads"},
      {"-target pal-xyz", false, "pal-xyz"},
      {"-t 12x", false, "12x"},
      {"-ss abc", true, "ss"},
      {"-strict nonsense", false, "strict"},
      {"-map x:1", false, "map"},
      {"-map 0:q", false, "map"},
      {"-map_metadata g:0", false, "map_metadata"},
      {"-c:q copy", false, "c:q"},
      {"-tag:v TOOLONG", false, "tag"},
      {"-aspect 4:3", true, "aspect"},
      {"-deinterlace", true, "deinterlace"},
      {"-protocol_whitelist file,http", true, "protocol_whitelist"},
      {"-i other.mp4", false, "'i'"},
      {"stray", false, "stray"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    QString error;
    bool ok = true;
    if (c.input) {
      InputOptions in;
      ok = parseInputOptions(QString::fromUtf8(c.text), &in, &error);
    } else {
      OutputOptions out;
      ok = parseOutputOptions(QString::fromUtf8(c.text), &out, &error);
    }
    // EXPECT rather than ASSERT, so one accepted text does not hide the results of the remaining
    // cases.
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(QLatin1String("Error"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.mention))) << error.toStdString();
  }
}

TEST(OptionText, ValueReadersFollowFfmpegSyntax) {
  int64_t us = 0;
  EXPECT_TRUE(parseTimeValue("12.5", &us));
  EXPECT_EQ(us, 12'500'000);
  EXPECT_TRUE(parseTimeValue("00:01:02.5", &us));
  // One minute and 2.5 seconds: 62.5 s, or 62,500,000 microseconds.
  EXPECT_EQ(us, 62'500'000);
  EXPECT_TRUE(parseTimeValue("500ms", &us));
  // The ms suffix changes the unit: 500 ms is 500,000 microseconds, where a bare number means
  // seconds.
  EXPECT_EQ(us, 500'000);
  EXPECT_FALSE(parseTimeValue("", &us));

  AVRational r{};
  EXPECT_TRUE(parseRateValue("15000/1001", &r));
  EXPECT_EQ(r.num, 15000);
  EXPECT_EQ(r.den, 1001);
  EXPECT_TRUE(parseRateValue("23.976", &r));
  // Compared as a number, because the fraction chosen for a decimal rate is not fixed by the test.
  EXPECT_NEAR(av_q2d(r), 23.976, 1e-9);
  EXPECT_TRUE(parseRateValue("ntsc", &r));
  // Cross-multiplied, so any fraction equal to 30000/1001 passes, whatever its terms.
  EXPECT_EQ(r.num * 1001, r.den * 30000);

  int w = 0, h = 0;
  EXPECT_TRUE(parseSizeValue("vga", &w, &h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_FALSE(parseSizeValue("0x0", &w, &h));

  AVRational a{};
  EXPECT_TRUE(parseAspectValue("1.7777777", &a));
  // The decimal is slightly below 16/9, so the reader has to settle on a nearby fraction with
  // small terms instead of 17777777/10000000.
  EXPECT_EQ(a.num, 16);
  EXPECT_EQ(a.den, 9);
  EXPECT_FALSE(parseAspectValue("0", &a));

  double d = 0;
  EXPECT_TRUE(parseNumberValue("12.2k", &d));
  // The suffix k multiplies by 1000, not 1024: 12.2 * 1000 = 12200.
  EXPECT_DOUBLE_EQ(d, 12200.0);
  int64_t n = 0;
  // 2.5 lies inside the range 0 to 10, so it is refused for not being a whole number.
  EXPECT_FALSE(parseIntValue("2.5", 0, 10, &n));
}

TEST(OptionText, EncoderNamesFallBackToTheCodecsDefaultEncoder) {
  // "h264" and "theora" are codec names and lead to that codec's default encoder. "vorbis" and
  // "dca" are themselves names of encoders, so the exact match wins and "vorbis" does not become
  // libvorbis. The results depend on the linked FFmpeg having these encoders built in.
  struct Case {
    const char *name;
    const char *encoder; // nullptr: none
  } cases[] = {
      {"libx264", "libx264"}, {"h264", "libx264"},   {"theora", "libtheora"},
      {"mpeg4", "mpeg4"},     {"dca", "dca"},        {"wmav2", "wmav2"},
      {"vorbis", "vorbis"},   {"mp3", "libmp3lame"}, {"nosuchcodec", nullptr},
  };
  for (const Case &c : cases) {
    const AVCodec *codec = findEncoderByName(c.name);
    if (!c.encoder) {
      EXPECT_EQ(codec, nullptr) << c.name;
      // Skips the name comparison below, which would read through the null pointer.
      continue;
    }
    ASSERT_NE(codec, nullptr) << c.name;
    EXPECT_STREQ(codec->name, c.encoder);
  }
}
