#pragma once
// `PromptWakeups`: asks the scheduler to serve the calling thread promptly when it wakes.
namespace PromptWakeups {
// Gives the calling thread a short time slice (on kernels that take one: Linux 6.12 and later), so
// that when it wakes it runs before threads that have filled every processor for long, instead of
// waiting for their slices to end. Its share of the processor stays what it was. For the GUI thread
// while encoders run. True when the kernel took it.
bool request();
} // namespace PromptWakeups
