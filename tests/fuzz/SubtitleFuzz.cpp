/*
 * Writes the input to a file, loads it into a task as subtitles and checks the stored cues.
 */
#include "SubtitleFuzz.h"

#include "FuzzSupport.h"

#include "core/SubtitleFiles.h"
#include "model/Task.h"

int fuzzSubtitleFile(const QString &suffix, const uint8_t *data, size_t size) {
  FuzzFile file(suffix, data, size);
  TDVDItem task;
  const bool any = MakeSub(file.path(), task, DefaultSubtitleCodePage);
  const SubCues cues = task.SubText.load();
  // The null test comes first because everything after it dereferences cues.
  FUZZ_CHECK(cues && any == !cues->empty());
  for (size_t i = 1; i < cues->size(); ++i)
    FUZZ_CHECK((*cues)[i - 1].Start <= (*cues)[i].Start);
  for (const TMySub &cue : *cues)
    FUZZ_CHECK(cue.Alignment >= 1 && cue.Alignment <= 9);
  return 0;
}
