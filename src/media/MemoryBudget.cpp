// The memory conversion runs may use, from the machine or the environment.
#include "media/MemoryBudget.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

#include <unistd.h>

namespace media {

namespace {

constexpr int64_t kMiB = int64_t(1) << 20;

// The memory limit of the process's control group (version 2); 0 when there is none.
int64_t controlGroupLimit() {
  QFile f(QStringLiteral("/sys/fs/cgroup/memory.max"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  bool ok = false;
  const int64_t limit = f.readAll().trimmed().toLongLong(&ok);
  return ok && limit > 0 ? limit : 0;
}

} // namespace

int64_t machineMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  const int64_t physical = pages > 0 && pageSize > 0 ? int64_t(pages) * pageSize : 4096 * kMiB;
  // A 4K task of the usual encoders stays under 2 GiB; a machine is trusted with that much even
  // when three quarters of it are less (the system swaps rather than stops).
  int64_t budget = std::max(physical / 4 * 3, 2048 * kMiB);
  // A control group's limit is hard: passing it gets the program killed.
  if (const int64_t group = controlGroupLimit(); group > 0) budget = std::min(budget, group / 4 * 3);
  return budget;
}

int64_t conversionMemoryBudget() {
  bool ok = false;
  const int64_t mb = qEnvironmentVariableIntValue("VANTIRO_MEMORY_BUDGET_MB", &ok);
  return ok && mb > 0 ? mb * kMiB : machineMemoryBudget();
}

} // namespace media
