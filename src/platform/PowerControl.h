#pragma once
// `PowerControl`: powers the computer off or restarts it through logind
// (org.freedesktop.login1.Manager on the system bus). The requests are interactive and never forced: logind
// honours the inhibitor locks of running programs and asks for authorisation where the policy wants it. Every
// request goes through an installed backend; tests install a recording one.
#include <QDBusMessage>
#include <memory>

namespace PowerControl {

enum class Action { PowerOff, Reboot };

class Backend {
public:
  virtual ~Backend() = default;
  // Hands the request on; false when it could not be sent.
  virtual bool request(Action action) = 0;
};

// The logind method call for `action`: PowerOff(true) or Reboot(true) on
// org.freedesktop.login1 /org/freedesktop/login1, interface org.freedesktop.login1.Manager.
QDBusMessage logindMessage(Action action);

// The backend that sends the logind call on the system bus without waiting for its reply.
std::shared_ptr<Backend> logindBackend();

// Installs the backend used from now on and returns the previous one; nullptr puts the logind
// backend back.
std::shared_ptr<Backend> install(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> current();

bool powerOff();
bool restart();
// Restarts when `reboot`, otherwise powers off.
bool shutDownOrRestart(bool reboot);

} // namespace PowerControl
