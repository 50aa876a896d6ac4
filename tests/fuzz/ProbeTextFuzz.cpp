// The probe's reading of the decoder's information text: every track entry carries its stream's
// number back, and cleaned metadata holds no control character.
#include "FuzzSupport.h"

#include "core/SourceProbe.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString info = fuzzText(data, size);
  const InfoFacts facts = ParseInfoText(info);
  std::vector<int> audio, subtitles;
  std::vector<TrackKind> kinds;
  for (const InfoStream &s : facts.streams) {
    FUZZ_CHECK(s.number >= 0);
    for (const QString &text : {s.language, s.title})
      for (const QChar c : text)
        FUZZ_CHECK(c.category() != QChar::Other_Control && c != QChar::LineSeparator);
    if (s.kind == QLatin1String("Audio"))
      audio.push_back(s.number), kinds.push_back(TrackKind::Audio);
    else if (s.kind == QLatin1String("Subtitle"))
      subtitles.push_back(s.number), kinds.push_back(TrackKind::Subtitle);
    else
      kinds.push_back(TrackKind::Other);
  }

  const int64_t rate = SourceVideoBitrate(facts.bitrateText, 0);
  FUZZ_CHECK(rate >= 500000 && rate <= 100000000);

  const TrackEntries entries = getlanguage(info);
  FUZZ_CHECK(entries.audio.size() == qsizetype(audio.size()));
  FUZZ_CHECK(entries.subtitles.size() == qsizetype(subtitles.size()));
  for (size_t i = 0; i < subtitles.size(); ++i)
    FUZZ_CHECK(TrackEntryStream(entries.subtitles[qsizetype(i)]) == subtitles[i]);
  // The default audio stream moves to the front; the numbers stay the same set.
  std::vector<int> audioBack;
  for (const QString &entry : entries.audio)
    audioBack.push_back(TrackEntryStream(entry));
  std::sort(audio.begin(), audio.end());
  std::sort(audioBack.begin(), audioBack.end());
  FUZZ_CHECK(audioBack == audio);

  const TrackEntries lists = TrackLists(entries, kinds);
  for (const QStringList *list : {&lists.audio, &lists.subtitles})
    for (const QString &entry : *list)
      FUZZ_CHECK(TrackEntryStream(entry) >= 0);
  return 0;
}
