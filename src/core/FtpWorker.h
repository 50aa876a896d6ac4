#pragma once
// `FtpWorker`: runs the calls of one `FtpSession` on a thread of its own, one after another, and
// hands each result back to the GUI thread; the GUI thread never waits on the network.
#include "platform/FtpSession.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class FtpWorker {
public:
  FtpWorker();
  // Stops the running call and waits for the thread: the session goes only after its last call.
  ~FtpWorker();
  FtpWorker(const FtpWorker &) = delete;
  FtpWorker &operator=(const FtpWorker &) = delete;

  // Runs `job` on the worker thread after the calls queued before it; `done` then runs with its
  // result on `context`'s thread, unless `context` is gone by then.
  template <typename R>
  void run(QObject *context, std::function<R(FtpSession &)> job, std::function<void(R)> done) {
    ++m_queued;
    QPointer<QObject> target(context);
    QMetaObject::invokeMethod(
        m_inThread,
        [this, target, job = std::move(job), done = std::move(done)] {
          R result = job(*m_session);
          --m_queued;
          if (!target) return;
          QMetaObject::invokeMethod(
              target.data(),
              [target, done, result] {
                if (target) done(result);
              },
              Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
  }

  // From the GUI thread, at any time.
  qint64 sent() const { return m_session->sent(); }
  void stop() { m_session->stop(); }
  // Calls queued or running.
  bool busy() const { return m_queued.load() > 0; }

private:
  std::unique_ptr<FtpSession> m_session;
  QThread m_thread;
  QObject *m_inThread = nullptr; // lives on m_thread; the calls are queued to it
  std::atomic<int> m_queued{0};
};
