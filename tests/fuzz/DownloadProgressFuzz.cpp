// The downloader's console lines as a download row reads them: the bar stays within 0..100 in
// every stage of a download.
#include "FuzzSupport.h"

#include "core/DownloadProgress.h"

#include <cmath>

using namespace DownloadProgress;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Stage stages[] = {ordinaryStage(), videoStage(), audioStage(80, 12.5)};
  for (const QString &line : fuzzLines(data, size)) {
    if (const auto path = destinationOf(line)) FUZZ_CHECK(!path->contains(u'\n'));
    for (const Stage &stage : stages) {
      const auto reading = readProgressLine(line, stage);
      if (!reading) continue;
      FUZZ_CHECK(reading->progress >= 0 && reading->progress <= 100);
      FUZZ_CHECK(std::isfinite(reading->total) && reading->total >= 0);
      FUZZ_CHECK(!reading->text.isEmpty());
    }
  }
  return 0;
}
