// Parity: the same option texts converted by our encoder and by the ffmpeg program give the same
// streams, codecs, sizes, rates, channels and durations (within one frame).
#include "EncoderSupport.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "media/FFDecoder.h"
#include "media/FFEncoder.h"
#include "media/OptionText.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include <functional>

using namespace media;
using namespace enctest;

namespace {

// One conversion, run twice: by FFEncoder as a task and by the ffmpeg program as a command line.
// queueCase turns the fields into both forms.
struct ParityCase {
  const char *name;
  // A function rather than a path, so that the fixture is asked for when the case is queued and
  // not while the static table is being initialised.
  std::function<QString()> input;
  const char *inputOptions;
  // An empty std::function tests as false, which is how queueCase knows there is no second input.
  std::function<QString()> secondInput; // may be empty
  // outPath puts "ours-" or "ref-" before it. The names must differ from case to case, since the
  // results of all cases lie in one folder and are compared only after the whole run.
  const char *output;                   // file name in the fixture folder
  const char *options;
  // Set where the program needs another spelling for the same result, as with "-deinterlace", for
  // which it is given "-vf yadif".
  const char *referenceOptions; // nullptr: the same as options
};

QString clip() { return fixtures::clipMp4(); }
QString multi() { return fixtures::multiTrackMkv(); }
QString dvdsub() { return fixtures::dvdSubtitleMkv(); }

// The position in this table is also the task number, because the cases are added in order from 0;
// the test looks up names by it. Some outputs are used again by name: p-small.mkv, p-builder.mp4,
// p-trim.mp4 and p-crop.mp4 check the comparison itself, and p-overlay.mp4 is read by the subtitle
// test. Renaming one of them means changing its user as well.
const ParityCase kCases[] = {
    {"mp4 as the option builder writes it",
     clip,
     "",
     {},
     "p-builder.mp4",
     "-b:v 300k -b:a 96k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -aspect 1.3333 -s 160x120 "
     "-c:v libx264 -pix_fmt yuv420p -map_metadata 0:g",
     nullptr},
    {"mkv smaller and slower",
     clip,
     "",
     {},
     "p-small.mkv",
     "-c:v libx264 -c:a ac3 -s 128x96 -r 15 -threads 2",
     nullptr},
    {"avi divx",
     clip,
     "",
     {},
     "p-divx.avi",
     "-b:v 400k -c:a libmp3lame -c:v mpeg4 -tag:v DIVX -vstrict unofficial -r 15000/1001",
     nullptr},
    {"avi fixed quality", clip, "", {}, "p-q.avi", "-qscale 4 -c:v mpeg4 -c:a libmp3lame", nullptr},
    {"avi motion jpeg", clip, "", {}, "p-mjpeg.avi", "-c:v mjpeg -c:a pcm_s16le", nullptr},
    {"wmv", clip, "", {}, "p.wmv", "-b:v 500k -c:a wmav2 -c:v wmv2 -ar 44100", nullptr},
    {"flv with the muxer's encoders", clip, "", {}, "p.flv", "-ar 44100 -b:v 300k", nullptr},
    {"mpg as dvd stream",
     clip,
     "",
     {},
     "p-dvd.mpg",
     "-b:v 2000k -c:a ac3 -r 29.97 -c:v mpeg2video -f dvd",
     nullptr},
    {"vob ntsc-dvd target", clip, "", {}, "p_ntsc_dvd.vob", "-target ntsc-dvd -aspect 4:3", nullptr},
    {"mpg pal-vcd target", clip, "", {}, "p_pal_vcd.mpg", "-target pal-vcd -aspect 4:3", nullptr},
    {"mpg ntsc-svcd target", clip, "", {}, "p_ntsc_svcd.mpg", "-target ntsc-svcd", nullptr},
    {"webm", clip, "", {}, "p.webm", "-f webm -c:v libvpx -c:a libvorbis -b:v 200k", nullptr},
    {"ogv with a codec name for its encoder",
     clip,
     "",
     {},
     "p.ogv",
     "-c:v theora -c:a libvorbis -b:v 300k",
     nullptr},
    {"mov", clip, "", {}, "p.mov", "-c:v libx264 -c:a aac -b:a 128k", nullptr},
    {"3gp", clip, "", {}, "p.3gp", "-c:v h263 -s 176x144 -c:a aac -ac 1 -ar 8000 -b:a 12.2k", nullptr},
    {"ts", clip, "", {}, "p.ts", "-c:v mpeg2video -c:a mp2 -b:v 800k", nullptr},
    {"m4a", clip, "", {}, "p.m4a", "-vn -c:a aac -b:a 128k", nullptr},
    {"mp3 with the volume filter",
     clip,
     "",
     {},
     "p.mp3",
     "-vn -c:a libmp3lame -b:a 128k -ar 44100 -af \"volume=-6dB\"",
     nullptr},
    {"aac ringtone section",
     clip,
     "",
     {},
     "p.aac",
     "-c:a aac -strict experimental -b:a 128k -ar 44100 -vn -ss 0.5 -t 1",
     nullptr},
    {"m4r written as m4a",
     clip,
     "",
     {},
     "p.m4r.m4a",
     "-c:a aac -strict experimental -b:a 128k -ar 44100 -vn -t 1",
     nullptr},
    {"flac", clip, "", {}, "p.flac", "-vn -ar 44100", nullptr},
    {"wav mono", clip, "", {}, "p.wav", "-vn -ac 1 -ar 22050", nullptr},
    {"ac3", clip, "", {}, "p.ac3", "-vn -c:a ac3 -b:a 192k", nullptr},
    {"crop and flips",
     clip,
     "",
     {},
     "p-crop.mp4",
     "-vf \"crop=120:80:20:20,hflip,vflip\" -s 120x80 -c:v libx264",
     nullptr},
    {"accurate input seek and a length",
     clip,
     "-ss 0.5",
     {},
     "p-trim.mp4",
     "-t 1 -c:v libx264 -c:a aac",
     nullptr},
    {"no audio", clip, "", {}, "p-an.mp4", "-an -c:v mpeg4", nullptr},
    {"the second audio track",
     multi,
     "",
     {},
     "p-track2.mkv",
     "-map 0:0 -map 0:2 -c:v libx264 -c:a ac3",
     nullptr},
    {"subtitles copied into mkv",
     multi,
     "",
     {},
     "p-subs.mkv",
     "-map 0:0 -map 0:1 -map 0:3 -c:v libx264 -c:a ac3 -c:s copy",
     nullptr},
    {"subtitle extraction", multi, "", {}, "p-subs.ass", " -c:v ass -map 0:3", nullptr},
    {"stream copy", clip, "", {}, "p-copy.mkv", "-c:v copy -c:a copy", nullptr},
    {"download join", fixtures::videoOnlyMp4, "", fixtures::audioOnlyM4a, "p-join.mp4", " -c:v copy",
     nullptr},
    {"bitmap subtitle overlay",
     dvdsub,
     "",
     {},
     "p-overlay.mp4",
     "-filter_complex \"[0:v][0:1]overlay[v]\" -map \"[v]\" -map 0:2 -c:v libx264 -c:a aac",
     nullptr},
    {"deinterlace", clip, "", {}, "p-deint.mp4", "-deinterlace -c:v libx264", "-vf yadif -c:v libx264"},
    {"more frames per second in mp4", clip, "", {}, "p-r30.mp4", "-r 30 -c:v libx264", nullptr},
    {"mpg frame rate snapped to the encoder's",
     clip,
     "",
     {},
     "p-r2397.mpg",
     "-r 23.97 -c:v mpeg2video -c:a mp2 -f dvd",
     nullptr},
    {"mpg at a filter's frame rate",
     clip,
     "",
     {},
     "p-fps12.mpg",
     "-vf fps=12 -c:v mpeg2video -c:a mp2",
     nullptr},
    {"avi at more frames per second", clip, "", {}, "p-r30.avi", "-r 30 -c:v mpeg4 -c:a mp2", nullptr},
    // Frames without timestamps keep their times: fewer frames at a lower rate, not a slower video.
    {"mpeg-1 without timestamps at a lower rate",
     fixtures::mpeg1WithoutTimestamps,
     "",
     {},
     "p-m1-r2397.mp4",
     "-r 23.976 -c:v libx264",
     nullptr},
    {"mpeg-1 without timestamps deinterlaced at a lower rate",
     fixtures::mpeg1WithoutTimestamps,
     "",
     {},
     "p-m1-r2397.avi",
     "-r 23.976 -c:v mpeg4 -deinterlace",
     "-r 23.976 -c:v mpeg4 -vf yadif"},
    // Sound that names no channel layout takes the usual one for its channel count.
    {"wav without a layout to aac",
     fixtures::wavWithoutLayout,
     "",
     {},
     "p-nolayout.m4a",
     "-c:a aac -ar 44100",
     nullptr},
    {"aiff without a layout to vorbis",
     fixtures::aiffWithoutLayout,
     "",
     {},
     "p-nolayout.ogg",
     "-c:a libvorbis -ar 44100",
     nullptr},
    {"wav without a layout to flac",
     fixtures::wavWithoutLayout,
     "",
     {},
     "p-nolayout.flac",
     "-ar 22050",
     nullptr},
    {"aiff without a layout to pcm",
     fixtures::aiffWithoutLayout,
     "",
     {},
     "p-nolayout.wav",
     "-ar 22050",
     nullptr},
    // Times that step backwards are moved up at the muxer.
    {"vorbis with a backward step to ogg",
     fixtures::vorbisWithBackwardStep,
     "",
     {},
     "p-backward.ogg",
     "-c:a libvorbis",
     nullptr},
    {"vorbis with a backward step to mka",
     fixtures::vorbisWithBackwardStep,
     "",
     {},
     "p-backward.mka",
     "-c:a libvorbis",
     nullptr},
    {"vorbis with a backward step to webm",
     fixtures::vorbisWithBackwardStep,
     "",
     {},
     "p-backward.webm",
     "-c:a libvorbis",
     nullptr},
    // A cover picture is one picture: its stream never makes the file look cut.
    {"mp3 with a cover, an input seek and a long length",
     fixtures::coverArtMp3,
     "-ss 0.5",
     {},
     "p-cover.avi",
     "-t 40 -c:v mpeg4 -c:a libmp3lame",
     nullptr},
    {"mp3 with a cover and a long length",
     fixtures::coverArtMp3,
     "",
     {},
     "p-cover.mkv",
     "-t 40 -map 0:0 -map 0:1 -c:v libx264 -pix_fmt yuv420p -c:a aac",
     nullptr},
    // Whole files pass the truncation check: streams of different lengths, trimmed or not.
    {"webm whose sound stops early",
     fixtures::unevenWebm,
     "",
     {},
     "p-uneven.mkv",
     "-c:v mpeg4 -c:a libvorbis",
     nullptr},
    {"webm whose sound stops early, seeking",
     fixtures::unevenWebm,
     "-ss 0.5",
     {},
     "p-uneven-ss.mkv",
     "-c:v mpeg4 -c:a libvorbis",
     nullptr},
};

// Inputs that hold less than their container states. The ffmpeg program writes the short rest;
// our run fails with a clear message and leaves no file, as a cut download must not look done.
struct CutCase {
  ParityCase conversion;
  // Sets the upper bound for what the ffmpeg program may have written from this input.
  double statedSeconds; // what the container states
};

// Here too the position is the task number, so the table's order and the order of queueing must
// stay the same.
const CutCase kCutCases[] = {
    {{"float wav promising 100 ms, holding 5.6 ms",
      fixtures::cutWav,
      "",
      {},
      "p-cut.m4a",
      "-c:a aac",
      nullptr},
     0.1},
    {{"pcm wav promising 100 ms, holding 5.6 ms", fixtures::cutPcmWav, "", {}, "p-cut-pcm.flac", "", nullptr},
     0.1},
    {{"webm cut in the middle",
      fixtures::cutWebm,
      "",
      {},
      "p-cut.webm",
      "-c:v libvpx -c:a libvorbis",
      nullptr},
     2.0},
};

// For example "p.wmv" with "ours-" gives "ours-p.wmv" in the fixture folder. The prefix keeps the
// two results of a case apart while leaving the extension as it is.
QString outPath(const char *name, const char *prefix) {
  return fixtures::dir() + QStringLiteral("/") + QString::fromLatin1(prefix) + QString::fromUtf8(name);
}

} // namespace

// Runs the reference conversions with the ffmpeg program, two at a time, while events are processed.
class ReferenceRuns {
public:
  // Only queues the arguments; no process starts before pump() is called.
  void add(const QStringList &args) { m_waiting.push_back(args); }
  // Fills the free places, two at most, and returns at once. The caller starts it once, and after
  // that each finished process calls it again, so the queue drains for as long as events are
  // processed.
  void pump() {
    while (m_running < 2 && !m_waiting.empty()) {
      auto *p = new QProcess;
      // The list owns the process until this object goes. A process is not deleted when it
      // finishes, because its own signal handler is still reading from it then.
      m_processes.emplace_back(p);
      // The program writes its messages to standard error; merged, they are part of what readAll()
      // returns for a failure.
      p->setProcessChannelMode(QProcess::MergedChannels);
      // The handler captures `this`, so the object must stay in place while processes run.
      QObject::connect(p, &QProcess::finished, [this, p](int code, QProcess::ExitStatus status) {
        // The place has to be given back before pump() runs, or the loop there would still see two
        // running and start nothing.
        --m_running;
        // A crash and a non-zero exit code both count as failures. The output is kept and the
        // remaining conversions go on.
        if (status != QProcess::NormalExit || code != 0) m_failures << QString::fromUtf8(p->readAll());
        pump();
      });
      p->start(QStringLiteral("ffmpeg"), testsupport::ffmpegArguments(m_waiting.front()));
      m_waiting.pop_front();
      ++m_running;
    }
  }
  // Both parts are needed: a process may still run with the queue empty, and the queue may hold
  // work before the first pump().
  bool done() const { return m_running == 0 && m_waiting.empty(); }
  QStringList failures() const { return m_failures; }

private:
  std::deque<QStringList> m_waiting;
  std::vector<std::unique_ptr<QProcess>> m_processes;
  int m_running = 0;
  QStringList m_failures;
};

namespace {

// Adds the case as a task of `enc` and its conversion by the ffmpeg program to `references`.
void queueCase(FFEncoder &enc, ReferenceRuns &references, const ParityCase &c) {
  const QString input = c.input();
  ASSERT_FALSE(input.isEmpty());
  const QString out = outPath(c.output, "ours-");
  // A file left from an earlier run could otherwise be taken for this run's result, both in the
  // comparison and where a test expects no file at all.
  QFile::remove(out);
  const int task = enc.AddTask(input, QString::fromUtf8(c.inputOptions));
  ASSERT_GE(task, 0) << enc.LastErrMsg().toStdString();
  if (c.secondInput) {
    // The expected 1 is the number of the second input; the first is input 0, as in the "0:1" of a
    // -map option.
    ASSERT_EQ(enc.AddInput(task, c.secondInput(), QString()), 1) << enc.LastErrMsg().toStdString();
  }
  // On success SetOutput gives back the task's own number.
  ASSERT_EQ(enc.SetOutput(task, out, QString::fromUtf8(c.options)), task) << enc.LastErrMsg().toStdString();

  // The order matters to the ffmpeg program: options apply to the next file named. The input
  // options therefore stand before "-i" and the output options just before the output path, so
  // that "-ss 0.5" seeks in the input instead of trimming the output.
  QStringList args = tokenizeOptions(QString::fromUtf8(c.inputOptions));
  args << "-i" << input;
  if (c.secondInput) args << "-i" << c.secondInput();
  args << tokenizeOptions(QString::fromUtf8(c.referenceOptions ? c.referenceOptions : c.options))
       << outPath(c.output, "ref-");
  references.add(args);
}

// Converts the cases with our encoder and with the ffmpeg program, both to their end; the log of
// our run.
RunLog convertBoth(const std::vector<ParityCase> &cases, int timeoutMs) {
  FFEncoder enc;
  ReferenceRuns references;
  for (const ParityCase &c : cases) {
    SCOPED_TRACE(c.name);
    queueCase(enc, references, c);
    // Nothing has been started at this point, so leaving early has no process to wait for. The
    // empty log then fails the caller's check of the number of terminations.
    if (::testing::Test::HasFatalFailure()) return {};
  }
  // Must come before runToEnd: it starts the first two processes, and the events handled during
  // our run bring on the next ones.
  references.pump();
  const RunLog log = runToEnd(enc, 2, timeoutMs);
  // The references may take longer than our run, so they get a wait of their own before any of
  // their files is read.
  EXPECT_TRUE(testsupport::waitFor([&] { return references.done(); }, timeoutMs));
  EXPECT_TRUE(references.failures().isEmpty()) << references.failures().join('\n').toStdString();
  EXPECT_FALSE(log.timedOut);
  // One termination for each case and one for the run.
  EXPECT_EQ(log.terminations.size(), cases.size() + 1);
  return log;
}

} // namespace

TEST(Parity, OurEncoderMatchesTheFfmpegProgram) {
  const RunLog log = convertBoth({std::begin(kCases), std::end(kCases)}, 600000);
  ASSERT_EQ(log.terminations.size(), std::size(kCases) + 1);
  // The run's own end is reported with task -1 and must come after those of all tasks.
  EXPECT_EQ(log.terminations.back().task, -1);
  for (const Termination &t : log.terminations) {
    // Keeps -1 from being used as an index into the table.
    if (t.task >= 0) {
      EXPECT_TRUE(t.finished) << kCases[t.task].name << ": " << t.message.toStdString();
    }
  }
  for (const ParityCase &c : kCases) {
    SCOPED_TRACE(c.name);
    const QString diff = compareFacts(outPath(c.output, "ours-"), outPath(c.output, "ref-"));
    EXPECT_TRUE(diff.isEmpty()) << diff.toStdString();
  }
  // The comparison itself tells different files apart.
  EXPECT_FALSE(compareFacts(outPath("p-small.mkv", "ours-"), outPath("p-builder.mp4", "ref-")).isEmpty());
  // The trimmed clip is 160x120 and the cropped one 120x80, so a comparison that finds no
  // difference here would make every match above worthless.
  EXPECT_FALSE(compareFacts(outPath("p-trim.mp4", "ours-"), outPath("p-crop.mp4", "ref-")).isEmpty());
}

TEST(Parity, CutInputsFailWhereTheFfmpegProgramWritesWhatIsThere) {
  std::vector<ParityCase> conversions;
  for (const CutCase &c : kCutCases)
    conversions.push_back(c.conversion);
  // convertBoth also expects the ffmpeg program to succeed on these inputs; only our encoder is to
  // refuse them.
  const RunLog log = convertBoth(conversions, 120000);
  ASSERT_EQ(log.terminations.size(), std::size(kCutCases) + 1);
  for (const Termination &t : log.terminations) {
    if (t.task < 0) continue;
    const ParityCase &c = kCutCases[t.task].conversion;
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(t.finished);
    EXPECT_TRUE(t.message.contains(QLatin1String("truncated"))) << t.message.toStdString();
    // queueCase removed any earlier file of this name, so one found here would come from this run.
    EXPECT_FALSE(QFile::exists(outPath(c.output, "ours-")));
    // What the ffmpeg program made of it shows the input really stops short of its stated length.
    const double written =
        probe(outPath(c.output, "ref-")).value("format").toObject().value("duration").toString().toDouble();
    // A missing or unreadable duration becomes 0.0 and fails here, instead of passing the upper
    // bound below as a very short file.
    EXPECT_GT(written, 0.0);
    // The bound is 0.075 s for the inputs stating 0.1 s and 1.5 s for the one stating 2.0 s. About
    // 5.6 ms of sound stays far below the first even with what an encoder adds in padding.
    EXPECT_LT(written, 0.75 * kCutCases[t.task].statedSeconds);
  }
}

// Reads a file that the table test wrote, so it has to run after that one and is skipped when the
// file is not there.
TEST(Parity, BitmapSubtitlesAreBurntInWhileTheyShow) {
  // The overlay output of the table: the box shows from 0.5 s to 1.5 s at (40, 80) - (120, 100).
  const QString ours = outPath("p-overlay.mp4", "ours-");
  if (!QFile::exists(ours)) GTEST_SKIP() << "the parity table did not run";
  FFDecoder dec;
  ASSERT_TRUE(dec.LoadFile(ours));
  // Times are in microseconds. The pixel (80, 90) is the middle of the box from (40, 80) to (120,
  // 100), well away from edges that scaling or compression could blur.
  auto boxColour = [&](int64_t at) {
    EXPECT_TRUE(dec.Seek(at));
    EXPECT_TRUE(dec.Decode(-1));
    return QColor(dec.picture(QImage::Format_RGB32).pixel(80, 90));
  };
  // One second lies in the middle of the time the box shows. The limits are loose because lossy
  // coding and the conversion from YUV shift a pure red a little.
  const QColor during = boxColour(1'000'000);
  EXPECT_GT(during.red(), 180);
  EXPECT_LT(during.green(), 80);
  EXPECT_LT(during.blue(), 80);
  // 0.2 s and 1.8 s each keep 0.3 s away from the moments the box appears and goes, so a frame
  // more or less does not matter.
  const QColor before = boxColour(200'000);
  const QColor after = boxColour(1'800'000);
  // The whole condition is negated: the picture beneath may be bright in red or dark in green and
  // blue, just not all three together.
  EXPECT_FALSE(before.red() > 180 && before.green() < 80 && before.blue() < 80);
  EXPECT_FALSE(after.red() > 180 && after.green() < 80 && after.blue() < 80);
}
