// FFmpeg's log callback turned into queued line signals.
#include "media/FFLogger.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace media {

// Collects FFmpeg's process-wide log output and hands it to the registered loggers as whole lines.
// The first logger installs the callback and the last one to go restores FFmpeg's default. Text
// passes a lock-free level check, is gathered per thread until a line end arrives, then is queued
// to each logger whose own level admits it. One mutex guards the list.
struct LoggerHub {
  QMutex mutex;
  std::vector<FFLogger *> loggers;
  std::atomic<int> maxLevel{AV_LOG_QUIET};

  static LoggerHub &instance() {
    static LoggerHub hub;
    return hub;
  }

  // Call with the mutex held. Loggers at 16 and 48 give 48; an empty list gives Quiet.
  void updateMaxLevel() {
    int m = AV_LOG_QUIET;
    for (FFLogger *l : loggers)
      m = std::max(m, l->m_level.load());
    maxLevel = m;
  }

  void dispatch(int level, const QString &text) {
    QMutexLocker lock(&mutex);
    for (FFLogger *l : loggers) {
      if (level > l->m_level.load()) continue;
      // Queued delivery keeps slots from running under the mutex, and Qt drops the call if the
      // logger is destroyed first.
      QMetaObject::invokeMethod(
          l, [l, level, text] { emit l->log(level, text); }, Qt::QueuedConnection);
    }
  }

  static void callback(void *avcl, int level, const char *fmt, va_list vl) {
    LoggerHub &hub = instance();
    if (level > hub.maxLevel.load()) return;
    thread_local int printPrefix = 1;
    thread_local std::string pending;
    thread_local int pendingLevel = AV_LOG_TRACE;
    char line[4096];
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    pending += line;
    // A line pieced together from several calls takes its most severe level: parts at 32 and 16
    // report 16.
    pendingLevel = std::min(pendingLevel, level);
    for (std::size_t pos = pending.find('\n'); pos != std::string::npos; pos = pending.find('\n')) {
      std::string one = pending.substr(0, pos);
      pending.erase(0, pos + 1);
      while (!one.empty() && one.back() == '\r')
        one.pop_back();
      hub.dispatch(pendingLevel, QString::fromUtf8(one.data(), qsizetype(one.size())));
      pendingLevel = AV_LOG_TRACE;
    }
  }
};

FFLogger::FFLogger(QObject *parent) : QObject(parent) {
  LoggerHub &hub = LoggerHub::instance();
  QMutexLocker lock(&hub.mutex);
  if (hub.loggers.empty()) av_log_set_callback(&LoggerHub::callback);
  hub.loggers.push_back(this);
  hub.updateMaxLevel();
}

FFLogger::~FFLogger() {
  LoggerHub &hub = LoggerHub::instance();
  QMutexLocker lock(&hub.mutex);
  hub.loggers.erase(std::remove(hub.loggers.begin(), hub.loggers.end(), this), hub.loggers.end());
  hub.updateMaxLevel();
  if (hub.loggers.empty()) av_log_set_callback(&av_log_default_callback);
}

void FFLogger::setLogLevel(int level) {
  LoggerHub &hub = LoggerHub::instance();
  QMutexLocker lock(&hub.mutex);
  m_level = level;
  hub.updateMaxLevel();
}

int FFLogger::logLevel() const { return m_level; }

// The fixed format keeps percent signs in the text literal, and the line end makes the callback
// dispatch it at once.
void FFLogger::post(int level, const QString &line) {
  av_log(nullptr, level, "%s\n", line.toUtf8().constData());
}

} // namespace media
