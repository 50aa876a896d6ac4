// Built into the tests under ThreadSanitizer only. Qt starts outside programs through clone()
// with CLONE_VM, the child sharing the parent's memory until it execs; this toolchain's
// sanitizer then runs its after-fork handling in the child on the parent's own thread state,
// and the parent's thread ignores every lock from then on (reports about data behind locks)
// or dies at its next thread start. A child that shares the memory gets no such handling.
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

namespace {
using CloneFunction = int (*)(int (*)(void *), void *, int, void *, ...);

CloneFunction found(void *library) { return reinterpret_cast<CloneFunction>(dlsym(library, "clone")); }
} // namespace

extern "C" int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...) {
  va_list rest;
  va_start(rest, arg);
  pid_t *parentTid = va_arg(rest, pid_t *);
  void *tls = va_arg(rest, void *);
  pid_t *childTid = va_arg(rest, pid_t *);
  va_end(rest);
  static const CloneFunction plain = found(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD));
  static const CloneFunction watched = found(RTLD_NEXT);
  const CloneFunction chosen = (flags & CLONE_VM) ? plain : watched;
  return chosen(fn, stack, flags, arg, parentTid, tls, childTid);
}
