/*
 * Chooses between the external encoding engine and the alternative, builds the engine's command
 * line, and works out durations and progress in microseconds. The choice rests on the first
 * output's options and picture size, after pending merges and frame drawing have ruled the engine
 * out. A separate pass rewrites an argument list for ffmpeg, replacing the deinterlace switch with
 * a filter. The functions keep no state between calls.
 */
#include "core/EngineCommand.h"

#include "core/ConversionRun.h"
#include "core/TextHelpers.h"
#include "platform/ProgramFolder.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <cmath>

namespace Engine {

QString programPath(bool x64) {
  // A non-empty environment variable wins and is used as written, whatever x64 says.
  const QString forced = qEnvironmentVariable(PathVariable);
  if (!forced.isEmpty()) return forced;
  return ProgramFolder::path() + (x64 ? QStringLiteral("Data1/x64/QuorvaneEncodingEngine")
                                      : QStringLiteral("Data1/QuorvaneEncodingEngine"));
}

bool is64BitSystem() { return QSysInfo::currentCpuArchitecture().endsWith(QLatin1String("64")); }

} // namespace Engine

namespace {

// The value after the last `name` among the tokens; empty when there is none.
QString valueOf(const QStringList &tokens, const QString &name) {
  QString value;
  for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
    if (tokens[i] == name) value = tokens[i + 1];
  return value;
}

// The leading digits of a text as a number; 0 when it starts with none.
int64_t leadingNumber(const QString &text) {
  int64_t n = 0;
  for (const QChar c : text) {
    // The limit stops the number at 10000009 at most, so width times height cannot overflow.
    if (!c.isDigit() || n > 1000000) break;
    n = n * 10 + c.digitValue();
  }
  return n;
}

} // namespace

bool UseExternalEngine(const EngineChoiceInputs &in) {
  if (in.mergePending || in.frameDrawing) return false;
  const QStringList &options = in.firstOutputOptions;
  int64_t width = 0, height = 0;
  const QString size = valueOf(options, QStringLiteral("-s"));
  if (!size.isEmpty()) {
    if (size == QLatin1String("3840x2160") || size == QLatin1String("2160x3840")) return true;
    const qsizetype x = size.indexOf(QLatin1Char('x'));
    if (x > 0) {
      width = leadingNumber(size.left(x));
      height = leadingNumber(size.mid(x + 1));
    }
  } else if (VideoEncoderOfOptions(options) != QLatin1String("copy")) {
    // A copied stream without a size option keeps 0 x 0 and so never counts as large.
    width = in.firstWidth;
    height = in.firstHeight;
  }
  // Exactly 1920x1080 (2073600 pixels) does not pass this test; 1920x1088 (2088960) does.
  if (width * height > 1920 * 1080) return true;
  return EngineJobUsesX64(options, in.is64Bit);
}

bool EngineJobUsesX64(const QStringList &outputOptions, bool is64Bit) {
  return is64Bit && outputOptions.contains(QStringLiteral("hevc_qsv"));
}

// ffmpeg applies options to the next file named, so the input's options must stand before its "-i"
// and the output's before the output name.
QStringList EngineJobArguments(const InputRecord &input, const OutputRecord &output) {
  QStringList args{QStringLiteral("-y")};
  args << input.Options << QStringLiteral("-i") << input.FileName << output.Options << output.FileName;
  return args;
}

int64_t EngineJobDuration(const QStringList &inputOptions, const QStringList &outputOptions,
                          int64_t sourceDuration) {
  // An input "-t" takes precedence over an output one, and within a list the first counts.
  for (const QStringList *tokens : {&inputOptions, &outputOptions}) {
    const qsizetype at = tokens->indexOf(QStringLiteral("-t"));
    if (at >= 0 && at + 1 < tokens->size())
      return int64_t(std::nearbyint(ReadNumber(tokens->at(at + 1), 10) * 1000000));
  }
  return sourceDuration;
}

int64_t EngineLineTime(const QString &line) {
  // ffmpeg's progress lines begin with "frame=" (or "size=" without video); its other lines carry
  // file names, which are never read as times. At most nine digits of hours: microseconds of more
  // would not fit.
  static const QRegularExpression progress(
      QStringLiteral("^(?:frame|size)=[^']*?\\btime=(\\d{1,9}):(\\d\\d):(\\d\\d)\\.(\\d{1,6})(?!\\d)"));
  const QRegularExpressionMatch m = progress.match(line);
  if (!m.hasMatch()) return -1;
  const int64_t seconds =
      (m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong();
  const QString fraction = m.captured(4);
  // The fraction is scaled by its length: "5" gives 500000 and "045" gives 45000. The pattern's
  // limit of six digits keeps the exponent from going negative.
  return seconds * 1000000 + fraction.toLongLong() * int64_t(std::pow(10, 6 - fraction.size()));
}

QStringList EngineFfmpegArguments(const QStringList &arguments) {
  QStringList out;
  qsizetype deinterlaceAt = -1, videoFilterAt = -1, complexAt = -1;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString &a = arguments[i];
    if (a == QLatin1String("-deinterlace")) {
      // The position is counted in the new list, where the switch itself is left out.
      if (deinterlaceAt < 0) deinterlaceAt = out.size();
      continue;
    }
    const bool hasValue = i + 1 < arguments.size();
    if (a == QLatin1String("-i") && hasValue) {
      // This is an input option, so it goes before each "-i"; it limits that input to the file
      // protocol.
      out << QStringLiteral("-protocol_whitelist") << QStringLiteral("file");
    } else if ((a == QLatin1String("-vf") || a == QLatin1String("-filter:v")) && hasValue) {
      // The option is appended first, so its value lands one place after the current end. A later
      // filter option replaces the remembered position.
      videoFilterAt = out.size() + 1;
    } else if (a == QLatin1String("-filter_complex") && hasValue) {
      complexAt = out.size() + 1;
    } else {
      out << a;
      continue;
    }
    // The option and its value, which is never looked at.
    out << a << arguments[++i];
  }
  if (deinterlaceAt < 0) return out;
  static const QString videoIn = QStringLiteral("[0:v]");
  if (videoFilterAt >= 0) {
    // Deinterlacing comes first, so the other filters get whole frames: "scale=1280:720" becomes
    // "yadif,scale=1280:720".
    out[videoFilterAt] = QStringLiteral("yadif,") + out[videoFilterAt];
  } else if (complexAt >= 0) {
    // The graph's input label moves in front of yadif, and the rest, cut after the label's five
    // characters, reads yadif's output instead: "[0:v]hflip" becomes
    // "[0:v]yadif[deinterlaced];[deinterlaced]hflip".
    if (out[complexAt].startsWith(videoIn))
      out[complexAt] = videoIn + QStringLiteral("yadif[deinterlaced];[deinterlaced]") + out[complexAt].mid(5);
  } else {
    // The value goes in first and the option then pushes it back, giving "-vf yadif" where the
    // switch stood.
    out.insert(deinterlaceAt, QStringLiteral("yadif"));
    out.insert(deinterlaceAt, QStringLiteral("-vf"));
  }
  return out;
}
