#include "platform/PromptWakeups.h"

#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The kernel's sched_attr (not in glibc's headers).
struct SchedAttr {
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime; // for the normal policy: the thread's slice in nanoseconds
  uint64_t deadline;
  uint64_t period;
};
constexpr uint64_t SliceNs = 500000; // 0.5 ms, against the kernel's usual 3 ms
} // namespace

namespace PromptWakeups {
bool request() {
#ifdef SYS_sched_setattr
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
