/*
 * Sets a 0.5 ms slice on the calling thread through the raw system call, keeping its nice value.
 */
#include "platform/PromptWakeups.h"

#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr uint64_t SliceNs = 500000; // 0.5 ms, against the kernel's usual 3 ms
} // namespace

namespace PromptWakeups {
bool request() {
#ifdef SYS_sched_setattr
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure apart.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return false;
  SchedAttr attr{};
  attr.size = sizeof attr;
  attr.policy = SCHED_OTHER;
  attr.nice = nice; // unchanged
  attr.runtime = SliceNs;
  return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
#else
  return false;
#endif
}
} // namespace PromptWakeups
