#pragma once
// `InputOptions`, `OutputOptions`: option text in FFmpeg's command-line syntax, tokenized and parsed
// into typed option sets.
#include "media/MediaTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace media {

// Splits option text into tokens: blanks separate, double quotes group and are removed, no escapes.
QStringList tokenizeOptions(const QString &text);
// Tokens as option text (for logs and outside programs): tokens with blanks or line breaks, or empty
// ones, in double quotes, so the text splits back into the same tokens; a double quote inside a
// token cannot be written and is dropped.
QString joinOptionTokens(const QStringList &tokens);

// Stream specifier as written after an option's colon: "" (all), "v", "a:1", "2".
struct StreamSpecifier {
  char kind = 0;  // 'v', 'V', 'a', 's', 'd', 't' or 0 for any kind
  int index = -1; // index among the streams of that kind (or of the file when kind is 0); -1 for all
  QString text;

  static bool parse(const QString &text, StreamSpecifier *out);
  // fileIndex: index of the stream in its file; kindIndex: its index among streams of its kind.
  bool matches(MediaKind kind, int fileIndex, int kindIndex, bool attachedPicture = false) const;
};

// A per-stream option: every occurrence is kept in order, the last one that matches a stream wins.
template <typename T> struct PerStream {
  std::vector<std::pair<StreamSpecifier, T>> items;

  void set(const StreamSpecifier &spec, T value) { items.emplace_back(spec, std::move(value)); }
  bool empty() const { return items.empty(); }
  const T *find(MediaKind kind, int fileIndex, int kindIndex, bool attachedPicture = false) const {
    const T *found = nullptr;
    for (const auto &[spec, value] : items)
      if (spec.matches(kind, fileIndex, kindIndex, attachedPicture)) found = &value;
    return found;
  }
};

// A library option (codec or format AVOption) passed through by name.
struct AvOption {
  QByteArray name;
  QByteArray value;
  StreamSpecifier spec; // codec options only
  char onlyKind = 0;    // 'v', 'a' or 's' for prefixed names such as -vstrict
};

struct StreamMap {
  bool negative = false; // "-map -0:1" removes streams mapped before
  bool optional = false; // trailing "?"
  int file = 0;
  StreamSpecifier spec;
  QString label; // output label of -filter_complex ("[v]" gives "v"); file and spec unused then
};

// Options valid on input and output files.
struct CommonOptions {
  QString format;                  // -f
  std::optional<int64_t> start;    // -ss, microseconds
  std::optional<int64_t> duration; // -t, microseconds
  std::optional<int64_t> stop;     // -to, microseconds
  bool noVideo = false, noAudio = false, noSubtitle = false, noData = false;
  PerStream<QString> codecs;           // -c, -vcodec, -acodec, -scodec
  PerStream<QString> frameRates;       // -r
  PerStream<QString> frameSizes;       // -s
  PerStream<QString> pixelFormats;     // -pix_fmt
  PerStream<int> channels;             // -ac
  PerStream<int> sampleRates;          // -ar
  PerStream<QString> sampleFormats;    // -sample_fmt
  std::vector<AvOption> codecOptions;  // encoder/decoder options (b:v, threads, strict, g, ...)
  std::vector<AvOption> formatOptions; // muxer/demuxer options (packetsize, muxrate, ...)
  bool overwrite = false;              // -y
};

struct InputOptions : CommonOptions {};

struct OutputOptions : CommonOptions {
  PerStream<QString> aspects;   // -aspect
  PerStream<double> qscales;    // -qscale, -q
  PerStream<QString> tags;      // -tag
  PerStream<QString> filters;   // -vf (spec v), -af (spec a), -filter
  PerStream<int64_t> maxFrames; // -frames, -vframes, -aframes
  QString filterComplex;        // -filter_complex
  std::vector<StreamMap> maps;  // -map
  QString mapMetadata;          // -map_metadata ("0:g"), empty for the default
  bool deinterlace = false;     // -deinterlace (yadif)
  double muxPreload = 0;        // seconds (set by -target vcd)
  bool hasMuxPreload = false;
  std::vector<std::pair<QByteArray, QByteArray>> metadata; // -metadata key=value (global)
};

// Norm of a -target without a "pal-"/"ntsc-"/"film-" prefix, as the caller guessed it from the inputs.
enum class TargetNorm { Unknown, Pal, Ntsc, Film };

// Parse option text. On failure returns false and sets error to a text containing "Error".
bool parseInputOptions(const QStringList &tokens, InputOptions *out, QString *error);
bool parseInputOptions(const QString &text, InputOptions *out, QString *error);
bool parseOutputOptions(const QStringList &tokens, OutputOptions *out, QString *error,
                        TargetNorm guessedNorm = TargetNorm::Unknown);
bool parseOutputOptions(const QString &text, OutputOptions *out, QString *error,
                        TargetNorm guessedNorm = TargetNorm::Unknown);

// Value readers with FFmpeg's command-line meaning; false on a bad value.
bool parseTimeValue(const QString &text, int64_t *microseconds);   // "12.5", "00:01:02.5", "500ms"
bool parseSizeValue(const QString &text, int *width, int *height); // "640x480", "vga"
bool parseNumberValue(const QString &text, double *value);         // "12.2k", "1M", "64Ki"
bool parseIntValue(const QString &text, int64_t minValue, int64_t maxValue, int64_t *value);

} // namespace media
