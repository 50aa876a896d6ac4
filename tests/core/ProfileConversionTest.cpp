// Every profile of the shipped catalogue converts a short generated clip through the option builder
// and our encoder; ffprobe proves each output.
#include "ConvertFixtures.h"
#include "core/ConversionRun.h"
#include "core/OptionBuilder.h"
#include "media/CodecLookup.h"
#include "media/FFEncoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr double kRate = 25;

QString lastValue(const QStringList &tokens, const QStringList &names) {
  QString v;
  for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
    if (names.contains(tokens[i])) v = tokens[i + 1];
  return v;
}

QString codecOf(const QString &encoder) {
  if (encoder.isEmpty() || encoder == u"copy") return {};
  if (const media::EncoderFacts enc = media::encoderFacts(encoder); enc.found) return enc.codecName;
  if (const QString codec = media::codecNamed(encoder); !codec.isEmpty())
    return codec; // a codec name standing for its encoder
  return QStringLiteral("?") + encoder;
}

double fraction(const QString &text) {
  const QStringList p = text.split('/');
  if (p.size() != 2) return text.toDouble();
  return p[1].toDouble() == 0 ? 0 : p[0].toDouble() / p[1].toDouble();
}

// The demuxer name ffprobe reports for an output extension.
QString demuxerFor(const QString &ext) {
  static const QHash<QString, QString> table{
      {".mp4", "mov"},       {".m4v", "mov"},      {".m4a", "mov"},   {".mov", "mov"},
      {".3gp", "mov"},       {".3g2", "mov"},      {".f4v", "mov"},   {".mkv", "matroska"},
      {".webm", "matroska"}, {".mka", "matroska"}, {".ts", "mpegts"}, {".m2ts", "mpegts"},
      {".mpg", "mpeg"},      {".wmv", "asf"},      {".wma", "asf"},   {".ogv", "ogg"},
      {".ogg", "ogg"},       {".opus", "ogg"},     {".mp2", "mp3"},   {".aiff", "aiff"},
  };
  return table.value(ext.toLower(), ext.mid(1).toLower());
}

// The source of a job: 160x120 for 0.5 s; profiles that write frames above 1920x1080 (encoded with
// one thread) get a 16:9 clip of 0.12 s.
struct Source {
  QString file;
  int width = 0, height = 0;
  double seconds = 0;
};

struct Job {
  Source source;
  QString profile;
  QString ext;
  OptionBuild build;
  int task = -1;
  bool finished = false;
  QString message;
};

// What the output's streams must show, from the option tokens the encoder was given.
QString check(const Job &job, const QJsonObject &facts) {
  QStringList problems;
  const QStringList &o = job.build.output.Options;
  const QJsonObject format = facts["format"].toObject();
  const QString demuxer = format["format_name"].toString();
  if (!demuxer.split(',').contains(demuxerFor(job.ext)))
    problems << "container " + demuxer + " for " + job.ext;
  const double duration = format["duration"].toString().toDouble();
  if (std::abs(duration - job.source.seconds) > 0.3) problems << QStringLiteral("duration %1").arg(duration);
  QJsonObject video, audio;
  for (const QJsonValue &v : facts["streams"].toArray()) {
    const QJsonObject s = v.toObject();
    if (s["codec_type"] == "video" && video.isEmpty()) video = s;
    if (s["codec_type"] == "audio" && audio.isEmpty()) audio = s;
  }
  const bool wantVideo = !o.contains("-vn");
  if (wantVideo != !video.isEmpty()) problems << QStringLiteral("video stream %1").arg(!video.isEmpty());
  if (!video.isEmpty()) {
    const QString codec = codecOf(lastValue(o, {"-c:v", "-vcodec", "-codec:v"}));
    if (!codec.isEmpty() && video["codec_name"].toString() != codec)
      problems << "video codec " + video["codec_name"].toString() + " not " + codec;
    if (!o.contains("-target")) {
      QString size = lastValue(o, {"-s"});
      if (size.isEmpty() && !o.contains("-vf"))
        size = QStringLiteral("%1x%2").arg(job.source.width).arg(job.source.height);
      const QString got = QStringLiteral("%1x%2").arg(video["width"].toInt()).arg(video["height"].toInt());
      if (!size.isEmpty() && got != size) problems << "size " + got + " not " + size;
      const QString r = lastValue(o, {"-r"});
      const double want = r.isEmpty() ? kRate : fraction(r);
      const double rate = fraction(video["avg_frame_rate"].toString());
      const double base = fraction(video["r_frame_rate"].toString());
      if (std::abs(rate - want) > 0.05 * want && std::abs(base - want) > 0.05 * want)
        problems << QStringLiteral("rate %1 not %2").arg(rate).arg(want);
    }
  }
  if (audio.isEmpty()) {
    problems << "no audio stream";
  } else {
    const QString codec = codecOf(lastValue(o, {"-c:a", "-acodec", "-codec:a"}));
    if (!codec.isEmpty() && audio["codec_name"].toString() != codec)
      problems << "audio codec " + audio["codec_name"].toString() + " not " + codec;
    const QString ac = lastValue(o, {"-ac"});
    const int want = ac.isEmpty() ? 2 : ac.toInt();
    if (audio["channels"].toInt() != want)
      problems << QStringLiteral("channels %1 not %2").arg(audio["channels"].toInt()).arg(want);
    const QString ar = lastValue(o, {"-ar"});
    if (!ar.isEmpty() && audio["sample_rate"].toString() != ar)
      problems << "sample rate " + audio["sample_rate"].toString() + " not " + ar;
  }
  return problems.join("; ");
}

} // namespace

TEST(ProfileConversion, EveryShippedProfileConvertsAndProbes) {
  const std::vector<TFormat> &profiles = convtest::catalogue();
  ASSERT_FALSE(profiles.empty());
  QTemporaryDir dir;
  const Source small{convtest::makeClip(dir.path(), "clip", 0.5, true), 160, 120, 0.5};
  const Source wide{convtest::makeClip(dir.path(), "wide", 0.12, true, 160, 90), 160, 90, 0.12};
  ASSERT_FALSE(small.file.isEmpty());
  ASSERT_FALSE(wide.file.isEmpty());
  // The long jobs first, so that they do not finish last.
  std::vector<TFormat> ordered;
  for (const TFormat &p : profiles)
    if (p.Width > 1920 || p.Height > 1080) ordered.push_back(p);
  for (const TFormat &p : profiles)
    if (!(p.Width > 1920 || p.Height > 1080)) ordered.push_back(p);

  OptionSettings settings;
  settings.outputFolder = dir.path() + "/out/";
  settings.dataFolder = dir.path() + "/data/";
  QDir().mkpath(settings.outputFolder);
  media::FFEncoder encoder;
  std::vector<Job> jobs;
  QSet<QString> reserved;
  for (const TFormat &p : ordered) {
    const Source &source = p.Width > 1920 || p.Height > 1080 ? wide : small;
    const PDVDItem t = convtest::taskFor(source.file, p);
    ASSERT_TRUE(t) << qPrintable(p.Name);
    t->OUTPUT = QStringLiteral("p%1").arg(p.ID);
    Job job;
    job.source = source;
    job.profile = p.Name;
    job.ext = p.Format;
    job.build = OptionTask(*t, settings, reserved);
    ASSERT_TRUE(job.build.built) << qPrintable(p.Name);
    reserved.insert(job.build.output.FileName);
    job.task = encoder.AddTask(job.build.input.FileName, JoinOptionTokens(job.build.input.Options));
    ASSERT_GE(job.task, 0) << qPrintable(p.Name + ": " + encoder.LastErrMsg());
    ASSERT_GE(
        encoder.SetOutput(job.task, job.build.output.FileName, JoinOptionTokens(job.build.output.Options)), 0)
        << qPrintable(p.Name + ": " + encoder.LastErrMsg());
    jobs.push_back(job);
  }
  ASSERT_EQ(reserved.size(), qsizetype(jobs.size())); // every output has its own name

  bool ended = false;
  QObject::connect(&encoder, &media::FFEncoder::terminated,
                   [&](int task, bool finished, bool, const QString &msg) {
                     if (task < 0) {
                       ended = true;
                     } else {
                       jobs[task].finished = finished;
                       jobs[task].message = msg;
                     }
                   });
  ASSERT_TRUE(encoder.Start(std::max(2, LogicalCpuCount())));
  QElapsedTimer timer;
  timer.start();
  while (!ended && timer.elapsed() < 600000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(ended) << "the run did not end";

  // Probe the outputs in parallel.
  std::vector<std::unique_ptr<QProcess>> probes;
  for (const Job &job : jobs) {
    auto p = std::make_unique<QProcess>();
    if (job.finished)
      p->start("ffprobe",
               {"-v", "error", "-of", "json", "-show_streams", "-show_format", job.build.output.FileName});
    probes.push_back(std::move(p));
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Job &job = jobs[i];
    EXPECT_TRUE(job.finished) << qPrintable(job.profile + ": " + job.message);
    if (!job.finished) continue;
    probes[i]->waitForFinished(60000);
    const QJsonObject facts = QJsonDocument::fromJson(probes[i]->readAllStandardOutput()).object();
    const QString problems = check(job, facts);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(job.profile + " (" + job.ext + "): " + problems + "\n  " +
                                                  job.build.output.Options.join(' '));
  }
}
