#pragma once
// `FreedMemory`: when the C library gives freed memory back to the system.
//
// Encoders free hundreds of megabytes of frames and codec buffers when their tasks end. Returned to
// the system at once, every unmap makes the kernel stop all of the program's threads to flush their
// address caches, and the GUI thread's page faults wait for the address space: the window freezes
// for tens of milliseconds at every task end. While work runs, freed memory stays with the
// allocator for the next task; it goes back when the program is idle again.
namespace FreedMemory {
// From now on large freed blocks are kept instead of unmapped. Safe to call more than once.
void hold();
// Gives the kept memory back on a background thread; the caller never waits for it.
void releaseInBackground();
} // namespace FreedMemory
