#pragma once
// `OptionTask`, `InputOptions`, `OutputOptions`: the encoder options of a task.
// Encoder option building: one task and a snapshot of the settings it reads in, the encoder's input
// and output records out. Options are token lists (one token per argument, quotes already removed),
// so nothing is ever searched for in joined text and a file name can never change an option.
#include "core/SettingsPasses.h"
#include "model/Task.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

// Which default a muxer lookup asks for.
enum TFindType { ftFormat, ftVideo, ftAudio };

// FFmpeg's muxer for a file name or extension, or its default video or audio encoder. On failure
// `error` gets the reason and the result is false; the out parameters may be null.
bool FindOutputFormatCodec(const QString &name, TFindType kind, QString *error, QString *longName,
                           QString *shortName);
// The short name of FindOutputFormatCodec, empty when the lookup fails.
QString FindOutputCodecName(const QString &name, TFindType kind);

// The number of processors the system reports (at least 1).
int LogicalCpuCount();
// "libfaac" when the linked FFmpeg has it, else "aac".
QString GetAACEncoderName();

// An encoder name from the catalogue or the user profiles is used only when it is a plain name
// (letters, digits, "_", "-") that the linked FFmpeg resolves; `video` also accepts the builder's
// own short names ("x264", "xvid", "divx", ...), audio "mp3" and "dts".
bool IsUsableEncoderName(const QString &name, bool video);

// Everything the builder reads besides the task, as values.
struct OptionSettings {
  // The settings dialog's part from the dialog's value snapshot.
  void takeDialog(const SettingsDialogValues &dialog);

  // Settings dialog.
  bool customSize = false;      // KroButton_trun1 down and enabled
  QString customWidth;          // WIDTH_C, read by CustomFrameSide; an odd side grows by one
  QString customHeight;         // height_c, likewise
  bool customFrameRate = false; // KroButton_trun2 down and enabled
  QString customFps;            // fps_edit
  bool vbr = false;             // VBR_CHECK
  int vbrIndex = 0;             // Vbr_value
  bool best = false;            // best_check
  bool audioMuted = false;      // AudioMuted
  int normIndex = 0;            // Norm: 1 is PAL
  QString normText = QStringLiteral("NTSC");
  bool audioEncoderFirstItem = false; // Audio_Encoder shows its first item
  bool deinterlace = false;           // Deinterlace_check
  // Options dialog.
  bool gpu = false;    // bsSkinCheckRadioBox2
  int threadIndex = 0; // ComboBox4
  // Main window.
  bool compressEnabled = false; // KroButton_trun1 of the main window
  bool compressDown = false;
  int compressPercent = 100; // CompressPercent
  bool hasH264QSV = false, hasHEVCQSV = false, hasH264NVENC = false, hasHEVCNVENC = false;
  QString outputFolder;      // Edit1
  QString dataFolder;        // DataFolder
  int mergePartNumber = 0;   // MergePartNumber
  QString forcedInputFormat; // a forced input format of the decoder (the program sets none)
};

// The encoder's input record.
struct InputRecord {
  QString FileName;
  QStringList Options;
};

// The encoder's output record.
struct OutputRecord {
  QString FileName;
  QStringList Options;
  bool VideoInputHook = false;
  bool VideoOutputHook = false;
  bool BurnSubtitles = false; // the task's subtitle cues go into its frames
};

// The task fields a build writes back.
struct TaskWriteBack {
  int Width = 0, Height = 0;
  double Frame_Rate = 0;
  QString VideoEncoder, AudioEncoder;
  int64_t Audio_Bitrate = 0;
  int Audio_Volume = 0;
  bool Effect = false;
  void applyTo(TDVDItem &task) const;
};

struct OptionBuild {
  bool built = false;     // false: nothing to convert (profile "---", task done or no options)
  bool writeBack = false; // `fields` holds values to write into the task
  InputRecord input;
  OutputRecord output;
  TaskWriteBack fields;
  int threads = 0;         // to add to ThreadTotal
  bool previewOff = false; // no preview pictures for this task
  bool mergePart = false;  // the output is a merge part file waiting for its join
};

// The input record of a task.
InputRecord InputOptions(const TDVDItem &task, const OptionSettings &settings);
// The output record of a task, built on a copy of it. `reserved` holds the output names already
// given to other tasks of the run; the caller adds the returned name to it.
OptionBuild OutputOptions(const TDVDItem &task, const OptionSettings &settings,
                          const QSet<QString> &reserved = {});
// Both records of the task: the one build the start of a conversion makes per task.
OptionBuild OptionTask(const TDVDItem &task, const OptionSettings &settings,
                       const QSet<QString> &reserved = {});

// "crop=w:h:x:y" for a task whose crop rectangle is not the whole source frame, else empty.
QString GetCropFilter(const TDVDItem &task);

// Whether the task's video would be stream-copied into `extension`. Sets the task's Effect and
// upper-cases its VideoEncoder.
bool isCopy(TDVDItem &task, const QString &extension, const OptionSettings &settings);

// `folder` + `name` + `ext`, or with "_1", "_2", ... before the extension while that file exists
// with data or is reserved. A "/" in `ext` becomes "_" (and a NUL is dropped): the name never leaves
// the folder.
QString UniqueOutputName(const QString &folder, const QString &name, const QString &ext,
                         const QSet<QString> &reserved);

