#pragma once
// `ProbeSourceFile`, `FinishProbedTask`: probing one media file into a new task.
// The probe reads the decoder's information text, stream facts, track lists and thumbnail; it needs
// no window and may run on any thread. Finishing the task (duration texts and output defaults)
// belongs to the thread that owns the task list.
#include "core/NewTaskDefaults.h"
#include "model/Task.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace media {
class FFDecoder;
struct VideoStreamInfo;
struct AudioStreamInfo;
} // namespace media

// Size of a task's thumbnail.
inline constexpr int ThumbnailWidth = 130;
inline constexpr int ThumbnailHeight = 99;

// Track-list entries that mean something of their own.
inline const QString NoTrackEntry = QStringLiteral("なし");
inline const QString AddSubtitleEntry = QStringLiteral("サブタイトルの追加");

// One "Stream #" line of the information text and the block below it.
struct InfoStream {
  int number = 1;         // the digits after "Stream #" (1 when there are none)
  QString language;       // between the parentheses after the number, cleaned
  QString kind;           // "Video", "Audio", "Subtitle", ...
  QString description;    // the rest of the line after the kind and its ":"
  bool isDefault = false; // the line carries the " (default)" mark
  QString title;          // the block's "title" metadata, cleaned
};

// The pieces of the information text the probe reads.
struct InfoFacts {
  QString sizeText;     // after "File Size: "
  QString durationText; // the 12 characters after "Duration: "
  QString bitrateText;  // after "bitrate: " up to the comma or line end, " kb/s" dropped
  std::vector<InfoStream> streams;
};

// Reads the information text line by line: only lines that begin a stream or the duration count,
// so file names and metadata can never pose as either.
InfoFacts ParseInfoText(const QString &info);

// Removes control characters (and line and paragraph separators) from metadata text.
QString CleanMetadataText(const QString &text);

// The language name of a tag or title by its first two characters; other texts stay as they are.
QString LanguageName(const QString &name);

struct TrackEntries {
  QStringList audio;     // language + codec description up to its third comma + "," + stream
  QStringList subtitles; // codec + " " + title or language + "," + stream
};
// The audio and subtitle entries of an information text; the default audio stream comes first.
TrackEntries getlanguage(const QString &info);

// The kind of each stream of a source, in stream order, as the track lists see it.
enum class TrackKind { Other, Audio, Subtitle };
// One entry per audio and per subtitle stream, in stream order: the k-th entry of the kind from
// `entries`, else a placeholder that names the stream and ends with "," and its number like every
// other entry ("サブタイトル 3,3"), so the stream can be read back from it.
TrackEntries TrackLists(const TrackEntries &entries, const std::vector<TrackKind> &kinds);

// The stream number at the end of a track entry (every digit after its last comma); -1 when the
// entry carries none ("なし", a user's subtitle file, the add entry).
int TrackEntryStream(const QString &entry);

// The source video bitrate in bit/s, 500,000..100,000,000: the stream's own rate when it is
// plausible, else the overall "bitrate: " text (an unreadable one counts as 1 kbit/s).
int64_t SourceVideoBitrate(const QString &bitrateText, int64_t streamBitrate);

// The source's video streams in file order: the video streams that move. A still picture carried
// as a video stream (an audio file's cover) is no video of the source.
std::vector<int> MovingVideoStreams(const media::FFDecoder &decoder);

// Why a conversion could not read the file, empty when it can: it has neither a moving video nor an
// audio stream (a subtitle file under a media name), or the first of them that a conversion takes
// has no decoder in the libraries. Such files are refused when they are added, not when converted.
QString UnconvertibleReason(const media::FFDecoder &decoder, const std::vector<int> &movingVideo);

// Sets the source's frame size (also as the row's title size, no DVD aspect) and the facts of its
// video stream and first audio stream: codecs in lower case, rates, channels and the display aspect
// with a dot (the frame's proportions when the file gives none).
void SetSourceFacts(TDVDItem &t, int width, int height, const media::VideoStreamInfo &video,
                    const media::AudioStreamInfo &audio);

// The kind of each stream of the open file, in stream order.
std::vector<TrackKind> StreamKinds(const media::FFDecoder &decoder);

// The picture shown for sources without video, at the thumbnail size.
QImage MusicThumbnail();

// A decoded frame turned clockwise by `angle` degrees and shrunk into 130 x 99 on black, its
// proportions kept.
QImage MakeThumbnail(const QImage &frame, double angle);

// A probed source: everything of the task that comes from the file.
struct ProbedSource {
  PDVDItem task;
  int64_t duration = 0; // microseconds as read, before the text round trip
  int64_t fileSize = 0; // bytes on disk
};

struct ProbeOutcome {
  bool ok = false;
  QString reason; // why the file was refused
  ProbedSource source;
};

// Opens and probes one file with `decoder` (left closed afterwards). `music` is the thumbnail of
// files without video (MusicThumbnail when null).
ProbeOutcome ProbeSourceFile(media::FFDecoder &decoder, const QString &path, const QImage &music = QImage());
// The same with a decoder of its own.
ProbeOutcome ProbeSourceFile(const QString &path, const QImage &music = QImage());

// Makes the probed source a task following `inputs`: duration text (the short-form rule is read
// now), the duration fallback from size and bitrates, and the output defaults. Returns the state
// the compression controls take.
CompressionState FinishProbedTask(ProbedSource &source, const NewTaskInputs &inputs);
