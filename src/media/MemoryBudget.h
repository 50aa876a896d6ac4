#pragma once
// `conversionMemoryBudget`: how much memory the conversion tasks of a run may hold at once. A task
// whose estimate passes it is refused before it starts; tasks whose estimates together would pass
// it wait for each other.
#include <cstdint>

namespace media {

// The default budget: three quarters of the machine's physical memory (or of the memory its control
// group may use, when that is less), at least 2 GiB unless the control group allows less.
int64_t machineMemoryBudget();

// The budget runs use: VANTIRO_MEMORY_BUDGET_MB (megabytes, above 0) when set, else the machine's.
int64_t conversionMemoryBudget();

} // namespace media
