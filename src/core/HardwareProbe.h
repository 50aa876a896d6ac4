#pragma once
// `HardwareProbe`: the start-up test of a hardware encoder: 0.1 s of a 320 x 240 screen-capture source at
// 15 frames per second encoded with it, one probe at a time.
#include <QObject>
#include <QString>
#include <QStringList>

namespace media {
class FFEncoder;
class FFLogger;
} // namespace media

// What the probe needs of an encoder. Events arrive queued on the caller's thread.
class ProbeEncoder : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Each returns the task index, or -1 (see LastErrMsg).
  virtual int AddTask(const QString &fileName, const QString &inputOptions) = 0;
  virtual int SetOutput(int task, const QString &fileName, const QString &options) = 0;
  virtual bool RemoveTask(int task) = 0;
  virtual void ClearTasks() = 0;
  virtual int TasksCount() const = 0;
  virtual bool Start(int maxParallel) = 0;
  virtual void Stop() = 0;
  virtual QString LastErrMsg() const = 0;
  // Log lines of errors only (true) or of information too (false).
  virtual void setErrorsOnly(bool on) = 0;

signals:
  // One per task, then one with task -1 at the end of the run.
  void terminated(int task, bool finished, bool exception, const QString &message);
  void logLine(const QString &line);
};

// The program's encoder and logger behind the probe interface.
class FFEncoderProbe : public ProbeEncoder {
  Q_OBJECT
public:
  FFEncoderProbe(media::FFEncoder &encoder, media::FFLogger &logger, QObject *parent = nullptr);
  int AddTask(const QString &fileName, const QString &inputOptions) override;
  int SetOutput(int task, const QString &fileName, const QString &options) override;
  bool RemoveTask(int task) override;
  void ClearTasks() override;
  int TasksCount() const override;
  bool Start(int maxParallel) override;
  void Stop() override;
  QString LastErrMsg() const override;
  void setErrorsOnly(bool on) override;

protected:
  media::FFEncoder &m_encoder;
  media::FFLogger &m_logger;
};

class HardwareProbe {
public:
  explicit HardwareProbe(ProbeEncoder &encoder);

  // Probes the encoder `code` (h264_qsv, hevc_qsv, h264_nvenc, hevc_nvenc) writing `outputFile`;
  // true when its test task ended successfully and its log holds no "Error".
  bool checkGPU(const QString &code, const QString &outputFile);

  // The log of the last probe (the main window's hidden text list).
  QStringList Memo1;
  // A probe that has not ended by then is stopped and counts as failed.
  int timeoutMs = 30000;
  // The probe's task has not ended yet; the probe encode runs (the encoder's events belong to it).
  bool ProbeTaskPending = false;
  bool ProbeRunning = false;

  // The screen-capture input and the output options of a probe.
  static QString inputName() { return QStringLiteral("desktop"); }
  static QString inputOptions() { return QStringLiteral("-f gdigrab -s 320x240 -r 15"); }
  static QString outputOptions(const QString &code);

private:
  void openError();
  void finish();
  ProbeEncoder &m_encoder;
};
