#pragma once
// HeldHook: a frame hook's body that holds its worker thread until the test releases it.
#include <atomic>

namespace testsupport {

// Called from a frame hook, hold() keeps the worker inside the frame until release(), or until a
// generous limit has passed, so that a stop which waits for the worker cannot hang the test run.
class HeldHook {
public:
  explicit HeldHook(int limitMs = 10000) : m_limitMs(limitMs) {}
  void hold();
  void release() { released = true; }

  std::atomic<bool> entered{false}; // a worker has come into hold()
  std::atomic<bool> inside{false};  // a worker is in hold() now
  std::atomic<bool> released{false};
  std::atomic<bool> timedOut{false}; // a worker left by the limit, not by release()

private:
  int m_limitMs;
};

} // namespace testsupport
