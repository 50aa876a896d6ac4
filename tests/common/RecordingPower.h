#pragma once
// A power backend for tests: records every request instead of acting, answers with `result`.
#include "platform/PowerControl.h"

#include <QMutex>
#include <QMutexLocker>
#include <vector>

namespace testsupport {

class RecordingPower : public PowerControl::Backend {
public:
  bool result = true;

  std::vector<PowerControl::Action> requests() const {
    QMutexLocker lock(&m_mutex);
    return m_requests;
  }
  int count() const {
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
  }

  bool request(PowerControl::Action action) override {
    QMutexLocker lock(&m_mutex);
    m_requests.push_back(action);
    return result;
  }

private:
  mutable QMutex m_mutex;
  std::vector<PowerControl::Action> m_requests;
};

// A fresh recording backend installed for the scope; the previous one comes back afterwards.
class ScopedPower {
public:
  ScopedPower() : m_power(std::make_shared<RecordingPower>()), m_previous(PowerControl::install(m_power)) {}
  ~ScopedPower() { PowerControl::install(m_previous); }
  ScopedPower(const ScopedPower &) = delete;
  ScopedPower &operator=(const ScopedPower &) = delete;
  RecordingPower *operator->() const { return m_power.get(); }
  RecordingPower &operator*() const { return *m_power; }

private:
  std::shared_ptr<RecordingPower> m_power;
  std::shared_ptr<PowerControl::Backend> m_previous;
};

} // namespace testsupport
