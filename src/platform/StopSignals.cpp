/*
 * Turns SIGTERM and SIGINT into a Qt signal by way of a non-blocking pipe. The handler writes one
 * byte, the event loop wakes the notifier, and readPipe empties the pipe and emits. The pipe is
 * global because a handler has no object to reach.
 */
#include "platform/StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler only writes the signal's number into a pipe: nothing else is safe in a handler.
int g_pipe[2] = {-1, -1};

void onSignal(int number) {
  // The interrupted code may still need errno, which write can change.
  const int saved = errno;
  const char byte = char(number);
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

void setHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent) {
  // While another object has the pipe open, a new one stays inactive.
  if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);
  setHandlers(onSignal);
}

StopSignals::~StopSignals() {
  if (!m_notifier) return;
  // Handlers go first, so none writes to a closed pipe.
  setHandlers(SIG_DFL);
  delete m_notifier;
  m_notifier = nullptr;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void StopSignals::readPipe() {
  char byte = 0;
  int number = 0;
  while (::read(g_pipe[0], &byte, 1) == 1)
    number = byte;
  if (number == 0) return;
  setHandlers(SIG_DFL);
  m_notifier->setEnabled(false);
  emit received(number);
}
