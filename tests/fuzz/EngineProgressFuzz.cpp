// The outside engine's console lines as the conversion run reads them, and the "-t" of its jobs.
#include "FuzzSupport.h"

#include "core/EngineCommand.h"
#include "media/OptionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QStringList lines = fuzzLines(data, size);
  for (const QString &line : lines)
    FUZZ_CHECK(EngineLineTime(line) >= -1);
  const QStringList tokens = media::tokenizeOptions(lines.join(u' '));
  const int64_t sourceDuration = 90'000'000;
  FUZZ_CHECK(EngineJobDuration({}, tokens, sourceDuration) >= 0);
  FUZZ_CHECK(EngineJobDuration(tokens, {}, sourceDuration) >= 0);
  return 0;
}
