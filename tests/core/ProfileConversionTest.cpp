// Every profile of the shipped catalogue converts a short generated clip through the option builder
// and our encoder; ffprobe proves each output.
#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "TestSupport.h"
#include "core/ConversionRun.h"
#include "core/OptionBuilder.h"
#include "media/FFEncoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A job's source is a 160x120 clip of 0.5 s; profiles that write frames above 1920x1080 (encoded with
// one thread) get a 16:9 clip of 0.12 s.
struct Job {
  convtest::Clip source;
  QString profile;
  QString ext;
  // Kept past setup because the final check compares the probed file with these output options.
  OptionBuild build;
  // The number AddTask returned, -1 until the job is queued.
  int task = -1;
  bool finished = false;
  QString message;
};

} // namespace

// Queues one encoder task per profile, runs them all in one go, then probes the finished files
// together. A setup failure aborts the test, while a failed conversion or a mismatch is only
// recorded, so the remaining profiles are still reported.
TEST(ProfileConversion, EveryShippedProfileConvertsAndProbes) {
  const std::vector<TFormat> &profiles = convtest::catalogue();
  ASSERT_FALSE(profiles.empty());
  QTemporaryDir dir;
  // The size and length repeat what makeClip produces, because outputMismatches later takes them
  // as the source's facts; change both together.
  const convtest::Clip small{convtest::makeClip(dir.path(), "clip", 0.5, true), 160, 120, 0.5};
  const convtest::Clip wide{convtest::makeClip(dir.path(), "wide", 0.12, true, 160, 90), 160, 90, 0.12};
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
    // The same size test as in the ordering above: a 3840x2160 profile takes the wide clip, a
    // 1920x1080 one the small clip.
    const convtest::Clip &source = p.Width > 1920 || p.Height > 1080 ? wide : small;
    const PDVDItem t = convtest::taskFor(source.file, p);
    ASSERT_TRUE(t) << qPrintable(p.Name);
    t->OUTPUT = QStringLiteral("p%1").arg(p.ID);
    Job job;
    job.source = source;
    job.profile = p.Name;
    job.ext = p.Format;
    job.build = OptionTask(*t, settings, reserved);
    ASSERT_TRUE(job.build.built) << qPrintable(p.Name);
    // Must follow each build, so that the next OptionTask call sees the names already taken.
    reserved.insert(job.build.output.FileName);
    job.task = encoder.AddTask(job.build.input.FileName, job.build.input.Options);
    ASSERT_GE(job.task, 0) << qPrintable(p.Name + ": " + encoder.LastErrMsg());
    ASSERT_GE(encoder.SetOutput(job.task, job.build.output.FileName, job.build.output.Options), 0)
        << qPrintable(p.Name + ": " + encoder.LastErrMsg());
    jobs.push_back(job);
  }
  ASSERT_EQ(reserved.size(), qsizetype(jobs.size())); // every output has its own name

  bool ended = false;
  QObject::connect(&encoder, &media::FFEncoder::terminated,
                   [&](int task, bool finished, bool, const QString &msg) {
                     // A negative task number marks the end of the whole run; others index jobs
                     // directly. That works only while the encoder numbers tasks from 0 in the
                     // order added, so each AddTask needs its own push_back.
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
  // Events are pumped while waiting, and the scaled time limit turns a hung run into a failure.
  while (!ended && timer.elapsed() < testsupport::scaledMs(600000))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(ended) << "the run did not end";

  QStringList outputs;
  for (const Job &job : jobs)
    if (job.finished) outputs << job.build.output.FileName;
  const std::vector<QJsonObject> reports = testsupport::probeMedia(outputs);
  size_t report = 0;
  for (const Job &job : jobs) {
    EXPECT_TRUE(job.finished) << qPrintable(job.profile + ": " + job.message);
    // Skipping before report++ keeps the two lists in step, since only finished jobs were probed.
    // If job 1 of 0, 1, 2 failed, job 2 reads reports[1].
    if (!job.finished) continue;
    const QString problems =
        convtest::outputMismatches(job.build.output.Options, job.ext, job.source, reports[report++]);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(job.profile + " (" + job.ext + "): " + problems + "\n  " +
                                                  job.build.output.Options.join(' '));
  }
}
