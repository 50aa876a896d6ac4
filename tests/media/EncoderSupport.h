#pragma once
// Running the encoder to its end in a test, and reading ffprobe's facts of a file.
#include "media/FFEncoder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace enctest {

struct Termination {
  int task;
  bool finished;
  bool exception;
  QString message;
};

struct RunLog {
  std::vector<Termination> terminations; // in arrival order, the last one has task -1
  int progressEvents = 0;
  qint64 lastCurrent = 0;
  qint64 lastTotal = 0;
  int previews = 0;
  bool timedOut = false;
};

// The encoder's terminations, recorded in arrival order while this object lives.
class TerminationRecorder {
public:
  explicit TerminationRecorder(media::FFEncoder &encoder);
  std::vector<Termination> ends;
  // The run's own termination (task -1) has come.
  bool runEnded() const { return !ends.empty() && ends.back().task == -1; }

private:
  QObject m_context;
};

// Starts the encoder and processes events until the run's final termination (or a time limit).
RunLog runToEnd(media::FFEncoder &encoder, int maxParallel, int timeoutMs = 120000);

// ffprobe facts: "streams" and "format" objects.
QJsonObject probe(const QString &file);
QJsonArray probeStreams(const QString &file);

// Compares the stream facts of two files; empty when they agree, else what differs.
QString compareFacts(const QString &ours, const QString &reference);

} // namespace enctest
