// Decoder: opening local files, the information text, stream facts, frames, seeking and refusals.
#include "media/FFDecoder.h"
#include "MediaFixtures.h"
#include "media/internal/MediaUtil.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <vector>

using namespace media;

TEST(FFDecoder, OpensAClipAndReportsItsFacts) {
  const QString clip = fixtures::clipMp4();
  ASSERT_FALSE(clip.isEmpty());
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(clip)) << dec.LastErrMsg().toStdString();
  EXPECT_EQ(dec.StreamCount(), 2);
  EXPECT_EQ(dec.VideoStreamCount(), 1);
  EXPECT_EQ(dec.AudioStreamCount(), 1);
  EXPECT_EQ(dec.FirstVideoStreamIndex(), 0);
  EXPECT_EQ(dec.FirstAudioStreamIndex(), 1);
  EXPECT_TRUE(dec.IsVideoStream(0));
  EXPECT_TRUE(dec.IsAudioStream(1));
  EXPECT_FALSE(dec.IsSubtitleStream(1));
  EXPECT_FALSE(dec.IsVideoStream(7));
  EXPECT_NEAR(double(dec.FileStreamInfo()), 2e6, 0.1e6);

  const VideoStreamInfo v = dec.FirstVideoStreamInfo();
  EXPECT_EQ(v.codecName, "h264");
  EXPECT_EQ(v.width, 160);
  EXPECT_EQ(v.height, 120);
  EXPECT_EQ(v.frameRate.num, 25);
  EXPECT_EQ(v.frameRate.den, 1);
  EXPECT_NEAR(v.displayAspectRatio, 4.0 / 3.0, 1e-6);
  EXPECT_GT(v.bitRate, 0);
  EXPECT_NEAR(double(v.duration), 2e6, 0.1e6);
  EXPECT_EQ(v.rotation, 0);

  const AudioStreamInfo a = dec.FirstAudioStreamInfo();
  EXPECT_EQ(a.codecName, "aac");
  EXPECT_EQ(a.channels, 2);
  EXPECT_EQ(a.sampleRate, 44100);
  EXPECT_NEAR(double(a.bitRate), 64000, 16000);

  const QString info = dec.FileInfoText();
  EXPECT_TRUE(info.contains(QStringLiteral("File Name: ") + clip + QStringLiteral("\r\n")));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("File Size: \\d+\\.\\d\\d MB\r\n")).match(info).hasMatch())
      << info.toStdString();
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral("Duration: 00:00:0[12]\\.\\d{3}, start: \\d+\\.\\d{6}, bitrate: \\d+ kb/s\r\n"))
          .match(info)
          .hasMatch())
      << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("  Stream #0(und): Video: h264 (")));
  EXPECT_TRUE(info.contains(QStringLiteral("160x120")));
  EXPECT_TRUE(info.contains(QStringLiteral("  Stream #1(und): Audio: aac (LC)")));
  EXPECT_TRUE(info.contains(QStringLiteral("44100 Hz, stereo")));
  EXPECT_TRUE(info.contains(QStringLiteral(" (default)\r\n")));
  EXPECT_FALSE(info.contains(QStringLiteral("\n\n")));

  dec.CloseFile();
  EXPECT_FALSE(dec.isOpen());
  EXPECT_EQ(dec.StreamCount(), 0);
  EXPECT_TRUE(dec.FileInfoText().isEmpty());
}

TEST(FFDecoder, InformationTextCarriesLanguagesTitlesAndTheDefaultTrack) {
  const QString mkv = fixtures::multiTrackMkv();
  ASSERT_FALSE(mkv.isEmpty());
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(mkv)) << dec.LastErrMsg().toStdString();
  EXPECT_EQ(dec.AudioStreamCount(), 2);
  EXPECT_EQ(dec.SubtitleStreamCount(), 1);
  EXPECT_TRUE(dec.IsSubtitleStream(3));
  EXPECT_EQ(dec.streamLanguage(2), "jpn");
  EXPECT_EQ(dec.streamTitle(1), "Commentary");

  const QString info = dec.FileInfoText();
  // Each stream's block runs to the next "Stream #".
  const QStringList blocks = info.split(QStringLiteral("Stream #"));
  ASSERT_EQ(blocks.size(), 5) << info.toStdString();
  EXPECT_TRUE(blocks[2].startsWith(QStringLiteral("1(eng): Audio: aac"))) << blocks[2].toStdString();
  EXPECT_FALSE(blocks[2].contains(QStringLiteral("default")));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\n    Metadata:\r\n      title +: Commentary\r\n"))
                  .match(blocks[2])
                  .hasMatch())
      << blocks[2].toStdString();
  EXPECT_TRUE(blocks[3].startsWith(QStringLiteral("2(jpn): Audio: aac"))) << blocks[3].toStdString();
  EXPECT_TRUE(blocks[3].contains(QStringLiteral(" (default)\r\n")));
  EXPECT_TRUE(blocks[4].startsWith(QStringLiteral("3(jpn): Subtitle: subrip"))) << blocks[4].toStdString();
  EXPECT_TRUE(blocks[4].contains(QStringLiteral(": Japanese\r\n")));
}

// The typed facts of every stream, against what the fixtures were made with.
TEST(FFDecoder, TypedFactsOfEveryStream) {
  struct Expected {
    MediaKind kind;
    const char *codec;
    int width, height, rate, sampleRate, channels;
    const char *language, *title;
    bool isDefault;
  };
  const Expected multi[] = {
      {MediaKind::Video, "h264", 160, 120, 25, -1, -1, nullptr, "", false},
      {MediaKind::Audio, "aac", -1, -1, 0, 44100, 1, "eng", "Commentary", false},
      {MediaKind::Audio, "aac", -1, -1, 0, 48000, 1, "jpn", "", true},
      {MediaKind::Subtitle, "subrip", -1, -1, 0, -1, -1, "jpn", "Japanese", false},
  };
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::multiTrackMkv())) << dec.LastErrMsg().toStdString();
  const std::vector<StreamFacts> facts = dec.allStreamFacts();
  ASSERT_EQ(facts.size(), std::size(multi));
  for (size_t i = 0; i < facts.size(); ++i) {
    const StreamFacts &s = facts[i];
    const Expected &e = multi[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.kind, e.kind);
    EXPECT_EQ(s.codecName, e.codec);
    EXPECT_EQ(s.width, e.width);
    EXPECT_EQ(s.height, e.height);
    EXPECT_EQ(s.frameRate, (e.rate ? Rational{e.rate, 1} : Rational{0, 1}));
    EXPECT_EQ(s.sampleRate, e.sampleRate);
    EXPECT_EQ(s.channels, e.channels);
    if (e.language) {
      EXPECT_EQ(s.language, e.language);
    }
    EXPECT_EQ(s.language, dec.streamLanguage(int(i)));
    EXPECT_EQ(s.title, e.title);
    EXPECT_EQ(s.isDefault, e.isDefault);
    EXPECT_FALSE(s.attachedPicture);
    EXPECT_EQ(s.duration, kNoTime); // Matroska gives no stream durations
  }
  // The first video and audio stream infos agree with the typed facts.
  EXPECT_EQ(dec.FirstVideoStreamInfo().codecName, facts[0].codecName);
  EXPECT_EQ(dec.FirstVideoStreamInfo().frameRate, facts[0].frameRate);
  EXPECT_EQ(dec.FirstAudioStreamInfo().sampleRate, facts[1].sampleRate);
  EXPECT_EQ(dec.FirstAudioStreamInfo().bitRate, facts[1].bitRate);

  // A missing stream has no facts.
  const StreamFacts none = dec.streamFacts(9);
  EXPECT_EQ(none.kind, MediaKind::Unknown);
  EXPECT_TRUE(none.codecName.isEmpty());
  EXPECT_EQ(none.width, -1);
  EXPECT_EQ(none.bitRate, -1);
  EXPECT_EQ(none.duration, kNoTime);
}

// A cover picture is a video stream marked as a still picture; the sound is not.
TEST(FFDecoder, TypedFactsMarkACoverPicture) {
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::coverArtMp3())) << dec.LastErrMsg().toStdString();
  ASSERT_EQ(dec.StreamCount(), 2);
  const StreamFacts sound = dec.streamFacts(0), cover = dec.streamFacts(1);
  EXPECT_EQ(sound.kind, MediaKind::Audio);
  EXPECT_EQ(sound.codecName, "mp3");
  EXPECT_FALSE(sound.attachedPicture);
  EXPECT_EQ(cover.kind, MediaKind::Video);
  EXPECT_EQ(cover.codecName, "png");
  EXPECT_EQ(cover.width, 64);
  EXPECT_EQ(cover.height, 48);
  EXPECT_TRUE(cover.attachedPicture);
  EXPECT_TRUE(dec.FileInfoText().contains(QStringLiteral(" (attached pic)")));
}

// A bitrate no real stream has (zero, negative, above 1 Gbit/s: a damaged header) is unknown.
TEST(FFDecoder, ImpossibleBitratesAreUnknown) {
  const struct {
    int64_t given, known;
  } rows[] = {
      {0, -1},
      {-1, -1},
      {-4294967294LL, -1},
      {1, 1},
      {64000, 64000},
      {999999999, 999999999},
      {1000000000, 1000000000},
      {1000000001, -1},
      {4294967294LL, -1},
      {INT64_MAX, -1},
  };
  for (const auto &r : rows)
    EXPECT_EQ(KnownBitRate(r.given), r.known) << r.given;
}

// The file's duration, bitrate and size, as the information text gives them in its own units.
TEST(FFDecoder, TypedFactsOfTheFile) {
  FFDecoder dec;
  EXPECT_EQ(dec.fileFacts().duration, kNoTime);
  EXPECT_EQ(dec.fileFacts().size, -1);
  const QString clip = fixtures::clipMp4();
  ASSERT_TRUE(dec.LoadFile(clip)) << dec.LastErrMsg().toStdString();
  const FileFacts f = dec.fileFacts();
  EXPECT_EQ(f.duration, dec.FileStreamInfo());
  EXPECT_NEAR(double(f.duration), 2e6, 0.1e6);
  EXPECT_EQ(f.size, QFileInfo(clip).size());
  ASSERT_GT(f.bitRate, 0);
  EXPECT_TRUE(dec.FileInfoText().contains(QStringLiteral(", bitrate: %1 kb/s\r\n").arg(f.bitRate / 1000)));
  EXPECT_EQ(dec.allStreamFacts().size(), 2u);
  EXPECT_NEAR(double(dec.streamFacts(0).duration), 2e6, 0.1e6);
  dec.CloseFile();
  EXPECT_TRUE(dec.allStreamFacts().empty());
  EXPECT_EQ(dec.fileFacts().bitRate, -1);
}

TEST(FFDecoder, DecodesFramesAndSeeks) {
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::clipMp4()));
  EXPECT_EQ(dec.pictureWidth(), 0);
  ASSERT_TRUE(dec.Decode(-1));
  EXPECT_EQ(dec.pictureWidth(), 160);
  EXPECT_EQ(dec.pictureHeight(), 120);
  EXPECT_EQ(dec.pictureTime(), 0);

  QImage image;
  ASSERT_TRUE(dec.CopyToBitmap(&image));
  EXPECT_EQ(image.format(), QImage::Format_RGB32);
  EXPECT_EQ(image.size(), QSize(160, 120));
  // testsrc2 is colourful: the frame is neither blank nor one colour.
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 8);
  dec.setBitmapBitsPixel(24);
  ASSERT_TRUE(dec.CopyToBitmap(&image));
  EXPECT_EQ(image.format(), QImage::Format_RGB888);
  const QImage bgr = dec.picture(QImage::Format_BGR888);
  EXPECT_EQ(bgr.pixel(40, 40), image.pixel(40, 40));

  ASSERT_TRUE(dec.Decode(-1));
  EXPECT_EQ(dec.pictureTime(), 40000);

  // The next frame after a seek is the one at the asked time, not the key frame before it.
  ASSERT_TRUE(dec.Seek(1'000'000));
  ASSERT_TRUE(dec.Decode(-1));
  EXPECT_EQ(dec.pictureTime(), 1'000'000);
  ASSERT_TRUE(dec.Seek(0));
  ASSERT_TRUE(dec.Decode(-1));
  EXPECT_EQ(dec.pictureTime(), 0);

  // Decoding runs to the end of the file and then reports it.
  int frames = 1;
  while (dec.Decode(-1))
    ++frames;
  EXPECT_EQ(frames, 50);
  EXPECT_TRUE(dec.Eof());
  EXPECT_FALSE(dec.Decode(-1));
  ASSERT_TRUE(dec.Seek(0));
  EXPECT_FALSE(dec.Eof());
  EXPECT_TRUE(dec.Decode(-1));
}

TEST(FFDecoder, AudioOnlyFilesAndRotation) {
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(fixtures::audioMp3())) << dec.LastErrMsg().toStdString();
  EXPECT_EQ(dec.VideoStreamCount(), 0);
  EXPECT_EQ(dec.FirstVideoStreamIndex(), -1);
  const VideoStreamInfo v = dec.FirstVideoStreamInfo();
  EXPECT_EQ(v.width, -1);
  EXPECT_EQ(v.height, -1);
  EXPECT_EQ(v.bitRate, -1);
  EXPECT_EQ(v.displayAspectRatio, -1);
  EXPECT_EQ(v.frameRate.num, 0);
  EXPECT_EQ(v.frameRate.den, 1);
  const AudioStreamInfo a = dec.FirstAudioStreamInfo();
  EXPECT_EQ(a.codecName, "mp3");
  EXPECT_EQ(a.channels, 2);
  // A file without video still decodes (its audio), with no picture.
  EXPECT_TRUE(dec.Decode(-1));
  EXPECT_EQ(dec.pictureWidth(), 0);
  QImage image;
  EXPECT_FALSE(dec.CopyToBitmap(&image));

  ASSERT_TRUE(dec.LoadFile(fixtures::rotatedMp4())) << dec.LastErrMsg().toStdString();
  EXPECT_NEAR(dec.FirstVideoStreamInfo().rotation, 90.0, 0.01);
  EXPECT_TRUE(dec.FileInfoText().contains(QStringLiteral("displaymatrix: rotation of -90.00 degrees")));
  // Frames come as stored; turning them upright is the caller's.
  ASSERT_TRUE(dec.Decode(-1));
  EXPECT_EQ(dec.pictureWidth(), 160);
}

TEST(FFDecoder, RefusesWhatIsNotAPlayableLocalFile) {
  const QByteArray clip = [] {
    QFile f(fixtures::clipMp4());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(clip.isEmpty());
  QByteArray noise(20000, '\0');
  for (int i = 0; i < noise.size(); ++i)
    noise[i] = char((i * 7919 + 13) % 251);
  QDir(fixtures::dir()).mkpath(QStringLiteral("a-folder.mp4"));
  const QString cases[] = {
      fixtures::dir() + QStringLiteral("/missing.mp4"),
      fixtures::writeFile(QStringLiteral("empty.mp4"), QByteArray()),
      fixtures::writeFile(QStringLiteral("noise.mp4"), noise),
      fixtures::writeFile(QStringLiteral("truncated.mp4"), clip.left(clip.size() / 3)),
      fixtures::dir() + QStringLiteral("/a-folder.mp4"),
      fixtures::writeFile(QStringLiteral("list.m3u8"),
                          "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nclip.mp4\n#EXT-X-ENDLIST\n"),
      fixtures::writeFile(QStringLiteral("list.ffconcat"), "ffconcat version 1.0\nfile clip.mp4\n"),
      QStringLiteral("http://127.0.0.1:9/clip.mp4"),
  };
  for (const QString &path : cases) {
    SCOPED_TRACE(path.toStdString());
    FFDecoder dec;
    EXPECT_FALSE(dec.LoadFile(path));
    EXPECT_TRUE(dec.LastErrMsg().contains(QLatin1String("Error"))) << dec.LastErrMsg().toStdString();
    EXPECT_FALSE(dec.isOpen());
    EXPECT_FALSE(dec.Decode(-1));
    if (path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".ffconcat"))) {
      EXPECT_TRUE(dec.LastErrMsg().contains(QLatin1String("not allowed"))) << dec.LastErrMsg().toStdString();
    }
  }
}

TEST(FFDecoder, NamedDemuxersAreRefusedWhenAsked) {
  // A name with a number pattern is an image sequence to the image2 demuxer: it reads the numbered
  // neighbour, another file of the folder.
  QDir(fixtures::dir()).mkpath(QStringLiteral("sequence"));
  const QString folder = fixtures::dir() + QStringLiteral("/sequence/");
  ASSERT_TRUE(fixtures::ffmpeg(
      QStringList{"-f", "lavfi", "-i", "testsrc2=s=64x48:d=0.04", "-frames:v", "1", folder + "shot1.jpg"}));
  QFile::copy(folder + "shot1.jpg", folder + "shot%d.jpg");
  FFDecoder open;
  ASSERT_TRUE(open.LoadFile(folder + "shot%d.jpg")) << open.LastErrMsg().toStdString();
  EXPECT_TRUE(open.FileInfoText().contains(QLatin1String("image2")));

  FFDecoder strict;
  strict.setRefusedFormats({QStringLiteral("image2")});
  EXPECT_FALSE(strict.LoadFile(folder + "shot%d.jpg"));
  EXPECT_TRUE(strict.LastErrMsg().contains(QLatin1String("not allowed")))
      << strict.LastErrMsg().toStdString();
  EXPECT_FALSE(strict.isOpen());
  // Other formats still open, and a single picture is not the sequence demuxer.
  EXPECT_TRUE(strict.LoadFile(fixtures::clipMp4())) << strict.LastErrMsg().toStdString();
  EXPECT_TRUE(strict.LoadFile(folder + "shot1.jpg")) << strict.LastErrMsg().toStdString();
}

TEST(MediaLibraries, TheLinkedLibrariesAreUsable) {
  QString error;
  EXPECT_TRUE(checkLibraries(&error)) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
}

TEST(FFDecoder, TextFromTheFileCannotStartLinesOfItsOwn) {
  // Metadata, a language tag, a key and the file's own name carry control characters and fake lines.
  const QString name =
      QStringLiteral("ctl\n  Duration: 88:00:00.000, start: 0.000000\r\n  Stream #5: Video.mkv");
  const QString file = fixtures::dir() + u'/' + name;
  const QStringList metadata = {
      "-metadata",
      "title=A\x01"
      "B\rStream #9(eng): Video: fake\n  Duration: 99:00:00.000, start: 0.000000, bitrate: 1 kb/s\tend",
      "-metadata:s:a:0",
      "language=en\ng): Subtitle: x",
      "-metadata:s:v:0",
      "lang\x01uage\n  Stream #7: Subtitle=v\rw",
      "-metadata:s:v:0",
      "title=T\x1b[1m\nx",
  };
  QString ffmpegOutput;
  ASSERT_TRUE(fixtures::ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10", "-f", "lavfi", "-i",
                                           "sine=d=1", "-t", "1", "-c:v", "mpeg4", "-c:a", "mp2"} +
                                   metadata + QStringList{file},
                               &ffmpegOutput))
      << ffmpegOutput.toStdString();
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(file)) << dec.LastErrMsg().toStdString();
  const QString info = dec.FileInfoText();

  const QStringList lines = info.split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.last(), QString()); // every line ends with CR LF
  QStringList streamLines, durationLines;
  for (const QString &line : lines) {
    for (QChar c : line)
      EXPECT_FALSE(c.category() == QChar::Other_Control || c == QChar::LineSeparator)
          << "control character " << int(c.unicode()) << " in: " << line.toStdString();
    if (line.startsWith(QLatin1String("  Stream #"))) streamLines << line;
    if (line.trimmed().startsWith(QLatin1String("Duration: "))) durationLines << line;
  }
  ASSERT_EQ(streamLines.size(), 2) << info.toStdString();
  EXPECT_TRUE(streamLines[0].startsWith(QLatin1String("  Stream #0: Video: mpeg4"))) << info.toStdString();
  // A language tag keeps its letters only: no bracket or colon of its own.
  EXPECT_TRUE(streamLines[1].startsWith(QLatin1String("  Stream #1(engSubtitlex): Audio: mp2")))
      << info.toStdString();
  ASSERT_EQ(durationLines.size(), 1) << info.toStdString();
  EXPECT_TRUE(durationLines[0].startsWith(QLatin1String("  Duration: 00:00:01."))) << info.toStdString();

  // The texts stay, each on its own line, without their control characters.
  EXPECT_TRUE(info.contains(
      QStringLiteral("File Name: ") + fixtures::dir() +
      QStringLiteral("/ctl  Duration: 88:00:00.000, start: 0.000000  Stream #5: Video.mkv\r\n")))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral(
      "    title           : ABStream #9(eng): Video: fake  Duration: 99:00:00.000, start: 0.000000, "
      "bitrate: 1 kb/send\r\n")))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("      LANGUAGE__STREAM_#7:_SUBTITLE: vw\r\n")))
      << info.toStdString();
  EXPECT_EQ(dec.streamTitle(0), QStringLiteral("T[1mx"));
  EXPECT_EQ(dec.streamLanguage(1), QStringLiteral("engSubtitlex"));
  QFile::remove(file);
}

TEST(FFDecoder, PicturesOfWidthsThatAreNoWholeBlockAreWholeAndNothingMore) {
  // The scaler works in blocks of pixels: a picture whose width is no whole block must neither lose
  // its right edge nor be written past (which corrupted the heap when 200 pixels wide).
  for (const QSize size : {QSize(200, 150), QSize(198, 98), QSize(130, 72)}) {
    SCOPED_TRACE(size.width());
    const QString file = testsupport::makeOnce(
        fixtures::dir(), QStringLiteral("red-%1x%2.mkv").arg(size.width()).arg(size.height()),
        {"-f", "lavfi", "-i",
         QStringLiteral("color=c=red:size=%1x%2:rate=25:duration=0.4").arg(size.width()).arg(size.height()),
         "-c:v", "ffv1", "-pix_fmt", "yuv420p"});
    FFDecoder dec;
    ASSERT_TRUE(dec.LoadFile(file));
    for (int frame = 0; frame < 10 && dec.Decode(-1); ++frame)
      for (const QImage::Format format :
           {QImage::Format_RGB32, QImage::Format_RGB888, QImage::Format_BGR888}) {
        const QImage picture = dec.picture(format);
        ASSERT_EQ(picture.size(), size);
        const QColor corner = picture.pixelColor(size.width() - 1, size.height() - 1);
        EXPECT_GT(corner.red(), 230);
        EXPECT_LT(corner.green(), 30);
        std::vector<QImage> neighbours(8, QImage(size, format)); // fresh blocks next to the pictures
      }
  }
}
