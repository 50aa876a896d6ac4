// Running the encoder to its end in a test, and reading ffprobe's facts of a file.
#include "EncoderSupport.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

#include <cmath>

namespace enctest {

TerminationRecorder::TerminationRecorder(media::FFEncoder &encoder) {
  QObject::connect(&encoder, &media::FFEncoder::terminated, &m_context,
                   [this](int task, bool finished, bool exception, const QString &message) {
                     ends.push_back({task, finished, exception, message});
                   });
}

RunLog runToEnd(media::FFEncoder &encoder, int maxParallel, int timeoutMs) {
  RunLog log;
  bool done = false;
  QObject context;
  QObject::connect(&encoder, &media::FFEncoder::terminated, &context,
                   [&](int task, bool finished, bool exception, const QString &message) {
                     log.terminations.push_back({task, finished, exception, message});
                     if (task < 0) done = true;
                   });
  QObject::connect(&encoder, &media::FFEncoder::progress, &context,
                   [&](int, qint64 current, qint64 total, double) {
                     ++log.progressEvents;
                     log.lastCurrent = current;
                     log.lastTotal = total;
                   });
  QObject::connect(&encoder, &media::FFEncoder::previewBitmap, &context,
                   [&](int, const QImage &picture) { log.previews += !picture.isNull(); });
  if (!encoder.Start(maxParallel)) return log;
  QElapsedTimer timer;
  timer.start();
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (timer.elapsed() > testsupport::scaledMs(timeoutMs)) {
      encoder.Stop();
      log.timedOut = true;
      QCoreApplication::processEvents();
      break;
    }
    QThread::msleep(2);
  }
  return log;
}

QJsonObject probe(const QString &file) {
  return QJsonDocument::fromJson(fixtures::ffprobeJson(file)).object();
}
QJsonArray probeStreams(const QString &file) { return probe(file).value("streams").toArray(); }

namespace {
double rate(const QString &text) {
  const QStringList p = text.split(u'/');
  if (p.size() != 2 || p[1].toDouble() == 0) return 0;
  return p[0].toDouble() / p[1].toDouble();
}

double streamDuration(const QJsonObject &s, const QJsonObject &format) {
  bool ok = false;
  const double d = s.value("duration").toString().toDouble(&ok);
  if (ok) return d;
  const QJsonObject tags = s.value("tags").toObject();
  const QString t = tags.value("DURATION").toString();
  if (!t.isEmpty()) {
    const QStringList hms = t.split(u':');
    if (hms.size() == 3) return hms[0].toDouble() * 3600 + hms[1].toDouble() * 60 + hms[2].toDouble();
  }
  return format.value("duration").toString().toDouble();
}
} // namespace

QString compareFacts(const QString &ours, const QString &reference) {
  const QJsonObject a = probe(ours), b = probe(reference);
  const QJsonArray sa = a.value("streams").toArray(), sb = b.value("streams").toArray();
  if (sa.isEmpty()) return QStringLiteral("our file has no streams");
  if (sa.size() != sb.size()) return QStringLiteral("stream count %1 vs %2").arg(sa.size()).arg(sb.size());
  QStringList diffs;
  const QJsonObject fa = a.value("format").toObject(), fb = b.value("format").toObject();
  for (int i = 0; i < sa.size(); ++i) {
    const QJsonObject x = sa[i].toObject(), y = sb[i].toObject();
    auto same = [&](const char *key) {
      if (x.value(key) != y.value(key))
        diffs << QStringLiteral("#%1 %2: %3 vs %4")
                     .arg(i)
                     .arg(key)
                     .arg(x.value(key).toVariant().toString(), y.value(key).toVariant().toString());
    };
    same("codec_type");
    same("codec_name");
    const QString type = x.value("codec_type").toString();
    double frame = 0.05;
    if (type == "video") {
      same("width");
      same("height");
      const double ra = rate(x.value("avg_frame_rate").toString()),
                   rb = rate(y.value("avg_frame_rate").toString());
      if (std::fabs(ra - rb) > 0.02 * std::max(ra, rb))
        diffs << QStringLiteral("#%1 frame rate %2 vs %3").arg(i).arg(ra).arg(rb);
      if (rb > 0) frame = 1.0 / rb;
      const int na = x.value("nb_read_frames").toString().toInt(),
                nb = y.value("nb_read_frames").toString().toInt();
      if (std::abs(na - nb) > 1) diffs << QStringLiteral("#%1 frames %2 vs %3").arg(i).arg(na).arg(nb);
    } else if (type == "audio") {
      same("sample_rate");
      same("channels");
      const double sr = x.value("sample_rate").toString().toDouble();
      if (sr > 0) frame = std::max(frame, 2048.0 / sr);
    }
    const double da = streamDuration(x, fa), db = streamDuration(y, fb);
    if (std::fabs(da - db) > frame + 1e-3)
      diffs << QStringLiteral("#%1 duration %2 vs %3").arg(i).arg(da).arg(db);
  }
  return diffs.join(QStringLiteral("; "));
}

} // namespace enctest

extern "C" {
#include <libavutil/log.h>
}
namespace {
// Keep the encoders' statistics out of the test output.
const int quietLibraries = (av_log_set_level(AV_LOG_ERROR), 0);
} // namespace
