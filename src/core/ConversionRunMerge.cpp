// The merge groups of a conversion run: every member is encoded into a part with the group's common
// settings (silence for a member without sound), then the parts of each group are joined and
// encoded into the group's output.
#include "core/ConversionRun.h"

#include "core/MergeJoin.h"
#include "core/TextHelpers.h"
#include "media/FFEncoder.h"
#include "media/FFJoiner.h"
#include "media/WaveInputAdapter.h"
#include "model/TaskList.h"
#include "platform/Prompt.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// The silence's input: 44.1 kHz 16-bit stereo from a wave-input adapter.
const QString kSilenceInput = QStringLiteral("-f waveinput -ar 44100 -ac 2 -sample_fmt s16");

void resetProgress(TDVDItem &t) {
  t.CurrentDuration = t.TotalDuration = t.Etime = 0;
  t.Progress = 0;
  t._converter = QStringLiteral("0");
  t.TimeString.clear();
}

// A silence of `seconds`: every sample 1 (as quiet as it gets without being digital zero); the
// part's own length ends it earlier.
std::unique_ptr<media::TWaveInputAdapter> silenceOf(double seconds) {
  auto adapter = std::make_unique<media::TWaveInputAdapter>();
  const int64_t samples = int64_t(std::ceil(std::max(seconds, 0.0) * 44100));
  adapter->setOnReadWaveData([samples](void *buffer, const media::TWaveInfo &info) {
    const int frames = info.FrameSize / 2 / std::max(info.Channels, 1);
    if (info.FrameNumber * frames >= samples) return -1;
    auto *out = static_cast<int16_t *>(buffer);
    std::fill(out, out + int64_t(frames) * info.Channels, int16_t(1));
    return info.FrameSize;
  });
  return adapter;
}

} // namespace

QString ConversionRun::mergeFolder() const {
  QString folder = m_settings.options.dataFolder;
  if (folder.isEmpty()) return {};
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder + QStringLiteral("MergeVideo/");
}

ConversionRun::MergeGroup *ConversionRun::groupOf(int taskIndex) {
  for (MergeGroup &g : m_groups)
    if (g.taskIndex == taskIndex) return &g;
  return nullptr;
}

PDVDItem ConversionRun::rowOfJob(int k) const {
  if (k < 0 || k >= int(m_jobs.size())) return {};
  if (m_jobs[k].IsMergePart)
    for (const MergeGroup &g : m_groups)
      if (g.taskIndex == m_jobs[k].TaskIndex) return g.task;
  return taskOfJob(k);
}

void ConversionRun::addMergeGroup(int index, const PDVDItem &group, QSet<QString> &reserved) {
  std::vector<PDVDItem> members;
  for (const PDVDItem &m : group->MergeItem)
    if (m) members.push_back(m);
  if (members.empty()) return; // a group without members has nothing to join
  if (m_groups.empty()) {
    const QString folder = mergeFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
      Prompt::tips(
          0, QStringLiteral("おっと！マージフォルダを作成できません。!\r\rSolutions:\r1. "
                            "管理者アカウントではありません。管理者アカウントをログインしてください。 \r"
                            "    その後もう一度試行してください。\r2. ディスクスペースを確認してください。"));
      return;
    }
    ClearMergeFolder(folder);
  }

  // The common settings: the members' bitrates, rates and channels, and the frame size of those
  // that keep their source size.
  std::vector<MemberSize> sizes;
  for (const PDVDItem &m : members)
    sizes.push_back({m->S_WIDTH, m->S_HEIGHT});
  const QSize common = CommonMergeSize(sizes);
  bool fillSize = false;
  std::vector<MergeValues> values;
  for (const PDVDItem &m : members) {
    if (m->S_WIDTH <= 0) continue;
    if (m->Width == -1 || m->Height == -1) fillSize = true;
    values.push_back(Get5vluae_xp(OutputOptions(*m, m_settings.options).output.Options));
  }

  MergeGroup g;
  g.taskIndex = index;
  g.task = group;
  g.mergeOptions = MergeOptions(values);
  resetProgress(*group);
  OptionSettings settings = m_settings.options;
  const int firstJob = int(m_jobs.size());
  const size_t firstSilence = m_silences.size();
  for (size_t k = 0; k < members.size(); ++k) {
    TDVDItem &m = *members[k];
    resetProgress(m);
    if (fillSize && !common.isEmpty()) {
      m.Width = common.width();
      m.Height = common.height();
    }
    TDVDItem part = m;
    part.Merge = true;
    part.Merge_index = group->Merge_index;
    settings.mergePartNumber = int(g.parts.size());
    const OptionBuild b = OptionTask(part, settings, reserved);
    if (!b.built) continue;
    if (b.writeBack) b.fields.applyTo(m);
    m_threadTotal += b.threads;
    const bool silent = m.AudioStreamCount < 1;
    const int64_t length = m.Clip && m.EndTime > m.StartTime ? m.EndTime - m.StartTime : m.FDuration;
    const QStringList options =
        MergePartOptions(g.mergeOptions, b.output.Options, m.FirstVideoStream,
                         silent ? FloatToDotStr(double(length) / 1000000) : QString());
    QString error;
    const int task = m_encoder.AddTask(b.input.FileName, b.input.Options);
    if (task < 0) {
      error = QStringLiteral("タイトルオープンエラー: ") + m_encoder.LastErrMsg();
    } else {
      if (silent) {
        m_silences.push_back(silenceOf(SilentAudioSeconds(length).toDouble()));
        if (m_encoder.AddInput(task, m_silences.back()->identityText(), kSilenceInput) < 0)
          error = QStringLiteral("変換できません、エラー: ") + m_encoder.LastErrMsg();
      }
      const bool hook = b.output.VideoInputHook || b.output.BurnSubtitles;
      if (error.isEmpty() && m_encoder.SetOutput(task, b.output.FileName, options, 0, hook) < 0)
        error = QStringLiteral("変換できません、エラー: ") + m_encoder.LastErrMsg();
    }
    if (!error.isEmpty()) {
      // A group that lacks a member is no merge: its parts are taken out again (they are the
      // encoder's last tasks, so no other job moves).
      while (m_encoder.TasksCount() > firstJob)
        m_encoder.RemoveTask(m_encoder.TasksCount() - 1);
      m_jobs.resize(firstJob);
      m_jobTasks.resize(firstJob);
      m_silences.resize(firstSilence);
      group->done = false;
      Prompt::tips(0, error);
      return;
    }
    reserved.insert(b.output.FileName);
    TEncodeJob job;
    job.TaskIndex = index;
    job.IsMergePart = true;
    job.PartIndex = int(k);
    job.OutputFile = b.output.FileName;
    job.BurnSubtitles = b.output.BurnSubtitles;
    m_jobs.push_back(job);
    m_jobTasks.push_back(members[k]); // the member's own effects and subtitles are drawn
    g.parts << b.output.FileName;
    g.lastOptions = b.output.Options;
    g.ext = m.EXT;
  }
  if (g.parts.isEmpty()) return;
  g.partsLeft = int(g.parts.size());
  group->done = false;
  m_groups.push_back(std::move(g));
}

void ConversionRun::showPartsProgress(MergeGroup &g) {
  if (g.failed) return;
  int permille = 0, parts = 0;
  for (size_t k = 0; k < m_jobs.size(); ++k) {
    if (!m_jobs[k].IsMergePart || m_jobs[k].TaskIndex != g.taskIndex || !m_jobTasks[k]) continue;
    const TDVDItem &part = *m_jobTasks[k];
    permille += m_jobs[k].State == JobState::Finished ? 1000 : part.Progress * 10 + part._converter.toInt();
    ++parts;
  }
  if (parts == 0) return;
  // The mean of the parts, held at the join's mark. It never moves back, though a part's own
  // figure may when a later report reads less.
  const int before = g.task->Progress * 10 + g.task->_converter.toInt();
  const int shown = std::max(std::min(permille / parts, 900), std::min(before, 900));
  g.task->Progress = shown / 10;
  g.task->_converter = QString::number(shown % 10);
}

void ConversionRun::endMergePart(int task, bool finished, bool exception) {
  TEncodeJob &job = m_jobs[task];
  job.Finished = finished;
  job.State = finished ? JobState::Finished : exception ? JobState::Failed : JobState::Stopped;
  if (const PDVDItem part = taskOfJob(task)) {
    part->Progress = finished ? 100 : 0;
    part->_converter = QStringLiteral("0");
  }
  MergeGroup *g = groupOf(job.TaskIndex);
  if (!g) return;
  --g->partsLeft;
  TDVDItem &row = *g->task;
  row.done = false;
  if (!finished) {
    // One part missing fails the group, with one message; the other groups go on.
    if (exception && !g->failed)
      Prompt::tips(
          0, FailureNotice(QFileInfo(row.OUTPUT).fileName(), m_host.gpuHint(), m_encoder.failure(task)));
    g->failed = true;
    row.Progress = 0;
    row._converter = QStringLiteral("0");
    row.TimeString.clear();
  } else if (g->partsLeft == 0 && !g->failed) {
    row.Progress = 90; // the join finishes it
    row._converter = QStringLiteral("0");
    row.TimeString.clear();
  } else {
    showPartsProgress(*g);
  }
}

bool ConversionRun::startJoins() {
  if (m_stopRequested || m_groups.empty()) return false;
  m_joining = true;
  m_finishedBefore = succeeded();
  m_encoder.ClearTasks();
  m_jobs.clear();
  m_jobTasks.clear();
  QSet<QString> reserved;
  for (MergeGroup &g : m_groups) {
    if (g.failed || g.partsLeft > 0 || g.parts.isEmpty()) continue;
    auto joiner = std::make_unique<media::FFJoiner>();
    joiner->setPadColor(QStringLiteral("Black"));
    joiner->setKeepAspect(false);
    QString error;
    for (const QString &part : g.parts)
      if (!joiner->AddFile(part)) {
        error = joiner->LastErrMsg();
        break;
      }
    const QSize size = JoinFrameSize(g.lastOptions);
    joiner->setDesireVideoWidth(size.width());
    joiner->setDesireVideoHeight(size.height());
    const QString out =
        UniqueOutputName(m_settings.options.outputFolder, QFileInfo(g.task->OUTPUT).fileName(),
                         JoinOutputExtension(g.ext), reserved);
    int task = -1;
    if (error.isEmpty()) {
      task = m_encoder.AddTask(joiner->identityText(), QStringLiteral("-f ffjoin"));
      if (task < 0) error = m_encoder.LastErrMsg();
    }
    if (task >= 0 &&
        m_encoder.SetOutput(task, out, JoinOutputOptions(g.mergeOptions, g.lastOptions, size)) < 0) {
      error = m_encoder.LastErrMsg();
      m_encoder.RemoveTask(task);
    }
    if (!error.isEmpty()) {
      g.failed = true;
      g.task->Progress = 0;
      Prompt::tips(0, QStringLiteral("変換できません、エラー: ") + error);
      continue;
    }
    reserved.insert(out);
    // The join is the group's last stage: its row follows the join from 0, with a time of its own.
    resetProgress(*g.task);
    TEncodeJob job;
    job.TaskIndex = g.taskIndex;
    job.OutputFile = out;
    m_jobs.push_back(job);
    m_jobTasks.push_back(g.task);
    m_joiners.push_back(std::move(joiner));
  }
  if (m_jobs.empty()) return false;
  // The joins run one at a time.
  if (!m_encoder.Start(1)) {
    Prompt::tips(0, QStringLiteral("変換できません、エラー: ") + m_encoder.LastErrMsg());
    m_jobs.clear();
    m_jobTasks.clear();
    return false;
  }
  m_host.repaintList();
  return true;
}
