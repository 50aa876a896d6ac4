/*
 * Turns a power-off or restart request into an asynchronous D-Bus call to logind. powerOff() and
 * restart() take their backend from current(), which starts as the logind one and can be swapped
 * with install(); the mutex guards that pointer, not the request itself. The logind backend
 * reports only that the call was sent, and a later error reply ends as a log line.
 */
#include "platform/PowerControl.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QtDebug>

namespace {

class LogindBackend : public PowerControl::Backend {
public:
  bool request(PowerControl::Action action) override {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
      qWarning("PowerControl: no system bus: %s", qPrintable(bus.lastError().message()));
      return false;
    }
    // Asynchronous: an authorisation dialog may take a while and the window must not freeze.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(PowerControl::logindMessage(action), 120000));
    // The watcher has no parent and frees itself here after a reply, an error or the 120000 ms
    // (two minute) limit, which needs a running event loop.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *w) {
      if (w->isError()) qWarning("PowerControl: logind refused: %s", qPrintable(w->error().message()));
      w->deleteLater();
    });
    return true;
  }
};

QMutex &backendMutex() {
  static QMutex m;
  return m;
}
std::shared_ptr<PowerControl::Backend> &installed() {
  static std::shared_ptr<PowerControl::Backend> b = PowerControl::logindBackend();
  return b;
}

} // namespace

namespace PowerControl {

QDBusMessage logindMessage(Action action) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"),
      action == Action::Reboot ? QStringLiteral("Reboot") : QStringLiteral("PowerOff"));
  // interactive = true: the user may be asked to authorise; inhibitors are honoured.
  call << true;
  call.setInteractiveAuthorizationAllowed(true);
  return call;
}

std::shared_ptr<Backend> logindBackend() {
  static const std::shared_ptr<Backend> logind = std::make_shared<LogindBackend>();
  return logind;
}

std::shared_ptr<Backend> install(std::shared_ptr<Backend> backend) {
  QMutexLocker lock(&backendMutex());
  std::shared_ptr<Backend> previous = installed();
  // Null falls back to logind, so installed() is never empty and callers of current() need no null
  // check.
  installed() = backend ? std::move(backend) : logindBackend();
  return previous;
}

// Returns a counted copy, so the backend survives a concurrent install() until its request
// returns.
std::shared_ptr<Backend> current() {
  QMutexLocker lock(&backendMutex());
  return installed();
}

bool powerOff() { return current()->request(Action::PowerOff); }
bool restart() { return current()->request(Action::Reboot); }
bool shutDownOrRestart(bool reboot) { return reboot ? restart() : powerOff(); }

} // namespace PowerControl
