// The shipped format.dat: it reads, fills every page, offers its own defaults, and every profile converts.
#include "core/FormatCatalog.h"
#include "core/NewTaskDefaults.h"
#include "core/ProfileOffers.h"
#include "core/TextHelpers.h"
#include "media/CodecLookup.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

const QString kKeep = QStringLiteral("キープオリジナル");
const QString kSmart = QStringLiteral("スマートフィット");

// The catalogue as the program reads it, loaded once.
const FormatCatalog::Result &shipped() {
  static const FormatCatalog::Result r = FormatCatalog::readFile(ProgramFolder::path() + "format.dat");
  return r;
}

QString label(size_t i, const TFormat &f) {
  return QStringLiteral("profile #%1 (ID %2, \"%3\", %4)").arg(i).arg(f.ID).arg(f.Name, f.Format);
}

bool audioOnly(const TFormat &f) { return f.Width == 0 && f.Height == 0; }

// ---------------------------------------------------------------------------------------------------------------

TEST(ShippedCatalogue, ReadsAndFillsPagesTwoToSeventeen) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  std::map<int, int> perPage;
  QSet<int> ids;
  int lastPage = 0;
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    EXPECT_GE(f.categoryid, lastPage) << label(i, f).toStdString() << " is out of page order";
    lastPage = f.categoryid;
    ++perPage[f.categoryid];
    EXPECT_FALSE(ids.contains(f.ID)) << label(i, f).toStdString() << " repeats its ID";
    ids.insert(f.ID);
  }
  for (const auto &[page, count] : perPage)
    EXPECT_TRUE(page >= 2 && page <= 17) << "profiles on page " << page;
  const char *names[] = {"Video", "4KHD",   "Web",  "Audio", "Apple",  "Samsung", "Microsoft", "Google",
                         "LG",    "Amazon", "Sony", "HTC",   "Lenovo", "Huawei",  "TVs",       "Others"};
  for (int page = 2; page <= 17; ++page) {
    const int count = perPage.count(page) ? perPage[page] : 0;
    const int least = page <= 5 ? 8 : 3;
    EXPECT_GE(count, least) << "page " << page << " (" << names[page - 2] << ")";
    EXPECT_LE(count, 27) << "page " << page << " (" << names[page - 2] << ")";
  }
}

TEST(ShippedCatalogue, StartProfileIsMp4WithH264AndAac) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_GT(r.formats.size(), 5u);
  const TFormat &f = r.formats[5];
  EXPECT_EQ(f.Format, ".mp4");
  EXPECT_EQ(f.VideoEncoder, "libx264");
  EXPECT_EQ(f.AudioEncoder, "aac");
  EXPECT_EQ(f.categoryid, 2);
}

// Every item of every list is a text the settings dialog and its pass understand.
TEST(ShippedCatalogue, ListItemsAreWellFormed) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const QRegularExpression size(QStringLiteral("^[1-9][0-9]*\\*[1-9][0-9]*$"));
  const QRegularExpression fps(QStringLiteral("^[0-9]+(\\.[0-9]+)? fps$"));
  const QRegularExpression kbps(QStringLiteral("^[0-9]+(\\.[0-9]+)? kbps$"));
  const QRegularExpression hz(QStringLiteral("^[1-9][0-9]* Hz$"));
  const QStringList channelItems{channelsText(1), channelsText(2), channelsText(6)};
  const QRegularExpression icon(QStringLiteral("^[a-z0-9]+$"));
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    const std::string who = label(i, f).toStdString();
    EXPECT_FALSE(f.Name.trimmed().isEmpty()) << who;
    EXPECT_FALSE(f.Description.trimmed().isEmpty()) << who;
    EXPECT_FALSE(f.FourCC.trimmed().isEmpty()) << who;
    EXPECT_TRUE(icon.match(f.Icon).hasMatch()) << who << " icon " << f.Icon.toStdString();
    EXPECT_TRUE(f.Format.startsWith('.') && f.Format == f.Format.toLower()) << who;
    EXPECT_EQ(f.Norm, 0) << who;
    EXPECT_EQ(f.VBR, -1) << who;
    struct ListCase {
      const char *what;
      const QString &list;
      std::function<bool(const QString &)> valid;
      bool customAllowed;
    };
    const ListCase cases[] = {
        {"Resolution", f.Resolution,
         [&](const QString &s) {
           return size.match(s).hasMatch() || s == kKeep || s == kSmart || s == "0*0";
         },
         true},
        {"FrameRate", f.FrameRate, [&](const QString &s) { return fps.match(s).hasMatch() || s == kSmart; },
         true},
        {"VideoBitrate", f.VideoBitrate,
         [&](const QString &s) { return kbps.match(s).hasMatch() || s == kSmart; }, false},
        {"AudioBitrate", f.AudioBitrate,
         [&](const QString &s) { return kbps.match(s).hasMatch() || s == kSmart; }, false},
        {"SampleRate", f.SampleRate, [&](const QString &s) { return hz.match(s).hasMatch() || s == kSmart; },
         false},
        {"Channel", f.Channel, [&](const QString &s) { return channelItems.contains(s) || s == kSmart; },
         false},
    };
    for (const ListCase &c : cases) {
      const QStringList raw = profileOffers(c.list);
      const QStringList items = shownOffers(c.list);
      if (items.size() != raw.size()) {
        EXPECT_TRUE(c.customAllowed) << who << ": " << c.what << " offers a custom value";
      }
      EXPECT_EQ(QSet<QString>(items.begin(), items.end()).size(), items.size())
          << who << ": " << c.what << " repeats";
      for (qsizetype k = 0; k < items.size(); ++k) {
        EXPECT_TRUE(c.valid(items[k]))
            << who << ": " << c.what << " item \"" << items[k].toStdString() << "\"";
        if (items[k] == kSmart || items[k] == kKeep) {
          EXPECT_EQ(k, 0) << who << ": " << c.what << " special item not first";
        }
      }
    }
  }
}

// What the dialog selects for each default must be in its own list (a -1 selects the special first item).
TEST(ShippedCatalogue, EveryDefaultIsOfferedInItsList) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    const std::string who = label(i, f).toStdString();
    const auto expectOffered = [&](const char *what, const QString &list, bool followsSource,
                                   const QString &text, const QString &special) {
      const QStringList items = shownOffers(list);
      if (followsSource) {
        EXPECT_EQ(items.value(0), special)
            << who << ": " << what << " follows the source without \"" << special.toStdString() << "\" first";
      } else {
        EXPECT_TRUE(items.contains(text)) << who << ": " << what << " default \"" << text.toStdString()
                                          << "\" not in \"" << list.toStdString() << "\"";
      }
    };
    if (audioOnly(f)) {
      EXPECT_EQ(f.Resolution, "0*0") << who;
      EXPECT_TRUE(f.VideoEncoder.isEmpty() && f.VideoEnclist.isEmpty())
          << who << ": audio profile with video";
    } else {
      EXPECT_EQ(f.Width == -1, f.Height == -1) << who << ": half a source size";
      if (f.Width > 0) {
        EXPECT_TRUE(f.Width % 2 == 0 && f.Height % 2 == 0 && f.Height > 0) << who << ": odd size";
      }
      expectOffered("size", f.Resolution, f.Width == -1, QStringLiteral("%1*%2").arg(f.Width).arg(f.Height),
                    kKeep);
      EXPECT_TRUE(f.Frame_Rate == -1 || f.Frame_Rate > 0) << who << ": frame rate " << f.Frame_Rate;
      EXPECT_TRUE(f.Video_Bitrate == -1 || (f.Video_Bitrate > 0 && f.Video_Bitrate % 1000 == 0)) << who;
      EXPECT_FALSE(f.VideoEncoder.isEmpty()) << who << ": no video encoder";
    }
    expectOffered("frame rate", f.FrameRate, f.Frame_Rate == -1, FloatToDotStr(f.Frame_Rate) + " fps",
                  kSmart);
    expectOffered("video bitrate", f.VideoBitrate, f.Video_Bitrate == -1,
                  QString::number(f.Video_Bitrate / 1000) + " kbps", kSmart);
    expectOffered("audio bitrate", f.AudioBitrate, f.Audio_Bitrate == -1,
                  FloatToDotStr(f.Audio_Bitrate / 1000.0) + " kbps", kSmart);
    expectOffered("sample rate", f.SampleRate, f.Sample_Rate == -1, QString::number(f.Sample_Rate) + " Hz",
                  kSmart);
    expectOffered("channels", f.Channel, f.Channels == -1, channelsText(f.Channels), kSmart);
    EXPECT_FALSE(f.AudioEncoder.isEmpty()) << who << ": no audio encoder";
    if (!f.VideoEncoder.isEmpty()) {
      EXPECT_TRUE(profileOffers(f.VideoEnclist).contains(f.VideoEncoder))
          << who << ": video encoder not offered";
    }
    EXPECT_TRUE(profileOffers(f.AudioEnclist).contains(f.AudioEncoder))
        << who << ": audio encoder not offered";
  }
}

// The option builder's container rules replace some choices; the catalogue offers only what survives them,
// so a profile converts with exactly what it shows.
TEST(ShippedCatalogue, ContainerRulesKeepEveryOffer) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // Extensions whose output the builder renames or turns into a disc target.
  const QStringList rewritten{".psp", ".ipod", ".rm",  ".rm10", ".vcd", ".svcd", ".vob",
                              ".dvd", ".m4r",  ".m4b", ".dv",   ".swf", ".trp"};
  struct Forced {
    const char *ext;
    QStringList video, audio;
  };
  const Forced forced[] = {
      {".wmv", {"wmv2"}, {"wmav2"}},
      {".webm", {"libvpx"}, {"libvorbis"}},
      {".ogv", {"libtheora"}, {"libvorbis"}},
      {".ogg", {}, {"libvorbis"}},
      {".wma", {}, {"wmav2"}},
      {".m4v", {}, {"aac"}},
      {".mkv", {"libx264"}, {}},
      {".mpg", {"mpeg2video", "mpeg1video"}, {}},
  };
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    const std::string who = label(i, f).toStdString();
    EXPECT_FALSE(rewritten.contains(f.Format)) << who << ": extension the builder rewrites";
    for (const Forced &rule : forced) {
      if (f.Format != rule.ext) continue;
      if (!rule.video.isEmpty()) {
        for (const QString &e : profileOffers(f.VideoEnclist))
          EXPECT_TRUE(rule.video.contains(e))
              << who << ": " << e.toStdString() << " is replaced in " << rule.ext;
      }
      if (!rule.audio.isEmpty()) {
        for (const QString &e : profileOffers(f.AudioEnclist))
          EXPECT_TRUE(rule.audio.contains(e))
              << who << ": " << e.toStdString() << " is replaced in " << rule.ext;
      }
    }
    if (f.Format == ".flv" || f.Format == ".f4v") {
      for (const QString &s : shownOffers(f.SampleRate))
        EXPECT_TRUE(s == "11025 Hz" || s == "22050 Hz" || s == "44100 Hz") << who << ": " << s.toStdString();
    }
    if (f.Format == ".3gp" || f.Format == ".3g2") {
      EXPECT_EQ(f.Channel, channelsText(1)) << who;
      EXPECT_EQ(f.SampleRate, "8000 Hz") << who;
      EXPECT_EQ(f.AudioBitrate, "12.2 kbps") << who;
      EXPECT_EQ(f.Channels, 1) << who;
      EXPECT_EQ(f.Sample_Rate, 8000) << who;
      EXPECT_EQ(f.Audio_Bitrate, 12200) << who;
    }
    if (f.Format == ".mov") {
      EXPECT_EQ(profileOffers(f.AudioEnclist).value(0), "aac") << who;
    }
    if (f.Format == ".mpg") {
      // Rates outside 23.97..29.97 are clamped for MPEG program streams.
      for (const QString &s : shownOffers(f.FrameRate)) {
        if (s == kSmart) continue;
        const double v = s.section(' ', 0, 0).toDouble();
        EXPECT_TRUE(v >= 23.97 && v <= 29.97) << who << ": " << s.toStdString();
      }
    }
    // Six channels are written only for AC3 and AAC; other encoders get stereo.
    if (f.Channels == 6) {
      EXPECT_TRUE(f.AudioEncoder == "ac3" || f.AudioEncoder == "aac") << who;
    }
  }
}

TEST(ShippedCatalogue, ContainersAndEncodersExistInLinkedFfmpeg) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    const std::string who = label(i, f).toStdString();
    const QString probeName = "x" + f.Format;
    const media::MuxerFacts muxer = media::muxerFor(probeName);
    ASSERT_TRUE(muxer.found) << who << ": no muxer for " << f.Format.toStdString();
    struct Kind {
      QStringList names;
      media::MediaKind type;
    };
    QStringList video = profileOffers(f.VideoEnclist), audio = profileOffers(f.AudioEnclist);
    if (!f.VideoEncoder.isEmpty()) video << f.VideoEncoder;
    audio << f.AudioEncoder;
    for (const Kind &k : {Kind{video, media::MediaKind::Video}, Kind{audio, media::MediaKind::Audio}}) {
      for (const QString &name : k.names) {
        const media::EncoderFacts enc = media::encoderFacts(name);
        ASSERT_TRUE(enc.found) << who << ": no encoder " << name.toStdString();
        EXPECT_EQ(enc.kind, k.type) << who << ": " << name.toStdString() << " has the wrong media type";
        // A muxer that does not say whether it can store the codec is given the benefit of the doubt.
        EXPECT_NE(media::muxerCanStore(probeName, name), media::Storable::No)
            << who << ": " << muxer.name.toStdString() << " cannot store " << name.toStdString();
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Conversions with Debian's ffmpeg program, proven by ffprobe.

constexpr int kSourceWidth = 320, kSourceHeight = 240, kSourceRate = 25, kSourceSampleRate = 44100;

struct Job {
  size_t index = 0; // profile index
  QString videoEncoder, audioEncoder;
};

struct Expected {
  bool video = false;
  int width = 0, height = 0;
  double rate = 0;
  QString videoCodec, audioCodec;
  int sampleRate = 0, channels = 0;
};

struct Outcome {
  bool ok = false;
  QString problem;
};

// Speed settings for the slow encoders, so the whole catalogue converts in reasonable time. They change
// neither the codec, the frame size nor the rate that the checks look at.
QStringList encoderSpeed(const QString &encoder) {
  static const std::map<QString, QStringList> speed{
      {"libx264", {"-preset", "ultrafast"}},
      {"libx265", {"-preset", "ultrafast", "-x265-params", "log-level=error"}},
      {"libsvtav1", {"-preset", "12"}},
      {"libvpx", {"-deadline", "realtime", "-cpu-used", "8"}},
  };
  const auto it = speed.find(encoder);
  return it == speed.end() ? QStringList{} : it->second;
}

QString codecOf(const QString &encoder) { return media::encoderFacts(encoder).codecName; }

// The ffmpeg arguments for a job, with the profile's defaults and the source's values where it follows it.
QStringList arguments(const TFormat &f, const Job &job, const QString &output, Expected &want) {
  const QString ext = f.Format.toLower();
  QStringList a{
      "-hide_banner",
      "-nostdin",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=0.4")
          .arg(kSourceWidth)
          .arg(kSourceHeight)
          .arg(kSourceRate),
      "-f",
      "lavfi",
      "-i",
      QStringLiteral("sine=frequency=440:sample_rate=%1:duration=0.4,aformat=channel_layouts=stereo")
          .arg(kSourceSampleRate)};
  want.video = !audioOnly(f);
  if (want.video) {
    want.width = f.Width > 0 ? f.Width : kSourceWidth;
    want.height = f.Height > 0 ? f.Height : kSourceHeight;
    double rate = f.Frame_Rate > 0 ? f.Frame_Rate : kSourceRate;
    if (ext == ".mpg") rate = std::clamp(rate, 23.97, 29.97);
    want.rate = rate;
    want.videoCodec = codecOf(job.videoEncoder);
    const qint64 kbit =
        f.Video_Bitrate > 0
            ? f.Video_Bitrate / 1000
            : qint64(std::nearbyint(want.width * want.height / OutputCodecDivisor(job.videoEncoder, false)));
    a << "-map"
      << "0:v"
      << "-c:v" << job.videoEncoder << "-b:v" << QString::number(kbit) + "k"
      << "-s" << QStringLiteral("%1x%2").arg(want.width).arg(want.height) << "-r" << FloatToDotStr(rate);
    if (job.videoEncoder == "libx264")
      a << "-pix_fmt"
        << "yuv420p";
    a << encoderSpeed(job.videoEncoder);
  }
  want.audioCodec = codecOf(job.audioEncoder);
  want.sampleRate = f.Sample_Rate > 0 ? int(f.Sample_Rate) : kSourceSampleRate;
  want.channels = f.Channels == 1 || f.Channels == 2 ? f.Channels : f.Channels >= 3 ? 6 : 2;
  // Six channels only for AC3 and AAC; other encoders are written in stereo.
  if (want.channels == 6 && job.audioEncoder != "ac3" && job.audioEncoder != "aac") want.channels = 2;
  a << "-map"
    << "1:a"
    << "-c:a" << job.audioEncoder << "-ar" << QString::number(want.sampleRate) << "-ac"
    << QString::number(want.channels);
  if (f.Audio_Bitrate > 0) a << "-b:a" << FloatToDotStr(f.Audio_Bitrate / 1000.0) + "k";
  if (ext == ".mpg")
    a << "-f"
      << "dvd"; // the builder writes MPEG program streams as DVD streams
  a << output;
  return a;
}

QString lastLines(const QByteArray &text, int count) {
  QStringList lines = QString::fromUtf8(text).split('\n', Qt::SkipEmptyParts);
  if (lines.size() > count) lines = lines.mid(lines.size() - count);
  return lines.join(" | ");
}

double fraction(const QString &text) {
  const QStringList p = text.split('/');
  if (p.size() != 2 || p[1].toDouble() == 0) return 0;
  return p[0].toDouble() / p[1].toDouble();
}

QString checkOutput(const QString &ffprobe, const QString &output, const Expected &want) {
  if (QFileInfo(output).size() <= 0) return QStringLiteral("no output written");
  QProcess probe;
  probe.start(ffprobe, {"-v", "error", "-of", "json", "-show_streams", output});
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
    return QStringLiteral("ffprobe failed: ") + lastLines(probe.readAllStandardError(), 3);
  const QJsonArray streams =
      QJsonDocument::fromJson(probe.readAllStandardOutput()).object()["streams"].toArray();
  QJsonObject video, audio;
  for (const auto &v : streams) {
    const QJsonObject s = v.toObject();
    if (s["codec_type"] == "video" && s["disposition"].toObject()["attached_pic"].toInt() == 0 &&
        video.isEmpty())
      video = s;
    if (s["codec_type"] == "audio" && audio.isEmpty()) audio = s;
  }
  QStringList problems;
  if (want.video) {
    if (video.isEmpty()) {
      problems << "no video stream";
    } else {
      if (video["codec_name"].toString() != want.videoCodec)
        problems << QStringLiteral("video codec %1, wanted %2")
                        .arg(video["codec_name"].toString(), want.videoCodec);
      if (video["width"].toInt() != want.width || video["height"].toInt() != want.height)
        problems << QStringLiteral("size %1x%2, wanted %3x%4")
                        .arg(video["width"].toInt())
                        .arg(video["height"].toInt())
                        .arg(want.width)
                        .arg(want.height);
      const double rate = fraction(video["r_frame_rate"].toString());
      if (std::abs(rate - want.rate) > want.rate * 0.015)
        problems << QStringLiteral("frame rate %1, wanted %2")
                        .arg(video["r_frame_rate"].toString())
                        .arg(want.rate);
    }
  } else if (!video.isEmpty()) {
    problems << "video stream in an audio profile";
  }
  if (audio.isEmpty()) {
    problems << "no audio stream";
  } else {
    if (audio["codec_name"].toString() != want.audioCodec)
      problems
          << QStringLiteral("audio codec %1, wanted %2").arg(audio["codec_name"].toString(), want.audioCodec);
    if (audio["sample_rate"].toString().toInt() != want.sampleRate)
      problems << QStringLiteral("sample rate %1, wanted %2")
                      .arg(audio["sample_rate"].toString())
                      .arg(want.sampleRate);
    if (audio["channels"].toInt() != want.channels)
      problems << QStringLiteral("%1 channels, wanted %2").arg(audio["channels"].toInt()).arg(want.channels);
  }
  return problems.join("; ");
}

// Runs the jobs a few at a time (the encoders thread themselves) and returns one outcome per job. Jobs whose
// conversions are identical share one run.
std::vector<Outcome> convertAll(const std::vector<TFormat> &formats, const std::vector<Job> &jobs,
                                const QString &folder) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
  struct Run {
    QStringList args;
    QString output;
    Expected want;
    qint64 pixels = 0;
    Outcome outcome;
  };
  std::vector<Run> runs;
  std::vector<size_t> runOfJob(jobs.size());
  QHash<QString, size_t> known;
  for (size_t k = 0; k < jobs.size(); ++k) {
    const TFormat &f = formats[jobs[k].index];
    Run run;
    run.output = QStringLiteral("%1/run%2%3").arg(folder).arg(runs.size()).arg(f.Format);
    run.args = arguments(f, jobs[k], run.output, run.want);
    const QString key = run.args.mid(0, run.args.size() - 1).join(' ');
    if (known.contains(key)) {
      runOfJob[k] = known[key];
      continue;
    }
    run.pixels = qint64(run.want.width) * run.want.height;
    known.insert(key, runs.size());
    runOfJob[k] = runs.size();
    runs.push_back(std::move(run));
  }
  // Largest frames first, so the long encodes do not end up last.
  std::vector<size_t> order(runs.size());
  for (size_t k = 0; k < order.size(); ++k)
    order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return runs[a].pixels > runs[b].pixels; });
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t n; (n = next++) < order.size();) {
      Run &run = runs[order[n]];
      QProcess p;
      p.start(ffmpeg, run.args);
      Outcome &o = run.outcome;
      if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        o.problem = "ffmpeg did not finish";
      } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        o.problem = QStringLiteral("ffmpeg failed: ") + lastLines(p.readAllStandardError(), 4);
      } else {
        o.problem = checkOutput(ffprobe, run.output, run.want);
      }
      o.ok = o.problem.isEmpty();
      if (!o.ok) o.problem += QStringLiteral("\n    ffmpeg %1").arg(run.args.join(' '));
    }
  };
  const int parallel = std::clamp(QThread::idealThreadCount(), 2, 8);
  std::vector<std::thread> threads;
  for (int t = 0; t < parallel; ++t)
    threads.emplace_back(worker);
  for (auto &t : threads)
    t.join();
  std::vector<Outcome> outcomes;
  for (size_t k = 0; k < jobs.size(); ++k)
    outcomes.push_back(runs[runOfJob[k]].outcome);
  return outcomes;
}

// Every profile with its own encoders, then each other encoder a profile offers with the profile's other
// defaults. All of them run together once, so identical conversions run once.
struct Conversions {
  std::vector<Job> jobs;
  size_t defaults = 0; // jobs[0 .. defaults) are the profiles' own encoders
  std::vector<Outcome> outcomes;
};

const Conversions &conversions() {
  static const Conversions c = [] {
    Conversions c;
    const auto &formats = shipped().formats;
    for (size_t i = 0; i < formats.size(); ++i)
      c.jobs.push_back({i, formats[i].VideoEncoder, formats[i].AudioEncoder});
    c.defaults = c.jobs.size();
    // Alternatives of equal container, encoders and rates are tried once, at the smallest frame that offers
    // them.
    std::map<QString, Job> alternatives;
    const auto pixels = [&](size_t i) {
      const TFormat &f = formats[i];
      return f.Width > 0 ? qint64(f.Width) * f.Height : qint64(kSourceWidth) * kSourceHeight;
    };
    for (size_t i = 0; i < formats.size(); ++i) {
      const TFormat &f = formats[i];
      const auto add = [&](const QString &video, const QString &audio) {
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                .arg(f.Format, video, audio)
                                .arg(f.Frame_Rate)
                                .arg(f.Sample_Rate)
                                .arg(f.Channels)
                                .arg(f.Audio_Bitrate);
        const auto it = alternatives.find(key);
        if (it == alternatives.end() || pixels(i) < pixels(it->second.index))
          alternatives[key] = {i, video, audio};
      };
      for (const QString &v : profileOffers(f.VideoEnclist))
        if (v != f.VideoEncoder) add(v, f.AudioEncoder);
      for (const QString &a : profileOffers(f.AudioEnclist))
        if (a != f.AudioEncoder) add(f.VideoEncoder, a);
    }
    for (const auto &[key, job] : alternatives)
      c.jobs.push_back(job);
    QTemporaryDir folder;
    if (folder.isValid()) c.outcomes = convertAll(formats, c.jobs, folder.path());
    return c;
  }();
  return c;
}

class ShippedCatalogueConversion : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(shipped().ok) << shipped().error.toStdString();
    ASSERT_FALSE(QStandardPaths::findExecutable("ffmpeg").isEmpty()) << "the ffmpeg program is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable("ffprobe").isEmpty())
        << "the ffprobe program is not installed";
    ASSERT_EQ(conversions().outcomes.size(), conversions().jobs.size())
        << "no temporary folder for the outputs";
  }
  void expectConverted(size_t from, size_t to) {
    const auto &formats = shipped().formats;
    const Conversions &c = conversions();
    for (size_t k = from; k < to; ++k) {
      const Job &job = c.jobs[k];
      EXPECT_TRUE(c.outcomes[k].ok) << label(job.index, formats[job.index]).toStdString() << " with "
                                    << (job.videoEncoder.isEmpty() ? ""
                                                                   : job.videoEncoder.toStdString() + "/")
                                    << job.audioEncoder.toStdString() << ": "
                                    << c.outcomes[k].problem.toStdString();
    }
  }
};

TEST_F(ShippedCatalogueConversion, EveryProfileConvertsAShortClip) {
  expectConverted(0, conversions().defaults);
}

TEST_F(ShippedCatalogueConversion, EveryOfferedEncoderWorksInItsContainer) {
  ASSERT_GT(conversions().jobs.size(), conversions().defaults);
  expectConverted(conversions().defaults, conversions().jobs.size());
}

} // namespace
