// Runs conversion jobs through the media layer and prints the wall time.
//   vtbench [-i "input options"] [-j parallel] [-n copies] [-v loglevel] input output "output options"
// With -n > 1 the job runs n times at once (outputs get _1, _2, ... before the extension).
#include "media/FFEncoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

// Queues all copies on one encoder before starting it, then stays in the event loop until the
// encoder's terminated signal carries a negative task. The exit code is 2 for wrong usage, 1 when
// a task cannot be queued, started or finished, and 0 otherwise.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  QString inputOptions;
  int parallel = 1, copies = 1;
  // Flags are taken in pairs with their values, and only while more than three arguments are left,
  // so an options text that itself begins with a dash stays in place as the third one. "-n 4 in
  // out opts" leaves three.
  while (args.size() > 3 && args[0].startsWith(u'-')) {
    const QString flag = args.takeFirst();
    const QString value = args.takeFirst();
    if (flag == QLatin1String("-i"))
      inputOptions = value;
    else if (flag == QLatin1String("-j"))
      parallel = value.toInt();
    else if (flag == QLatin1String("-n"))
      copies = value.toInt();
    else if (flag == QLatin1String("-v"))
      av_log_set_level(value.toInt());
  }
  if (args.size() != 3) {
    std::fprintf(
        stderr, "usage: vtbench [-i \"input options\"] [-j parallel] [-n copies] input output \"options\"\n");
    return 2;
  }
  const QString input = args[0], output = args[1], options = args[2];
  media::FFEncoder encoder;
  for (int i = 0; i < std::max(1, copies); ++i) {
    QString out = output;
    if (copies > 1) {
      const QFileInfo fi(output);
      // Two copies of clip.final.mp4 become clip.final_1.mp4 and clip.final_2.mp4, so copies
      // running at once do not write to the same file.
      out = fi.path() + QStringLiteral("/") + fi.completeBaseName() + QStringLiteral("_%1.").arg(i + 1) +
            fi.suffix();
    }
    const int task = encoder.AddTask(input, inputOptions);
    if (task < 0 || encoder.SetOutput(task, out, options, 0, false, true) < 0) {
      std::fprintf(stderr, "%s\n", qPrintable(encoder.LastErrMsg()));
      return 1;
    }
  }
  int failures = 0;
  QObject::connect(&encoder, &media::FFEncoder::terminated, &app,
                   [&](int task, bool finished, bool, const QString &message) {
                     // A negative task stands for the end of the whole run; by then failures holds
                     // the number of tasks that did not finish.
                     if (task < 0) {
                       app.exit(failures ? 1 : 0);
                       return;
                     }
                     if (!finished) {
                       ++failures;
                       std::fprintf(stderr, "task %d: %s\n", task, qPrintable(message));
                     }
                   });
  QElapsedTimer timer;
  timer.start();
  if (!encoder.Start(std::max(1, parallel))) {
    std::fprintf(stderr, "%s\n", qPrintable(encoder.LastErrMsg()));
    return 1;
  }
  const int rc = app.exec();
  std::printf("%.3f\n", double(timer.nsecsElapsed()) / 1e9);
  return rc;
}
