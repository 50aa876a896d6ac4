#pragma once
// `ApplyNewTaskDefaults`, `EstimateVideoBitrate`, `EstimateOutputSize`: a new task's output settings.
// The output settings a new task takes from the current profile, and the codec bitrate rule and
// size estimate that go with them. Plain code: the window's switches come in as values and the
// compression controls' new state goes out as a value.
#include "model/Task.h"

#include <QString>
#include <cstdint>
#include <functional>

// The user's switches the bitrate rule reads.
struct EstimateSwitches {
  bool lossless = false;     // best_check of the settings dialog
  bool compress = false;     // the compression switch KroButton_trun1 is down
  int compressPercent = 100; // CompressPercent
};

// What the estimate asks of the compression switch and its button.
struct CompressionState {
  bool switchEnabled = false; // KroButton_trun1
  bool buttonEnabled = false; // compress_button
};

// Everything a new task follows besides its source.
struct NewTaskInputs {
  TFormat profile;         // the entry of Formats at CurrentFormat
  int profileIndex = 0;    // CurrentFormat
  int volumePosition = 10; // TrackBar1 of the settings dialog, 0..20
  EstimateSwitches switches;
  // The default video encoder of an output extension (empty when there is none); when unset,
  // DefaultVideoEncoderName is asked.
  std::function<QString(const QString &extension)> defaultVideoEncoder;
  // Whether the task's video will be stream-copied into `extension`; when unset, never.
  std::function<bool(TDVDItem &task, const QString &extension)> isCopy;
};

// The divisor of an output video codec (exact lower-case names); `lossless` picks the fallback
// of names outside the table (160 on the lossless path, 300 on the pixel path).
double OutputCodecDivisor(const QString &codec, bool lossless);
// The weight of a source video codec name (substring tests, the last hit wins; 160 by default).
int SourceCodecWeight(const QString &sourceCodec);
// The codecs whose bitrate never drops below one bit per 920th of a pixel per second.
bool IsFloorCodec(const QString &codec);

// FFmpeg's default video encoder for an output name or extension (".mp4", "aaa.h264"); empty
// when the muxer or its encoder is missing.
QString DefaultVideoEncoderName(const QString &name);

// The profile part of a new task: profile copy, volume, initial state values.
void ApplyNewTaskDefaults(TDVDItem &task, const NewTaskInputs &inputs);

// The codec bitrate rule, in bit/s, for a profile that follows the source's bitrate. Computed in
// 64 bits; a source without a frame size is not scaled. `compression`, when given, receives the
// state the compression controls take.
int64_t EstimateVideoBitrate(const TDVDItem &task, const TFormat &profile, const EstimateSwitches &switches,
                             const QString &foundCodecName, CompressionState *compression = nullptr);

// An ".m4r" output (iPhone ringtone) is cut to this length, in microseconds.
inline constexpr int64_t RingtoneLengthLimit = 40'000'000;
// The length of the task's output in microseconds: its trim range, at most RingtoneLengthLimit for
// an ".m4r" output.
int64_t OutputLength(const TDVDItem &task);

// The estimated output size of the task's output length at these bitrates (bit/s): "52 MB",
// "3.1 GB" (decimal separator of the user's locale).
QString EstimateOutputSize(const TDVDItem &task, int64_t audioBitrate, int64_t videoBitrate);
// The trim editor's estimate of a section `length` microseconds long at these bitrates (bit/s), in
// units of 1000: "16 MB", "1.2 GB".
QString EstimateSectionSize(int64_t audioBitrate, int64_t videoBitrate, int64_t length);

// The rest of a new task once its source facts and duration are known: trim range, size
// estimate, state, cleared edit fields. Returns the compression controls' state.
CompressionState CompleteNewTaskDefaults(TDVDItem &task, const NewTaskInputs &inputs);
