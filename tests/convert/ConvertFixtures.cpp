/*
 * Supplies conversion tests with profiles, generated clips and ready tasks. Profiles come from the
 * catalogue file in the program folder, clips from running ffmpeg, and tasks from probing a clip
 * and applying a profile to it. Failures come back as empty values, so callers should assert on
 * the result before using it.
 */
#include "ConvertFixtures.h"

#include "app/FormatCatalog.h"
#include "app/NewTaskDefaults.h"
#include "app/SourceProbe.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QProcess>

namespace convtest {

const std::vector<TFormat> &catalogue() {
  // Read once per process; a failed read is remembered as an empty list and not tried again.
  static const std::vector<TFormat> formats = [] {
    const FormatCatalog::Result r = FormatCatalog::readFile(ProgramFolder::path() + "format.dat");
    return r.ok ? r.formats : std::vector<TFormat>{};
  }();
  return formats;
}

TFormat profileByExtension(const QString &extension) {
  for (const TFormat &f : catalogue())
    if (f.Format.compare(extension, Qt::CaseInsensitive) == 0) return f;
  return {};
}

QString makeClip(const QString &folder, const QString &name, double seconds, bool audio, int width,
                 int height) {
  QDir().mkpath(folder);
  const QString file = folder + '/' + name + ".mkv";
  const QString t = QString::number(seconds);
  // The -y option overwrites an older clip of the same name, since ffmpeg has no one to ask.
  QStringList args{"-v",
                   "error",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc2=size=" + QString::number(width) + 'x' + QString::number(height) +
                       ":rate=25:duration=" + t};
  if (audio)
    args << "-f"
         << "lavfi"
         << "-i"
         << "sine=frequency=440:sample_rate=44100:duration=" + t;
  args << "-c:v"
       << "mpeg4"
       << "-q:v"
       << "5";
  if (audio)
    args << "-ac"
         << "2"
         << "-c:a"
         << "aac";
  args << file;
  QProcess p;
  p.start("ffmpeg", args);
  // After 60 s the wait gives up, and leaving the function destroys the process object, which
  // kills ffmpeg.
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
  return file;
}

PDVDItem taskFor(const QString &file, const TFormat &profile) {
  ProbeOutcome probed = ProbeSourceFile(file);
  if (!probed.ok) return {};
  NewTaskInputs in;
  in.profile = profile;
  FinishProbedTask(probed.source, in);
  // A run takes only checked tasks.
  probed.source.task->check = true;
  return probed.source.task;
}

} // namespace convtest
