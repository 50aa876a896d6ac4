#pragma once
// `ProfilePass`, `DialogPass`, `EstimateTask`: output settings written into the task list.
// Writing output settings into the task list: the size estimate of existing tasks, merge-group
// totals, the profile passes (profile menu and Default button) and the settings dialog's pass.
// Plain code over the task list and a value snapshot of the dialog; the windows call it.
#include "core/ChoiceTexts.h"
#include "core/NewTaskDefaults.h"
#include "model/Task.h"
#include "model/TaskList.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What an estimate needs besides the task.
struct EstimateContext {
  EstimateSwitches switches;
  // The default video encoder of an output extension; DefaultVideoEncoderName when unset.
  std::function<QString(const QString &extension)> defaultVideoEncoder;
  // Whether the task's video will be stream-copied (isCopy); never when unset.
  std::function<bool(TDVDItem &task)> isCopy;
};

// The settings dialog's values, taken once by TForm_Set::values(): the settings pass writes them
// into the tasks and the conversion's option settings are made from them (OptionSettings::takeDialog).
// The lists' choices are values, read from the list texts by the readers below.
struct SettingsDialogValues {
  FrameSizeChoice videoSize;   // Video_size1
  BitrateChoice videoBitrate;  // video_quality1
  QString videoEncoder;        // Video_Encoder, as tasks store it
  FrameRateChoice frameRate;   // Video_FrameRate
  QString aspectRatio;         // AspectRatio's selected item, as tasks store it ("オート", "16:9", ...)
  std::optional<int> norm;     // Norm's item (0 auto, 1 PAL, 2 NTSC); unset keeps the task's norm
  QString audioEncoder;        // Audio_Encoder, as tasks store it
  BitrateChoice audioBitrate;  // audio_quality1
  SampleRateChoice sampleRate; // Audio_SampleRate
  ChannelsChoice channels;     // Channels
  int volumePosition = 10;     // TrackBar1, 0..20
  bool customSize = false;     // KroButton_trun1 of the dialog down and enabled
  QString customWidth;         // WIDTH_C
  QString customHeight;        // height_c
  bool customRate = false;     // KroButton_trun2 down and enabled
  QString customFps;           // fps_edit
  bool vbr = false;            // VBR_CHECK
  int vbrIndex = 0;            // Vbr_value's item: best, medium, lowest
  bool best = false;           // best_check (lossless mode)
  bool deinterlace = false;    // Deinterlace_check
  QString normText = QStringLiteral("NTSC"); // Norm's text, for the disc outputs' names
  bool audioEncoderFirstItem = false;        // Audio_Encoder shows its first item
};

// The dialog's list texts as choices. "スマートフィット" follows the source (for sizes also
// "キープオリジナル"); a number is read from the text's start ("3200 kbps", "96.5 kbps",
// "29.97 fps", "44100 Hz"; sizes "1280*720", channels by their first digit, 5 and up as 6); any
// other text keeps the task's value.
FrameSizeChoice FrameSizeChoiceFromText(const QString &text);
BitrateChoice VideoBitrateChoiceFromText(const QString &text); // whole kbps
BitrateChoice AudioBitrateChoiceFromText(const QString &text); // kbps with decimals
FrameRateChoice FrameRateChoiceFromText(const QString &text);
SampleRateChoice SampleRateChoiceFromText(const QString &text);
ChannelsChoice ChannelsChoiceFromText(const QString &text);

// The largest custom frame the dialog takes.
constexpr int kMaxCustomWidth = 7680;
constexpr int kMaxCustomHeight = 4320;

// One side of the dialog's custom size: the edit's whole number; the source's side when the text
// is no whole number or below 1; at most `max`.
int CustomFrameSide(const QString &text, int source, int max);

// A frame side as the encoders take it: colour subsampled by two needs whole pairs of pixels, so an
// odd side grows by one.
constexpr int64_t EvenFrameSide(int64_t side) { return side % 2 != 0 ? side + 1 : side; }

// What a pass hands back to the windows.
struct PassResult {
  // Corrected texts to show in the dialog's custom edits (set with SettingsUpdating on).
  std::optional<QString> customWidth, customHeight, customFps;
  // The compression controls' state after the last estimate, when any task was estimated.
  std::optional<CompressionState> compression;
  // The quality slider's position for the dialog's size text (dialog pass, when it wrote any task).
  std::optional<int> qualityPosition;
};

enum class ProfilePassKind {
  Menu,    // the profile menu: no volume reset, no stream-copy rule
  Default, // the Default button: Audio_Volume -1 and the stream-copy rule
};

// Megabytes of a size text ("700 MB", "1.1 GB", "512 KB"); the decimal point may be "." or the
// locale's. 0 when unreadable; a unit other than KB, MB or GB keeps the number.
double SizeTextToMB(const QString &text);

// Re-estimates Size_t of one task; `streamCopyRule` gives stream-copied tasks their source size.
// Returns the compression controls' state this estimate asks for. Compression keeps at least 1 % of
// the bitrate and never gives a zero bitrate where the uncompressed one is not zero.
CompressionState EstimateTask(TDVDItem &task, const EstimateContext &context, bool streamCopyRule);

// A size in megabytes as a merge group shows it: "0.0 GB" from 1024 MB, else "0 MB".
QString MegabytesText(long double megabytes);

// A merge group's Size_t, Width and Height from its members (after their estimates). Members
// without a picture do not count into the frame size; without any picture (or any member) the
// group keeps its Width and Height, and a total of 0 MB shows the group's own Size_s.
void MergeGroupTotals(TDVDItem &group);

// Writes profile `p` of `formats` into every task that is not downloading (members first) and
// re-estimates them; nothing happens when `p` names no profile. The Default kind also resets
// Audio_Volume to -1 and gives stream-copied tasks (not merge groups) their source size.
PassResult ProfilePass(TaskList &tasks, const std::vector<TFormat> &formats, int p, ProfilePassKind kind,
                       const EstimateContext &context);

// Writes the dialog's values into every task that is not downloading and re-estimates them.
// Merge members take only the list values. A text that does not read as a number keeps the task's
// current value. Corrected custom width, height and frame rate come back in the result.
PassResult DialogPass(TaskList &tasks, const SettingsDialogValues &values, const EstimateContext &context);

// The quality slider's position (0 Auto, 1 480, 2 720, 3 1080, 4 4K) for a size choice of the
// dialog (or its text), and for a task's output size.
int QualityPositionFromSize(const FrameSizeChoice &size);
int QualityPositionFromSizeText(const QString &sizeText);
int QualityPositionFromTaskSize(int width, int height);
