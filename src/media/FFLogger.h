#pragma once
// `FFLogger`: FFmpeg's log lines, one signal per complete line, delivered queued on the logger's thread.
#include <QObject>
#include <QString>

#include <atomic>

namespace media {

class FFLogger : public QObject {
  Q_OBJECT
public:
  // Levels are FFmpeg's (AV_LOG_*): lower is more severe.
  enum Level {
    Quiet = -8,
    Panic = 0,
    Fatal = 8,
    Error = 16,
    Warning = 24,
    Info = 32,
    Verbose = 40,
    Debug = 48,
    Trace = 56
  };
  Q_ENUM(Level)

  explicit FFLogger(QObject *parent = nullptr);
  ~FFLogger() override;

  // Lines with a level above this are not reported (default Info).
  void setLogLevel(int level);
  int logLevel() const;

  // Posts a line as if FFmpeg had logged it (the layer's own failures use this too).
  static void post(int level, const QString &line);

signals:
  // One line without its line end; `level` is FFmpeg's.
  void log(int level, const QString &line);

private:
  friend struct LoggerHub;
  std::atomic<int> m_level{Info};
};

} // namespace media
