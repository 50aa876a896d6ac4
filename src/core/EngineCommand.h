#pragma once
// The outside encoding engine: which runs go to it, the argument list of one job, the progress its
// "time=" lines report, and what the engine program itself hands on to the ffmpeg program.
// Everything works on option tokens, never on joined text, so a file name can neither become an
// option nor be mistaken for one.
#include "core/OptionBuilder.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace Engine {
// Names a program used instead of the program folder's engine (tests run a fake one).
inline constexpr char PathVariable[] = "VANTIRO_ENGINE";
// The engine program: $VANTIRO_ENGINE when set, else the program folder's
// "Data1/QuorvaneEncodingEngine", or "Data1/x64/QuorvaneEncodingEngine" for `x64`.
QString programPath(bool x64);
// The system runs 64-bit programs.
bool is64BitSystem();
} // namespace Engine

// What decides whether a run goes to the outside engine.
struct EngineChoiceInputs {
  bool mergePending = false;      // merge parts are to be made: the internal encoder joins them
  bool frameDrawing = false;      // a job draws effects, rotation or subtitles into its frames
  QStringList firstOutputOptions; // the first job's output option tokens
  int firstWidth = 0;             // its task's Width and Height
  int firstHeight = 0;
  bool is64Bit = false;
};
// The engine runs the batch when nothing keeps it on the internal encoder and the first job asks
// for 3840x2160 or 2160x3840, for more than 1920 x 1080 pixels, or for hevc_qsv on a 64-bit system.
bool UseExternalEngine(const EngineChoiceInputs &in);
// The engine to run a job with: the x64 one for hevc_qsv on a 64-bit system.
bool EngineJobUsesX64(const QStringList &outputOptions, bool is64Bit);

// The engine's arguments for one job: "-y", the input options, "-i" and the source, the output
// options and the output file.
QStringList EngineJobArguments(const InputRecord &input, const OutputRecord &output);
// The job's 100 % mark in microseconds: its "-t" seconds when the options carry one, else the
// source's duration.
int64_t EngineJobDuration(const QStringList &inputOptions, const QStringList &outputOptions,
                          int64_t sourceDuration);
// The position a progress line ("frame=..." or "size=..." with "time=hh:mm:ss.cc") reports, in
// microseconds; -1 for any other line and for a negative or "N/A" time.
int64_t EngineLineTime(const QString &line);

// What the engine program passes to ffmpeg for the arguments it was given: "-protocol_whitelist
// file" before every "-i" (a source that is a playlist reads local files only), and "-deinterlace",
// which ffmpeg no longer knows, as the yadif filter at the head of the video filters.
QStringList EngineFfmpegArguments(const QStringList &arguments);
