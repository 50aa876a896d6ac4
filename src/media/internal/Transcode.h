#pragma once
// `TaskInput`, `TaskOutput`, `runTask`: one conversion task: its inputs, the output plan worked out
// from the option text, and the run itself.
#include "media/OptionText.h"
#include "media/TaskFailure.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

struct TaskInput {
  QString fileName;
  QStringList optionTokens;
  InputOptions options;
  AVFormatContext *ctx = nullptr; // opened when added; used by the first run, then reopened
  ~TaskInput();
};

// Opens an input for a task; null with `error` (containing "Error") when it cannot.
std::unique_ptr<TaskInput> openTaskInput(const QString &fileName, const QStringList &optionTokens,
                                         QString *error);

struct OutputPlan; // worked out from the option text against the task's inputs

struct TaskOutput {
  QString fileName;
  QStringList optionTokens;
  int tag = 0;
  bool videoInputHook = false;
  bool overwrite = false;
  std::shared_ptr<OutputPlan> plan;
};

// Checks the output against the inputs (stream selection, encoders, values, the target file) and
// fills `output.plan`. False with `error` (containing "Error") when the task cannot run, and its
// cause in `cause` when one is given and the cause is known.
bool planOutput(const std::vector<std::unique_ptr<TaskInput>> &inputs, TaskOutput &output, QString *error,
                TaskFailure *cause = nullptr);

// The bytes a task of this plan may hold in memory at once, estimated when it was planned.
int64_t planMemoryEstimate(const OutputPlan &plan);

struct RunHooks {
  const std::atomic<bool> *stop = nullptr;
  // Progress: microseconds written, the total expected, frames per second.
  std::function<void(int64_t, int64_t, double)> progress;
  // A small picture of the frame being encoded, about once a second (empty: no previews).
  std::function<void(const QImage &)> preview;
  // The previews' size: stretched to exactly this size as 24-bit R,G,B; when empty, fitted into
  // 160 x 120 with the frame's aspect as 32-bit RGB.
  QSize previewSize;
  // Each decoded frame of the first video path as a 24-bit B,G,R image; its time from the output start.
  std::function<void(QImage &, int64_t)> frameHook;
  int64_t progressIntervalMs = 250;
};

enum class RunResult { Finished, Stopped, Failed };

// How a run ended beyond its result: the error text of a failure and its cause, and the name the
// finished file was given (the output's name, or the first free "_1", "_2", ... form of it).
struct RunReport {
  QString error;
  TaskFailure cause = TaskFailure::Unknown;
  QString writtenFile;
};

// Runs the task to its end on the calling thread. A stopped or failed run leaves no output file,
// and the finished file never replaces a file.
RunResult runTask(std::vector<std::unique_ptr<TaskInput>> &inputs, const TaskOutput &output,
                  const RunHooks &hooks, RunReport *report);

} // namespace media
