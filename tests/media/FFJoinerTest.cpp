// Joiner and wave-input adapter: files of different sizes and rates joined through the encoder
// into one file, silence from the adapter, and members that fail.
#include "media/FFJoiner.h"
#include "media/FFEncoder.h"
#include "media/OptionText.h"
#include "media/WaveInputAdapter.h"
#include "media/internal/OptionValues.h"

#include "EncoderSupport.h"
#include "MediaFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace media;
using namespace enctest;

namespace {

// Clips made here share the fixtures folder, so two clips with different arguments need different
// names.
QString make(const QString &name, const QStringList &args) {
  return testsupport::makeOnce(fixtures::dir(), name, args);
}

// 1.5 s, 320x240 at 30000/1001 fps with 48 kHz mono sound.
QString ntscClip() {
  // Size, frame rate and channel count differ from both the other members and the joined output,
  // which forces a conversion of picture and sound.
  return make(QStringLiteral("join-ntsc.mp4"),
              QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=1.5", "-f",
                          "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=1.5", "-ac", "1",
                          "-c:a", "aac"} +
                  testsupport::x264Fast());
}

// 1 s, 200x150 at 15 fps, no sound.
QString silentClip() {
  return make(QStringLiteral("join-nosound.mp4"),
              QStringList{"-f", "lavfi", "-i", "testsrc2=size=200x150:rate=15:duration=1"} +
                  testsupport::x264Fast());
}

// Every sample of every channel 1, as the silent-audio writer gives them; ends after `reads` reads
// (never when negative).
TWaveInputAdapter::ReadWaveData nearSilence(int reads = -1) {
  // The count is captured by value because the callback outlives this call. FrameNumber starts at
  // 0, so with reads = 20 the calls 0 to 19 fill the buffer and call 20 returns -1, which ends the
  // sound.
  return [reads](void *buffer, const TWaveInfo &info) {
    if (reads >= 0 && info.FrameNumber >= reads) return -1;
    auto *samples = static_cast<int16_t *>(buffer);
    // FrameSize is in bytes and covers all channels, so half of it is the number of 16-bit
    // samples. A buffer of 4096 bytes takes 2048 samples, or 1024 per channel in stereo.
    for (int i = 0; i < info.FrameSize / 2; ++i)
      samples[i] = 1;
    return info.FrameSize;
  };
}

// Writes the adapter's sound into `out` with the output options; the run's single termination.
Termination writeWave(TWaveInputAdapter &adapter, const QString &out, const QString &options) {
  // A file left from an earlier run must go first, or the caller could measure old sound.
  QFile::remove(out);
  FFEncoder enc;
  // The adapter travels as text in the place of a file name, and -f waveinput tells the encoder
  // how to read that text. Stereo s16 at 44100 Hz means 4 bytes per sample moment, which the
  // length sums in the tests depend on. EXPECT is used because GoogleTest's ASSERT macros need a
  // function that returns void.
  EXPECT_EQ(
      enc.AddTask(adapter.identityText(), QStringLiteral("-f waveinput -ar 44100 -ac 2 -sample_fmt s16")), 0)
      << enc.LastErrMsg().toStdString();
  EXPECT_EQ(enc.SetOutput(0, out, options), 0) << enc.LastErrMsg().toStdString();
  const RunLog log = runToEnd(enc, 1);
  EXPECT_FALSE(log.timedOut);
  // With no termination recorded, task -2 stands for neither a real task nor the end of the run,
  // and finished = false makes the callers' checks fail.
  return log.terminations.empty() ? Termination{-2, false, false, QString()} : log.terminations.front();
}

double number(const QJsonValue &v) { return v.toString().toDouble(); }

// Takes the first video stream's duration in seconds, or -1 when the file has no video stream.
double videoLength(const QString &file) {
  for (const QJsonValue &s : probeStreams(file))
    if (s.toObject().value("codec_type").toString() == "video") return number(s.toObject().value("duration"));
  return -1;
}

// The presentation times of the decoded frames of each stream, in order.
std::map<int, std::vector<double>> frameTimes(const QString &file) {
  // Without section names, ffprobe prints one line per frame, such as "0,0.033367": first the
  // stream index, then the time in seconds.
  QProcess p;
  p.start(QStringLiteral("ffprobe"),
          {"-v", "error", "-show_entries", "frame=stream_index,pts_time", "-of", "csv=p=0", file});
  p.waitForFinished(120000);
  std::map<int, std::vector<double>> times;
  for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> f = line.trimmed().split(',');
    // The empty piece after the last line break has a single field and is dropped here.
    if (f.size() >= 2) times[f[0].toInt()].push_back(f[1].toDouble());
  }
  return times;
}

// Starts a joiner's encoder task with the output options; false with the encoder's error text.
bool addJoin(FFEncoder &enc, const FFJoiner &joiner, const QString &out, const QString &options) {
  // The encoder must hold no tasks yet, since both calls are expected to answer with index 0.
  // SetOutput is not tried when AddTask fails, so LastErrMsg still tells about the first failure.
  QFile::remove(out);
  return enc.AddTask(joiner.identityText(), QStringLiteral("-f ffjoin")) == 0 &&
         enc.SetOutput(0, out, options) == 0;
}

} // namespace

// The callback never ends by itself, so the output's -t alone decides the length.
TEST(WaveInputAdapter, WritesTheSilentSoundAtTheAskedLength) {
  TWaveInputAdapter adapter;
  adapter.setOnReadWaveData(nearSilence());
  const QString wav = fixtures::dir() + QStringLiteral("/silence.wav");
  const Termination t = writeWave(adapter, wav, QStringLiteral("-t 12.5"));
  ASSERT_TRUE(t.finished) << t.message.toStdString();
  const QJsonObject facts = probe(wav);
  const QJsonArray streams = facts.value("streams").toArray();
  ASSERT_EQ(streams.size(), 1);
  EXPECT_EQ(streams[0].toObject().value("codec_name").toString(), "pcm_s16le");
  EXPECT_EQ(streams[0].toObject().value("sample_rate").toString(), "44100");
  EXPECT_EQ(streams[0].toObject().value("channels").toInt(), 2);
  EXPECT_NEAR(number(facts.value("format").toObject().value("duration")), 12.5, 0.001);
  // The samples are the callback's: every one of them 1.
  QFile file(wav);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // In a WAV file the tag "data" is followed by a four-byte size and then the samples, hence the
  // 8. If the tag is missing, indexOf gives -1 and the sum is 7, which the next check rejects.
  const qsizetype data = bytes.indexOf("data") + 8;
  ASSERT_GT(data, 8);
  const qsizetype count = (bytes.size() - data) / 2;
  // The count must be exact: 12.5 x 44100 x 2 channels is 1102500 samples, with no rounding up to
  // a whole buffer.
  EXPECT_EQ(count, 12.5 * 44100 * 2);
  qsizetype ones = 0;
  for (qsizetype i = 0; i < count; ++i) {
    int16_t v = 0;
    // Copying the two bytes avoids reading an int16_t through a pointer that may not be aligned.
    std::memcpy(&v, bytes.constData() + data + 2 * i, 2);
    ones += v == 1;
  }
  EXPECT_EQ(ones, count);
}

// No -t is given, so the callback's -1 has to finish the task normally and not as an error.
TEST(WaveInputAdapter, TheCallbacksEndEndsTheSound) {
  TWaveInputAdapter adapter;
  TWaveInfo seen;
  // The facts are stored before the buffer is filled, so the refused last read is recorded too and
  // is what remains in `seen`.
  adapter.setOnReadWaveData([&seen, fill = nearSilence(20)](void *buffer, const TWaveInfo &info) {
    seen = info;
    return fill(buffer, info);
  });
  const QString wav = fixtures::dir() + QStringLiteral("/silence-end.wav");
  const Termination t = writeWave(adapter, wav, QString());
  ASSERT_TRUE(t.finished) << t.message.toStdString();
  EXPECT_EQ(seen.Channels, 2);
  EXPECT_EQ(seen.SampleRate, 44100);
  // Reads 0 to 19 delivered sound and number 20 was refused. A further call after the refusal
  // would show up here as a higher number.
  EXPECT_EQ(seen.FrameNumber, 20);
  ASSERT_GT(seen.FrameSize, 0);
  // Dividing by 4 turns bytes into stereo 16-bit sample moments. With a FrameSize of 4096 this
  // would be 20 x 1024 / 44100, about 0.464 s.
  const double expected = 20.0 * seen.FrameSize / 4 / 44100;
  EXPECT_NEAR(number(probe(wav).value("format").toObject().value("duration")), expected, 0.001);
}

TEST(FFJoiner, JoinsClipsOfDifferentSizesAndRatesIntoOneFile) {
  // The clip without sound gets the adapter's silence, cut to its picture.
  TWaveInputAdapter adapter;
  adapter.setOnReadWaveData(nearSilence());
  const QString wav = fixtures::dir() + QStringLiteral("/join-silence.wav");
  // Three seconds is more than the one-second picture needs, so the sound cannot run out before
  // the cut at -t 1.
  ASSERT_TRUE(writeWave(adapter, wav, QStringLiteral("-t 3")).finished);
  const QString withSilence = fixtures::dir() + QStringLiteral("/join-silenced.mp4");
  {
    QFile::remove(withSilence);
    FFEncoder enc;
    ASSERT_EQ(enc.AddTask(silentClip()), 0) << enc.LastErrMsg().toStdString();
    // AddInput answers with the input's index within the task. This 1 is the same one that -map
    // 1:0 uses below to pick the silence, while 0:0 picks the picture.
    ASSERT_EQ(enc.AddInput(0, wav), 1) << enc.LastErrMsg().toStdString();
    ASSERT_EQ(enc.SetOutput(0, withSilence,
                            QStringLiteral("-map 0:0 -map 1:0 -t 1 -c:v libx264 -preset ultrafast -c:a aac")),
              0)
        << enc.LastErrMsg().toStdString();
    const RunLog log = runToEnd(enc, 1);
    ASSERT_TRUE(!log.terminations.empty() && log.terminations[0].finished);
  }
  const QStringList members = {fixtures::clipMp4(), ntscClip(), withSilence};
  FFJoiner joiner;
  double expected = 0;
  for (const QString &m : members) {
    ASSERT_TRUE(joiner.AddFile(m)) << joiner.LastErrMsg().toStdString();
    // The probed lengths are summed, not the nominal 2, 1.5 and 1 s, because a member's real
    // length depends on its whole frames.
    expected += videoLength(m);
  }
  EXPECT_EQ(joiner.FileCount(), 3);
  EXPECT_NEAR(double(joiner.Duration()), expected * 1e6, 0.2e6);
  // None of the members has this size, so each of them has to be scaled.
  joiner.setDesireVideoWidth(256);
  joiner.setDesireVideoHeight(192);
  ASSERT_TRUE(joiner.setPadColor(QStringLiteral("Black")));
  joiner.setKeepAspect(false);

  const QString out = fixtures::dir() + QStringLiteral("/joined.mp4");
  FFEncoder enc;
  ASSERT_TRUE(addJoin(enc, joiner, out,
                      QStringLiteral("-b:v 400k -b:a 128k -ac 2 -ar 48000 -r 30000/1001 -c:v libx264 -preset "
                                     "ultrafast -c:a aac")))
      << enc.LastErrMsg().toStdString();
  const RunLog log = runToEnd(enc, 1);
  ASSERT_FALSE(log.timedOut);
  ASSERT_FALSE(log.terminations.empty());
  ASSERT_TRUE(log.terminations[0].finished) << log.terminations[0].message.toStdString();
  EXPECT_NEAR(double(log.lastTotal), expected * 1e6, 0.2e6);

  const QJsonObject facts = probe(out);
  const QJsonArray streams = facts.value("streams").toArray();
  ASSERT_EQ(streams.size(), 2);
  const QJsonObject v = streams[0].toObject(), a = streams[1].toObject();
  EXPECT_EQ(v.value("codec_name").toString(), "h264");
  EXPECT_EQ(v.value("width").toInt(), 256);
  EXPECT_EQ(v.value("height").toInt(), 192);
  EXPECT_EQ(v.value("r_frame_rate").toString(), "30000/1001");
  EXPECT_EQ(a.value("codec_name").toString(), "aac");
  EXPECT_EQ(a.value("sample_rate").toString(), "48000");
  EXPECT_EQ(a.value("channels").toInt(), 2);
  // About 0.033 s, which makes the tolerance of three frames roughly 0.1 s for both picture and
  // sound.
  const double frame = 1001.0 / 30000;
  EXPECT_NEAR(number(v.value("duration")), expected, 3 * frame);
  EXPECT_NEAR(number(a.value("duration")), expected, 3 * frame);

  // Times only go forward, and the picture runs on without a gap from one file to the next.
  const auto times = frameTimes(out);
  ASSERT_EQ(times.size(), 2u);
  for (const auto &[stream, t] : times) {
    ASSERT_GT(t.size(), 10u);
    // Equal times fail as well as backward ones. For the picture, one missing frame would make a
    // step of two frame lengths, over the limit of 1.5. The sound is exempt because its frames
    // have a length of their own.
    for (size_t i = 1; i < t.size(); ++i) {
      ASSERT_GT(t[i], t[i - 1]) << "stream " << stream << " frame " << i;
      if (stream == 0) {
        ASSERT_LT(t[i] - t[i - 1], 1.5 * frame) << "frame " << i;
      }
    }
  }
}

// A 160x120 white picture goes into 320x120. Stretched, it fills the width; with its aspect kept,
// it stays 160 wide and leaves bars of 80 columns at each side. The white pad case shows that the
// bars take the given colour and are not simply black.
TEST(FFJoiner, StretchesOrPadsInThePadColour) {
  const QString white =
      make(QStringLiteral("join-white.mp4"),
           QStringList{"-f", "lavfi", "-i", "color=c=white:size=160x120:rate=25:duration=0.4"} +
               testsupport::x264Fast());
  struct Case {
    bool keepAspect;
    const char *pad;
    int edgeGrey; // the picture's left column, as full-range grey
  };
  for (const Case c : {Case{false, "Black", 255}, Case{true, "Black", 0}, Case{true, "#ffffff", 255}}) {
    SCOPED_TRACE(c.keepAspect);
    SCOPED_TRACE(c.pad);
    FFJoiner joiner;
    ASSERT_TRUE(joiner.AddFile(white));
    joiner.setDesireVideoWidth(320);
    joiner.setDesireVideoHeight(120);
    ASSERT_TRUE(joiner.setPadColor(QString::fromLatin1(c.pad)));
    joiner.setKeepAspect(c.keepAspect);
    const QString out = fixtures::dir() + QStringLiteral("/joined-pad.mkv");
    FFEncoder enc;
    // FFV1 is lossless, so compression does not blur the edge between bar and picture or shift the
    // grey values.
    ASSERT_TRUE(addJoin(enc, joiner, out, QStringLiteral("-c:v ffv1"))) << enc.LastErrMsg().toStdString();
    const RunLog log = runToEnd(enc, 1);
    ASSERT_TRUE(!log.terminations.empty() && log.terminations[0].finished)
        << log.terminations[0].message.toStdString();
    const QByteArray grey = testsupport::greyFrames(out, 1);
    // One byte per pixel is expected, and the size must hold before the fixed offsets below are
    // read.
    ASSERT_EQ(grey.size(), 320 * 120);
    // Row 60, column 2 lies inside the left bar if there is one. The cast matters because a signed
    // char would turn 255 into -1.
    EXPECT_NEAR(uint8_t(grey[60 * 320 + 2]), c.edgeGrey, 4);
    EXPECT_NEAR(uint8_t(grey[60 * 320 + 160]), 255, 4); // the middle is the picture itself
  }
}

TEST(FFJoiner, AMemberThatCannotBeReadFailsWithAMessage) {
  FFJoiner joiner;
  const QString missing = fixtures::dir() + QStringLiteral("/no-such-member.mp4");
  EXPECT_FALSE(joiner.AddFile(missing));
  EXPECT_TRUE(joiner.LastErrMsg().contains(missing)) << joiner.LastErrMsg().toStdString();
  // This file exists and can be opened but holds no media, unlike the missing one above.
  const QString broken = fixtures::writeFile(QStringLiteral("broken-member.mp4"), QByteArray(4096, 'x'));
  EXPECT_FALSE(joiner.AddFile(broken));
  EXPECT_FALSE(joiner.LastErrMsg().isEmpty());
  // Refused files leave no entry behind, which the empty-joiner check below relies on.
  EXPECT_EQ(joiner.FileCount(), 0);

  // An empty joiner and an identity no joiner has are refused when the task is added.
  FFEncoder enc;
  EXPECT_EQ(enc.AddTask(joiner.identityText(), QStringLiteral("-f ffjoin")), -1);
  EXPECT_TRUE(enc.LastErrMsg().contains("Error")) << enc.LastErrMsg().toStdString();
  EXPECT_EQ(enc.AddTask(QStringLiteral("999999"), QStringLiteral("-f ffjoin")), -1);
  EXPECT_EQ(enc.AddTask(QStringLiteral("0x12"), QStringLiteral("-f waveinput")), -1);

  // A member that goes away after it was added fails the task with its name; the run ends.
  const QString vanishing = fixtures::dir() + QStringLiteral("/vanishing-member.mp4");
  // QFile::copy does not overwrite, so a leftover copy would make it fail.
  QFile::remove(vanishing);
  ASSERT_TRUE(QFile::copy(fixtures::clipMp4(), vanishing));
  ASSERT_TRUE(joiner.AddFile(fixtures::clipMp4()));
  ASSERT_TRUE(joiner.AddFile(vanishing));
  const QString out = fixtures::dir() + QStringLiteral("/joined-failed.mp4");
  ASSERT_TRUE(addJoin(enc, joiner, out, QStringLiteral("-c:v libx264 -preset ultrafast -c:a aac")))
      << enc.LastErrMsg().toStdString();
  // The file disappears only after AddFile and AddTask have accepted it, so the failure has to
  // come out of the run itself.
  ASSERT_TRUE(QFile::remove(vanishing));
  const RunLog log = runToEnd(enc, 1, 60000);
  ASSERT_FALSE(log.timedOut);
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_FALSE(log.terminations[0].finished);
  // The exception flag separates a failure from a stopped task, which ends with both flags false.
  EXPECT_TRUE(log.terminations[0].exception);
  EXPECT_TRUE(log.terminations[0].message.contains(vanishing)) << log.terminations[0].message.toStdString();
  EXPECT_FALSE(QFile::exists(out));
}

TEST(FFJoiner, FrameRatesWrittenAsFractionsAreFractions) {
  struct Case {
    const char *text;
    int num, den;
  };
  // A decimal keeps its written value: 29.97 becomes 2997/100, which is not the same rate as
  // 30000/1001. The name ntsc does give the exact fraction.
  for (const Case c : {Case{"15000/1001", 15000, 1001}, Case{"30000/1001", 30000, 1001},
                       Case{"24000/1001", 24000, 1001}, Case{"60000/1001", 60000, 1001}, Case{"25/1", 25, 1},
                       Case{"29.97", 2997, 100}, Case{"ntsc", 30000, 1001}}) {
    SCOPED_TRACE(c.text);
    OutputOptions o;
    QString error;
    ASSERT_TRUE(parseOutputOptions(QStringLiteral("-r ") + QLatin1String(c.text), &o, &error));
    // The option is kept as text under its media kind and parsed in a second step. A null pointer
    // means that no rate was stored.
    const QString *kept = o.frameRates.find(MediaKind::Video, 0, 0);
    ASSERT_TRUE(kept);
    AVRational r{0, 1};
    ASSERT_TRUE(parseRateValue(*kept, &r));
    // Cross-multiplying compares the rates exactly whether or not the parser reduced the fraction,
    // so 50/2 would match 25/1.
    EXPECT_EQ(int64_t(r.num) * c.den, int64_t(r.den) * c.num);
  }
  // Through the joiner into a file: the fraction is the file's rate, not 15000.1001.
  FFJoiner joiner;
  ASSERT_TRUE(joiner.AddFile(fixtures::clipMp4()));
  joiner.setDesireVideoWidth(160);
  joiner.setDesireVideoHeight(120);
  const QString out = fixtures::dir() + QStringLiteral("/joined-rate.mp4");
  FFEncoder enc;
  ASSERT_TRUE(addJoin(enc, joiner, out, QStringLiteral("-r 15000/1001 -c:v mpeg4 -c:a aac")))
      << enc.LastErrMsg().toStdString();
  const RunLog log = runToEnd(enc, 1);
  ASSERT_TRUE(!log.terminations.empty() && log.terminations[0].finished)
      << log.terminations[0].message.toStdString();
  const QJsonArray streams = probeStreams(out);
  ASSERT_GE(streams.size(), 1);
  // Both the base rate and the average are checked, so frames that are dropped or unevenly timed
  // cannot hide behind a correct nominal rate.
  EXPECT_EQ(streams[0].toObject().value("r_frame_rate").toString(), "15000/1001");
  EXPECT_EQ(streams[0].toObject().value("avg_frame_rate").toString(), "15000/1001");
  // 2 s at 14.985 fps: 30 frames, and as FFmpeg's own tool writes them a frame or two more.
  EXPECT_NEAR(number(streams[0].toObject().value("duration")), 2.0, 3 * 1001.0 / 15000);
}
