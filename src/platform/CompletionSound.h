#pragma once
// `CompletionSound`: plays a WAV file once, without waiting: loading, the audio device and the
// playing all happen on a worker thread, so the caller (the GUI thread) never blocks. A missing or
// unreadable file gives a warning and nothing else.
#include <QString>
#include <future>

namespace CompletionSound {

// The program folder's "Complete.wav".
QString defaultFile();

// Starts playing `file` (defaultFile() when empty). Sounds play one after another; a request for
// a file that is already waiting to play joins that one. The future becomes true once the sound
// has been played to its end, false when the file could not be loaded or no device could be
// opened; nobody has to wait for it.
std::shared_future<bool> play(const QString &file = {});

// Waits up to `msecs` until every sound started so far has ended; true when none is left.
bool waitForIdle(int msecs);

} // namespace CompletionSound
