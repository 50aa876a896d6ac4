#pragma once
// `extractSubtitleStream`: one text subtitle stream of a media file written out as an ASS script.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace media {

struct SubtitleExtraction {
  enum class Result {
    Written, // the script holds at least one cue
    NotText, // no such stream, or not a subtitle stream
    Bitmap,  // a picture subtitle: it has no text to write
    NoCues,  // the stream gave no cue; nothing was written
    Failed,  // the source could not be read or the script not written
    Stopped, // the progress report asked to stop
  };
  Result result = Result::Failed;
  QString error; // contains "Error" unless the result is Written
  int cues = 0;  // cues written
};

// Called now and then with the position reached and the source's duration (microseconds; the
// duration is 0 when unknown); returning false stops the extraction.
using ExtractionProgress = std::function<bool(int64_t position, int64_t duration)>;

// Decodes stream `stream` (its absolute number) of `source` and writes its cues as an ASS script to
// `target`. `comment` (one line, without the leading ";") goes into the script's [Script Info]
// section. The script is written beside `target` under another name and takes `target`'s name only
// when complete with at least one cue; otherwise an existing `target` is left as it was. Runs on the
// caller's thread.
SubtitleExtraction extractSubtitleStream(const QString &source, int stream, const QString &target,
                                         const QByteArray &comment, const ExtractionProgress &progress = {});

} // namespace media
