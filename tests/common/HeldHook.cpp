/*
 * Polls the atomic flag in 1 ms sleeps, so release() can come from another thread without a lock.
 * Once released, later calls return at once.
 */
#include "HeldHook.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

void HeldHook::hold() {
  entered = true;
  inside = true;
  QElapsedTimer t;
  t.start();
  while (!released && t.elapsed() <= scaledMs(m_limitMs))
    QThread::msleep(1);
  if (!released) timedOut = true;
  inside = false;
}

} // namespace testsupport
