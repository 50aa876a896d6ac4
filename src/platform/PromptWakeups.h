#pragma once
// `PromptWakeups`: asks the scheduler to serve the calling thread promptly when it wakes.
#include <cstdint>

namespace PromptWakeups {
// The kernel's sched_attr of sched_setattr and sched_getattr (not in glibc's headers).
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

// Gives the calling thread a short time slice (on kernels that take one: Linux 6.12 and later), so
// that when it wakes it runs before threads that have filled every processor for long, instead of
// waiting for their slices to end. Its share of the processor stays what it was. For the GUI thread
// while encoders run. True when the kernel took it.
bool request();
} // namespace PromptWakeups
