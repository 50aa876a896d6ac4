#include "platform/PromptWakeups.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

TEST(PromptWakeups, TheThreadGetsAShortSliceAndKeepsItsNiceValue) {
  // On a thread of its own, with a nice value of its own, so the test's thread is left as it was.
  bool took = false;
  PromptWakeups::SchedAttr after{};
  int niceAfter = -100;
  long read = -1;
  std::thread([&] {
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 3);
    took = PromptWakeups::request();
    read = syscall(SYS_sched_getattr, 0, &after, unsigned(sizeof after), 0u);
    errno = 0;
    niceAfter = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
  }).join();
  if (!took) GTEST_SKIP() << "this kernel takes no slice for the normal policy";
  ASSERT_EQ(read, 0);
  EXPECT_EQ(after.policy, unsigned(SCHED_OTHER));
  EXPECT_EQ(after.runtime, 500000u); // what the kernel reports back as the thread's slice
  EXPECT_EQ(niceAfter, 3);
}
