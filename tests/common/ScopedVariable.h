#pragma once
// An environment variable set for a scope and put back as it was at its end.
#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

class ScopedVariable {
public:
  ScopedVariable(const char *name, const QByteArray &value)
      : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedVariable() {
    if (m_had)
      qputenv(m_name, m_previous);
    else
      qunsetenv(m_name);
  }
  ScopedVariable(const ScopedVariable &) = delete;
  ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
  const char *m_name;
  bool m_had;
  QByteArray m_previous;
};

} // namespace testsupport
