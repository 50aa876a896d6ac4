#pragma once
// `StopSignals`: SIGTERM and SIGINT (a logout, a kill, Ctrl+C) delivered as a Qt signal on the
// thread that made the object, so the program can stop its work as a cancel does and end cleanly.
#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject {
  Q_OBJECT
public:
  // Catches the signals until the object goes; one object at a time.
  explicit StopSignals(QObject *parent = nullptr);
  ~StopSignals() override;
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  bool active() const { return m_notifier != nullptr; }

signals:
  // Once: after it the signals have their default effect again, so a second one ends the program
  // at once.
  void received(int signalNumber);

private:
  void readPipe();
  QSocketNotifier *m_notifier = nullptr;
};
