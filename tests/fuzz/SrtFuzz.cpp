// The SRT reader.
#include "SubtitleFuzz.h"

#include <QString>

// A broken rule aborts inside the call, so 0 means passed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzSubtitleFile(QStringLiteral(".srt"), data, size);
}
