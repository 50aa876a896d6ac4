/*
 * Tests a hardware encoder by running one tiny encode and judging both its end event and its log.
 * checkGPU adds a task, starts it and waits in a local event loop, so its caller is blocked while
 * events are still delivered. The adapter class forwards the real encoder's and logger's signals
 * to the ones the probe listens to. ProbeRunning decides which events count, and once a start has
 * been tried, finish works to empty the task list.
 */
#include "core/HardwareProbe.h"

#include "media/FFEncoder.h"
#include "media/FFLogger.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

FFEncoderProbe::FFEncoderProbe(media::FFEncoder &encoder, media::FFLogger &logger, QObject *parent)
    : ProbeEncoder(parent), m_encoder(encoder), m_logger(logger) {
  // Encoder and logger are held by reference and must outlive this adapter.
  connect(&m_encoder, &media::FFEncoder::terminated, this, &ProbeEncoder::terminated);
  connect(&m_logger, &media::FFLogger::log, this, [this](int, const QString &line) { emit logLine(line); });
}

int FFEncoderProbe::AddTask(const QString &fileName, const QString &inputOptions) {
  return m_encoder.AddTask(fileName, inputOptions);
}
int FFEncoderProbe::SetOutput(int task, const QString &fileName, const QString &options) {
  // The probe's file is scratch: a previous probe's output is replaced.
  return m_encoder.SetOutput(task, fileName, options, 0, false, true);
}
bool FFEncoderProbe::RemoveTask(int task) { return m_encoder.RemoveTask(task); }
void FFEncoderProbe::ClearTasks() { m_encoder.ClearTasks(); }
int FFEncoderProbe::TasksCount() const { return m_encoder.TasksCount(); }
bool FFEncoderProbe::Start(int maxParallel) { return m_encoder.Start(maxParallel); }
void FFEncoderProbe::Stop() { m_encoder.Stop(); }
QString FFEncoderProbe::LastErrMsg() const { return m_encoder.LastErrMsg(); }
void FFEncoderProbe::setErrorsOnly(bool on) {
  m_logger.setLogLevel(on ? media::FFLogger::Error : media::FFLogger::Info);
}

HardwareProbe::HardwareProbe(ProbeEncoder &encoder) : m_encoder(encoder) {}

QString HardwareProbe::outputOptions(const QString &code) {
  if (code == QLatin1String("h264_qsv"))
    return QStringLiteral("-c:v h264_qsv -b:v 500k -t 0.1 -look_ahead 0 ");
  return QStringLiteral("-c:v %1 -b:v 500k -t 0.1").arg(code);
}

void HardwareProbe::openError() {
  Memo1 << QString() << QStringLiteral("***File open error: ") + m_encoder.LastErrMsg() << QString();
}

bool HardwareProbe::checkGPU(const QString &code, const QString &outputFile) {
  Memo1.clear();
  // Log lines of earlier work are delivered now, while no probe listens.
  QCoreApplication::sendPostedEvents();

  const int task = m_encoder.AddTask(inputName(), inputOptions());
  if (task < 0) {
    openError();
    return false;
  }
  if (m_encoder.SetOutput(task, outputFile, outputOptions(code)) < 0) {
    m_encoder.RemoveTask(task);
    openError();
    return false;
  }

  bool taskSucceeded = false;
  QEventLoop loop;
  // Declared after the loop and the result, it is destroyed before them, so no slot can reach a
  // dead local.
  QObject guard; // owns the connections of this probe
  QObject::connect(&m_encoder, &ProbeEncoder::logLine, &guard, [this](const QString &line) {
    if (ProbeRunning) Memo1 << line;
  });
  QObject::connect(&m_encoder, &ProbeEncoder::terminated, &guard,
                   [&, this](int index, bool finished, bool exception, const QString &message) {
                     if (!ProbeRunning) return;
                     // An index of 0 or more settles the result; only the closing -1 ends the
                     // wait.
                     if (index >= 0) {
                       ProbeTaskPending = false;
                       taskSucceeded = finished && !exception;
                       if (!message.isEmpty() && !finished) Memo1 << message;
                     } else {
                       ProbeRunning = false;
                       loop.quit();
                     }
                   });

  ProbeTaskPending = true;
  // Must be set before Start, because the slots drop every event while it is false.
  ProbeRunning = true;
  if (!m_encoder.Start(1)) {
    ProbeTaskPending = ProbeRunning = false;
    openError();
  } else {
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
      Memo1 << QStringLiteral("***Probe timed out");
      taskSucceeded = false;
      m_encoder.Stop();
      loop.quit();
    });
    timeout.start(timeoutMs);
    // If the end event came during Start, its quit had no effect on a loop not yet running, and
    // exec would wait for the timeout.
    if (ProbeRunning) loop.exec();
    ProbeTaskPending = ProbeRunning = false;
  }

  // A finished task still fails when its log holds "Error"; the match is case-sensitive.
  const bool usable = taskSucceeded && !Memo1.join('\n').contains(QLatin1String("Error"));
  finish();
  return usable;
}

// Called with ProbeRunning false, so events delivered here leave Memo1 alone. Events are processed
// between Stop and ClearTasks, and after 100 rounds of at least 1 ms it gives up even if tasks
// remain.
void HardwareProbe::finish() {
  for (int tries = 0; m_encoder.TasksCount() > 0 && tries < 100; ++tries) {
    m_encoder.Stop();
    QCoreApplication::processEvents();
    QThread::msleep(1);
    m_encoder.ClearTasks();
  }
}
