// The shipped format.dat: it reads, fills every page, offers its own defaults, its offers survive the option
// builder, and every profile converts with what the builder writes.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "core/FormatCatalog.h"
#include "core/OptionBuilder.h"
#include "core/ProfileOffers.h"
#include "core/SourceProbe.h"
#include "core/TextHelpers.h"
#include "media/CodecLookup.h"
#include "media/FFEncoder.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace convtest;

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

// A short 16:9 clip with sound, probed once: every build below starts from a copy of its task.
struct ProbedClip {
  QTemporaryDir folder;
  Clip clip;
  ProbeOutcome probed;
};

std::unique_ptr<ProbedClip> probedClip(int width, int height) {
  auto c = std::make_unique<ProbedClip>();
  c->clip = {makeClip(c->folder.path(), "source", 0.12, true, width, height), width, height, 0.12};
  if (!c->clip.file.isEmpty()) c->probed = ProbeSourceFile(c->clip.file);
  QDir().mkpath(c->folder.path() + "/out");
  return c;
}

const ProbedClip &clip() {
  static const std::unique_ptr<ProbedClip> c = probedClip(320, 180);
  return *c;
}

// The build the start of a conversion makes for a task of `profile` added from `source` (the clip
// unless given), written as "clip" into its folder; `reserved` holds the names other builds took.
OptionBuild buildFor(const TFormat &profile, const QSet<QString> *reserved = nullptr,
                     const ProbedClip &source = clip()) {
  const PDVDItem t = taskFrom(source.probed.source, profile);
  t->OUTPUT = QStringLiteral("clip");
  OptionSettings s;
  s.outputFolder = source.folder.path() + "/out/";
  s.dataFolder = source.folder.path() + "/data/";
  // The settings dialog lists the profile's audio encoders and says whether it shows the first.
  s.audioEncoderFirstItem = profileOffers(profile.AudioEnclist).indexOf(profile.AudioEncoder) == 0;
  return OptionTask(*t, s, reserved ? *reserved : QSet<QString>{});
}

// ---------------------------------------------------------------------------------------------------------------

TEST(ShippedCatalogue, ReadsAndFillsPagesTwoToSeventeen) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  std::map<int, int> perPage;
  QSet<int> ids;
  int lastPage = 0;
  // The profiles of the first shipped catalogue (IDs 1..113, in page order) keep their indexes, which
  // settings files store; profiles added since stand behind them.
  constexpr size_t firstCatalogue = 113;
  ASSERT_GT(r.formats.size(), firstCatalogue);
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    if (i < firstCatalogue) {
      EXPECT_EQ(f.ID, int(i) + 1) << label(i, f).toStdString() << " moved";
      EXPECT_GE(f.categoryid, lastPage) << label(i, f).toStdString() << " is out of page order";
      lastPage = f.categoryid;
    } else {
      EXPECT_GT(f.ID, int(firstCatalogue)) << label(i, f).toStdString();
    }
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

// The iPhone ringtone stands on the Apple page, the audiobook on the Audio page: AAC, no video.
TEST(ShippedCatalogue, RingtoneAndAudiobookProfiles) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const struct {
    const char *ext;
    int page;
  } rows[] = {{".m4r", 6}, {".m4b", 5}};
  for (const auto &row : rows) {
    const auto f = std::find_if(r.formats.begin(), r.formats.end(),
                                [&](const TFormat &p) { return p.Format == QLatin1String(row.ext); });
    ASSERT_NE(f, r.formats.end()) << row.ext;
    EXPECT_EQ(f->categoryid, row.page) << row.ext;
    EXPECT_EQ(f->AudioEncoder, "aac") << row.ext;
    EXPECT_TRUE(audioOnly(*f)) << row.ext;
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

// The option builder's container rules replace some choices; every offer of a profile survives them, so a
// profile converts with exactly what it shows. Each offer is built with the profile's other defaults.
TEST(ShippedCatalogue, ContainerRulesKeepEveryOffer) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_TRUE(clip().probed.ok) << "the test clip was not made";
  const QString sourceAudio = clip().probed.source.task->s_AudioEncoder.section('(', 0, 0).trimmed();
  const QString sourceVideo = clip().probed.source.task->s_VideoEncoder.section('(', 0, 0).trimmed();
  // The codec the output is written with: the encoder asked for, or the source's stream where none is.
  const auto writtenCodec = [](const OptionBuild &b, const QStringList &names, const QString &source) {
    const QString encoder = lastOptionValue(b.output.Options, names);
    return encoder.isEmpty() || encoder == "copy" ? source : codecOfEncoder(encoder);
  };
  // A numeric list of the dialog: the option it becomes and the value it asks for.
  struct NumberList {
    const char *what;
    QString TFormat::*list;
    const char *option;
    double (*offered)(const QString &item); // the item's value in the option's unit
    void (*choose)(TFormat &f, double value);
    double tolerance;
    bool video;
  };
  const NumberList numberLists[] = {
      {"frame rate", &TFormat::FrameRate, "-r",
       [](const QString &s) { return s.section(' ', 0, 0).toDouble(); },
       [](TFormat &f, double v) { f.Frame_Rate = v; }, 0.001, true},
      {"sample rate", &TFormat::SampleRate, "-ar",
       [](const QString &s) { return s.section(' ', 0, 0).toDouble(); },
       [](TFormat &f, double v) { f.Sample_Rate = qint64(v); }, 0, false},
      {"channels", &TFormat::Channel, "-ac",
       [](const QString &s) {
         for (int n = 1; n <= 8; ++n)
           if (channelsText(n) == s) return double(n);
         return 0.0;
       },
       [](TFormat &f, double v) { f.Channels = int(v); }, 0, false},
      // The builder writes whole kbit/s, and a container rule its own fraction.
      {"audio bitrate", &TFormat::AudioBitrate, "-b:a",
       [](const QString &s) { return s.section(' ', 0, 0).toDouble(); },
       [](TFormat &f, double v) { f.Audio_Bitrate = qint64(std::nearbyint(v * 1000)); }, 1, false},
  };
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    const std::string who = label(i, f).toStdString();
    const OptionBuild own = buildFor(f);
    ASSERT_TRUE(own.built) << who;
    // A ringtone or an audiobook is written under an .m4a name and moved to its own after the run.
    const bool viaM4a = f.Format == ".m4r" || f.Format == ".m4b";
    EXPECT_TRUE(own.output.FileName.endsWith("/clip" + f.Format + (viaM4a ? ".m4a" : "")))
        << who << ": the builder writes " << own.output.FileName.toStdString();
    EXPECT_FALSE(own.output.Options.contains("-target")) << who << ": a disc target";
    for (const NumberList &list : numberLists) {
      if (list.video && audioOnly(f)) continue;
      for (const QString &item : shownOffers(f.*list.list)) {
        if (item == kSmart) continue;
        TFormat chosen = f;
        list.choose(chosen, list.offered(item));
        const OptionBuild b = buildFor(chosen);
        QString asked = lastOptionValue(b.output.Options, {list.option});
        if (asked.endsWith('k')) asked.chop(1);
        EXPECT_LE(std::abs(asked.toDouble() - list.offered(item)), list.tolerance)
            << who << ": " << list.what << " \"" << item.toStdString() << "\" is written as " << list.option
            << " " << asked.toStdString();
      }
    }
    const QStringList audioOffers = profileOffers(f.AudioEnclist);
    for (qsizetype k = 0; k < audioOffers.size(); ++k) {
      TFormat chosen = f;
      chosen.AudioEncoder = audioOffers[k];
      const OptionBuild b = buildFor(chosen);
      EXPECT_EQ(writtenCodec(b, {"-c:a"}, sourceAudio), codecOfEncoder(audioOffers[k]))
          << who << ": " << audioOffers[k].toStdString() << " is replaced (item " << k << ", "
          << b.output.Options.join(' ').toStdString() << ")";
    }
    if (audioOnly(f)) continue;
    for (const QString &encoder : profileOffers(f.VideoEnclist)) {
      TFormat chosen = f;
      chosen.VideoEncoder = encoder;
      const OptionBuild b = buildFor(chosen);
      EXPECT_EQ(writtenCodec(b, {"-c:v"}, sourceVideo), codecOfEncoder(encoder))
          << who << ": " << encoder.toStdString() << " is replaced ("
          << b.output.Options.join(' ').toStdString() << ")";
    }
  }
}

TEST(ShippedCatalogue, ContainersAndEncodersExistInLinkedFfmpeg) {
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    const std::string who = label(i, f).toStdString();
    // The name the builder writes: a ringtone or audiobook goes through an .m4a name first.
    const QString probeName = QFileInfo(buildFor(f).output.FileName).fileName();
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

TEST(ShippedCatalogue, NoProfileNeedsMoreThanTwoGigabytesForA4KSource) {
  // What the encoder estimates for the task a run hands it: within 2 GiB, a 4K source is never refused
  // for memory on a machine that has that much.
  const auto &r = shipped();
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  const std::unique_ptr<ProbedClip> uhd = probedClip(3840, 2160);
  ASSERT_TRUE(uhd->probed.ok);
  int64_t largest = 0;
  for (size_t i = 0; i < r.formats.size(); ++i) {
    const TFormat &f = r.formats[i];
    QStringList video = profileOffers(f.VideoEnclist);
    if (!f.VideoEncoder.isEmpty()) video.prepend(f.VideoEncoder);
    video.removeDuplicates();
    if (audioOnly(f)) video = QStringList{f.VideoEncoder};
    for (const QString &encoder : video) {
      TFormat chosen = f;
      chosen.VideoEncoder = encoder;
      const std::string who = label(i, f).toStdString() + " with " + encoder.toStdString();
      const OptionBuild b = buildFor(chosen, nullptr, *uhd);
      ASSERT_TRUE(b.built) << who;
      media::FFEncoder enc;
      ASSERT_EQ(enc.AddTask(b.input.FileName, b.input.Options), 0)
          << who << ": " << enc.LastErrMsg().toStdString();
      ASSERT_EQ(enc.SetOutput(0, b.output.FileName, b.output.Options), 0)
          << who << ": " << enc.LastErrMsg().toStdString();
      EXPECT_LE(enc.memoryEstimate(0), int64_t(2048) << 20) << who;
      largest = std::max(largest, enc.memoryEstimate(0));
    }
  }
  RecordProperty("largest_4k_estimate_mib", int(largest >> 20));
}

// ---------------------------------------------------------------------------------------------------------------
// Conversions with Debian's ffmpeg program, given the options the builder writes, proven by ffprobe.

struct Job {
  size_t index = 0; // profile index
  QString videoEncoder, audioEncoder;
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

QString lastLines(const QString &text, int count) {
  QStringList lines = text.split('\n', Qt::SkipEmptyParts);
  if (lines.size() > count) lines = lines.mid(lines.size() - count);
  return lines.join(" | ");
}

// What the probed output shows against the job: the encoders it chose and what the builder asked for.
QString checkOutput(const TFormat &f, const Job &job, const OptionBuild &b, const QJsonObject &probed) {
  QStringList problems;
  const QString asked = outputMismatches(b.output.Options, f.Format, clip().clip, probed);
  if (!asked.isEmpty()) problems << asked;
  struct Chosen {
    const char *type;
    const QString &encoder;
  };
  for (const Chosen &c : {Chosen{"video", job.videoEncoder}, Chosen{"audio", job.audioEncoder}}) {
    const QString got = firstStream(probed, c.type)["codec_name"].toString();
    if (!c.encoder.isEmpty() && !got.isEmpty() && got != codecOfEncoder(c.encoder))
      problems << QStringLiteral("%1 codec %2 for %3").arg(c.type, got, c.encoder);
  }
  return problems.join("; ");
}

// Runs the jobs a few at a time (the encoders thread themselves) and returns one outcome per job. Jobs whose
// conversions are identical share one run.
std::vector<Outcome> convertAll(const std::vector<TFormat> &formats, const std::vector<Job> &jobs) {
  struct Run {
    size_t job = 0; // the first job of the run
    OptionBuild build;
    QStringList args;
    qint64 pixels = 0;
    Outcome outcome;
  };
  std::vector<Run> runs;
  std::vector<size_t> runOfJob(jobs.size());
  QHash<QString, size_t> known;
  QSet<QString> reserved;
  for (size_t k = 0; k < jobs.size(); ++k) {
    const TFormat &f = formats[jobs[k].index];
    TFormat chosen = f;
    chosen.VideoEncoder = jobs[k].videoEncoder;
    chosen.AudioEncoder = jobs[k].audioEncoder;
    Run run;
    run.job = k;
    run.build = buildFor(chosen, &reserved);
    const InputRecord &in = run.build.input;
    const OutputRecord &out = run.build.output;
    run.args = in.Options + QStringList{"-i", in.FileName} + out.Options +
               encoderSpeed(lastOptionValue(out.Options, {"-c:v"}));
    const QString key = f.Format + ' ' + run.args.join(' ');
    if (known.contains(key)) {
      runOfJob[k] = known[key];
      continue;
    }
    reserved.insert(out.FileName);
    run.args << out.FileName;
    const QString size = lastOptionValue(out.Options, {"-s"});
    run.pixels = qint64(size.section('x', 0, 0).toInt()) * size.section('x', 1, 1).toInt();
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
      Outcome &o = run.outcome;
      QString said;
      if (!testsupport::ffmpeg(run.args, &said)) {
        o.problem = QStringLiteral("ffmpeg failed: ") + lastLines(said, 4);
      } else {
        const Job &job = jobs[run.job];
        o.problem = checkOutput(formats[job.index], job, run.build,
                                testsupport::probeMedia(run.build.output.FileName));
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
      return f.Width > 0 ? qint64(f.Width) * f.Height : qint64(clip().clip.width) * clip().clip.height;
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
    if (clip().probed.ok) c.outcomes = convertAll(formats, c.jobs);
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
    ASSERT_TRUE(clip().probed.ok) << "the test clip was not made";
    ASSERT_EQ(conversions().outcomes.size(), conversions().jobs.size());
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
