// The run of a transcode: streams wired from the plan, the read loop over the inputs in time order,
// progress and previews, flushing, and the finished file put in place.
#include "media/internal/TranscodeStages.h"

#include "media/FFLogger.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// Steady clock, so setting the system time does not disturb the intervals. The value has meaning
// only as a difference from another nowMs().
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

// Runs at the end of run whether it finished, failed or was stopped. Output I/O is closed before
// m_part is discarded, so nothing is still writing to the part file. Graphs and outputs hold plain
// pointers to the streams owned by m_files, which is why the files are dropped after them.
void Runner::cleanup() {
  if (m_oc) {
    if (m_oc->pb && !(m_oc->oformat->flags & AVFMT_NOFILE)) avio_closep(&m_oc->pb);
    avformat_free_context(m_oc);
    m_oc = nullptr;
  }
  m_queue.clear();
  m_graphs.clear();
  m_outs.clear();
  m_files.clear();
  sws_freeContext(m_previewSws);
  m_previewSws = nullptr;
  m_part.discard();
}

// Records the identity of each regular source file before the inputs are opened, for
// sourcesUnchanged to compare with later. A path that cannot be examined now is not watched.
void Runner::markSources() {
  m_sources.clear();
  for (const auto &in : m_taskInputs) {
    struct stat st {};
    // Sources of the layer (screen, joiner, wave input) name no file; they are not watched.
    if (::stat(QFile::encodeName(in->fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    m_sources.push_back({in->fileName, st.st_dev, st.st_ino, st.st_size, st.st_mtim});
  }
}

// Device and inode reveal a file replaced by another of the same size; size and modification time
// reveal one rewritten in place. The first difference sets both m_cause and the message.
bool Runner::sourcesUnchanged() {
  for (const SourceMark &m : m_sources) {
    struct stat st {};
    if (::stat(QFile::encodeName(m.path).constData(), &st) != 0) {
      m_cause = TaskFailure::SourceGone;
      return fail(planError(QStringLiteral("input file '%1' was deleted during the conversion").arg(m.path)));
    }
    if (st.st_dev != m.device || st.st_ino != m.inode || st.st_size != m.size ||
        st.st_mtim.tv_sec != m.modified.tv_sec || st.st_mtim.tv_nsec != m.modified.tv_nsec) {
      m_cause = TaskFailure::SourceChanged;
      return fail(planError(QStringLiteral("input file '%1' was changed during the conversion").arg(m.path)));
    }
  }
  return true;
}

bool Runner::putInPlace(RunReport *report) {
  // The finished file takes its name without ever replacing a file: a name taken meanwhile (by an
  // empty file too) gives the first free "_1", "_2", ... form of it, as output names are chosen.
  // Only an output asked to overwrite replaces what is there.
  const bool replace = m_output.overwrite || m_plan.options.overwrite;
  QString written = m_output.fileName;
  // Both ways of moving meet in one test: rename reports failure by a nonzero result,
  // moveToFreeName by an empty name. On success written holds the name really given, which may
  // differ from the one asked for.
  if (replace ? ::rename(QFile::encodeName(m_part.path()).constData(),
                         QFile::encodeName(m_output.fileName).constData()) != 0
              : (written = moveToFreeName(m_part.path(), m_output.fileName)).isEmpty()) {
    // Saved at once, because building the message below may itself change errno.
    const int err = errno;
    return failWith(writeFailureOfErrno(err),
                    planError(QStringLiteral("cannot move the finished file to '%1': %2")
                                  .arg(m_output.fileName, QString::fromLocal8Bit(strerror(err)))));
  }
  // Must come before the cleanup that ends the run, since that calls m_part.discard().
  m_part.release();
  report->writtenFile = written;
  return true;
}

// Turns the plan into linked objects without handling any media data. m_files, m_graphs and m_outs
// own the parts; the links between them are plain pointers, so these objects must stay at their
// addresses until cleanup.
bool Runner::buildStreams() {
  const OutputOptions &o = m_plan.options;
  m_outStart = o.start.value_or(0);
  // A duration counts from the start and wins over a stop: start 5, duration 10 and stop 12 give
  // an end of 15. With neither, m_outEnd keeps its value.
  if (o.duration)
    m_outEnd = m_outStart + *o.duration;
  else if (o.stop)
    m_outEnd = *o.stop;

  FilterGraph *complex = nullptr;
  if (!m_plan.complexDesc.isEmpty()) {
    auto fg = std::make_unique<FilterGraph>();
    fg->desc = m_plan.complexDesc;
    fg->simple = false;
    for (const ComplexInput &ci : m_plan.complexInputs) {
      auto gi = std::make_unique<GraphInput>();
      gi->graph = fg.get();
      gi->source = m_files[ci.file]->streams[ci.stream].get();
      gi->kind = ci.kind;
      gi->subPicture = gi->source->kind == MediaKind::Subtitle;
      gi->source->consumers.push_back(gi.get());
      fg->inputs.push_back(std::move(gi));
    }
    // Makes empty slots, which the loop over the planned streams fills by index as it meets the
    // outputs of the complex graph.
    fg->outputs.resize(m_plan.complexOutputs.size());
    complex = fg.get();
    m_graphs.push_back(std::move(fg));
  }

  // Each planned stream takes one of four routes: packet copy, subtitle, an output of the shared
  // complex graph, or a filter graph of its own with one input and one output. It ends up in
  // m_outs at the same index as in the plan.
  for (int i = 0; i < int(m_plan.streams.size()); ++i) {
    const StreamPlan &sp = m_plan.streams[i];
    auto o = std::make_unique<OutStream>();
    o->index = i;
    o->plan = &sp;
    o->kind = sp.kind;
    // A stream fed by the complex graph may have no source file and leaves src null. The other
    // routes use src without a test, so the plan must name a file for them.
    InStream *src = sp.file >= 0 ? m_files[sp.file]->streams[sp.stream].get() : nullptr;
    if (sp.copy) {
      o->source = src;
      src->copies.push_back(o.get());
    } else if (sp.kind == MediaKind::Subtitle) {
      o->source = src;
      src->subtitleOutputs.push_back(o.get());
    } else if (sp.complexOutput >= 0) {
      auto go = std::make_unique<GraphOutput>();
      go->graph = complex;
      go->ost = o.get();
      o->filter = go.get();
      complex->outputs[sp.complexOutput] = std::move(go);
    } else {
      auto fg = std::make_unique<FilterGraph>();
      fg->desc = sp.filters;
      auto gi = std::make_unique<GraphInput>();
      gi->graph = fg.get();
      gi->source = src;
      gi->kind = sp.kind;
      src->consumers.push_back(gi.get());
      fg->inputs.push_back(std::move(gi));
      auto go = std::make_unique<GraphOutput>();
      go->graph = fg.get();
      go->ost = o.get();
      o->filter = go.get();
      fg->outputs.push_back(std::move(go));
      m_graphs.push_back(std::move(fg));
    }
    m_outs.push_back(std::move(o));
  }

  // The frame hook and the upright turn act on decoded video before any filter graph.
  bool hookTaken = false;
  // Builds the filter chain that one decoded video stream passes before it fans out to its
  // consumers. Streams that are not video, have no graph consumer or already have a chain are left
  // alone, so a source shared by several outputs is prepared once. Deinterlacing comes first
  // because it relies on the original rows, which a turn would move.
  auto prepareHead = [&](InStream *is) {
    if (!is || is->kind != MediaKind::Video || is->consumers.empty() || is->needsHead) return;
    QStringList chain;
    if (o.deinterlace) chain << QStringLiteral("yadif");
    // Angles within one degree of a quarter turn use the exact transpose or flips, so 90.4 gives
    // transpose=clock. Others above one degree, such as 45, go through the general rotate filter,
    // and 0.5 adds nothing.
    const double theta = streamRotation(is->st);
    if (std::fabs(theta - 90) < 1.0)
      chain << QStringLiteral("transpose=clock");
    else if (std::fabs(theta - 180) < 1.0)
      chain << QStringLiteral("hflip,vflip");
    else if (std::fabs(theta - 270) < 1.0)
      chain << QStringLiteral("transpose=cclock");
    else if (std::fabs(theta) > 1.0)
      chain << QStringLiteral("rotate=%1*PI/180").arg(theta);
    // Added last, so the hook gets deinterlaced, upright pictures in bgr24. Only the first
    // eligible stream, in the order of m_outs, is hooked.
    if (m_output.videoInputHook && m_hooks.frameHook && !hookTaken) {
      chain << QStringLiteral("format=bgr24");
      is->hooked = true;
      hookTaken = true;
    }
    is->headChain = chain.join(u',');
    is->needsHead = !chain.isEmpty();
  };
  for (const auto &out : m_outs) {
    if (out->filter && out->filter->graph->simple)
      prepareHead(out->filter->graph->inputs[0]->source);
    else if (out->filter)
      for (const auto &gi : out->filter->graph->inputs)
        prepareHead(gi->source);
  }
  return true;
}

// Limited to one report per progressIntervalMs unless forced. The position is the furthest end
// muxed on any output, and the rate is an average over the whole run: 300 frames after 12 seconds
// give 25.
void Runner::reportProgress(bool force) {
  if (!m_hooks.progress) return;
  const int64_t now = nowMs();
  if (!force && now - m_lastProgress < m_hooks.progressIntervalMs) return;
  m_lastProgress = now;
  int64_t current = 0;
  for (const auto &o : m_outs)
    current = std::max(current, o->lastMuxEnd);
  const double elapsed = double(now - m_started) / 1000.0;
  m_hooks.progress(current, m_plan.totalDuration, elapsed > 0 ? double(m_videoFrames) / elapsed : 0.0);
}

void Runner::maybePreview(const AVFrame *frame) {
  if (!m_hooks.preview) return;
  const int64_t now = nowMs();
  if (now - m_lastPreview < 1000) return;
  // Set before the picture is made, so a failed attempt also waits a full second before the next
  // one.
  m_lastPreview = now;
  QImage image;
  // This format follows the machine's byte order, as QImage::Format_RGB32 does. Format and image
  // must be changed together in both branches.
  AVPixelFormat format = AV_PIX_FMT_RGB32;
  if (!m_hooks.previewSize.isEmpty()) {
    // The caller's own size: the receiver only swaps the picture in.
    image = QImage(m_hooks.previewSize, QImage::Format_RGB888);
    format = AV_PIX_FMT_RGB24;
  } else {
    const int maxW = 160, maxH = 120;
    // The scale ignores the pixel aspect ratio, so the width can pass the limit once it is
    // applied. A 1440x1080 frame with ratio 4:3 gives 213x120 at first, and the correction below
    // makes it 160x90.
    double scale = std::min(double(maxW) / frame->width, double(maxH) / frame->height);
    const double sar = frame->sample_aspect_ratio.num > 0 ? av_q2d(frame->sample_aspect_ratio) : 1.0;
    int w = std::max(2, int(std::lround(frame->width * sar * scale)));
    int h = std::max(2, int(std::lround(frame->height * scale)));
    if (w > maxW) {
      h = std::max(2, int(std::lround(double(h) * maxW / w)));
      w = maxW;
    }
    image = QImage(w, h, QImage::Format_RGB32);
  }
  if (image.isNull()) return;
  // Reuses the scaler while sizes and formats stay the same and replaces it when they change. The
  // result has to be stored back because the old context may have been freed.
  m_previewSws =
      sws_getCachedContext(m_previewSws, frame->width, frame->height, AVPixelFormat(frame->format),
                           image.width(), image.height(), format, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_previewSws) return;
  uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
  // QImage may pad its rows, so the stride comes from bytesPerLine and not from the width.
  int lines[4] = {int(image.bytesPerLine()), 0, 0, 0};
  sws_scale(m_previewSws, frame->data, frame->linesize, 0, frame->height, dst, lines);
  m_hooks.preview(image);
}

// Drains the pipeline from its source end: decoders and head chains first, then graph inputs,
// graphs, and finally encoders. Ending a later stage sooner would lose the frames an earlier one
// still holds.
bool Runner::flushAll() {
  for (const auto &f : m_files)
    for (const auto &is : f->streams) {
      if (!is->dec || is->kind == MediaKind::Subtitle) continue;
      // The null packet makes the decoder hand out the frames it has kept back.
      if (!decodePacket(*is, nullptr)) return false;
      if (is->head.graph) {
        // What the deinterlacer still holds comes out now.
        const int ret = av_buffersrc_close(is->head.src, AV_NOPTS_VALUE, 0);
        if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
        if (!drainHead(*is)) return false;
      }
    }
  for (const auto &fg : m_graphs)
    for (const auto &gi : fg->inputs)
      if (!closeInput(*gi)) return false;
  for (const auto &fg : m_graphs)
    if (!pullGraph(*fg, true)) return false;
  for (const auto &o : m_outs) {
    if (o->finished) continue;
    // An encoder not opened by now is opened without a frame to take its settings from, so that
    // this output can still be finished.
    if (!o->initialized && !o->plan->copy && o->kind != MediaKind::Subtitle && !initEncoder(*o, nullptr))
      return false;
    if (!finishOutput(*o)) return false;
  }
  // Counts a stream as damaged only when packets arrived, errors occurred and not one frame came
  // out. Errors beside good frames do not fail the task.
  for (const auto &f : m_files)
    for (const auto &is : f->streams)
      if (is->dec && is->packets > 0 && is->frames == 0 && is->errors > 0)
        return failWith(TaskFailure::Damaged,
                        planError(QStringLiteral("could not decode stream #%1:%2 of '%3'")
                                      .arg(f->index)
                                      .arg(is->index)
                                      .arg(m_taskInputs[f->index]->fileName)));
  // Another attempt, since outputs may have become ready just now while flushing. Without a header
  // there is no file to finish, so that is reported as a failure.
  if (!maybeWriteHeader()) return false;
  if (!m_headerWritten) return fail(planError(QStringLiteral("nothing could be written to the output file")));
  return true;
}

// Opens everything, reads until the outputs are finished or the inputs used up, then flushes,
// writes the trailer, closes the file and moves it into place. The part file takes its final name
// only after all those steps have succeeded.
RunResult Runner::run(RunReport *report) {
  m_started = nowMs();
  markSources();
  auto failed = [&]() {
    // A source that went away or changed meanwhile explains the failure better than what it caused.
    const QString first = std::exchange(m_error, QString());
    if (sourcesUnchanged()) m_error = first;
    report->error = m_error.isEmpty() ? planError(QStringLiteral("conversion failed")) : m_error;
    report->cause = m_cause;
    cleanup();
    return RunResult::Failed;
  };
  auto stopped = [&]() {
    report->error.clear();
    cleanup();
    return RunResult::Stopped;
  };
  if (!openInputs() || !buildStreams() || !openDecoders() || !openOutput() || !maybeWriteHeader())
    return failed();
  for (;;) {
    if (stopRequested()) return stopped();
    if (allOutputsFinished()) break;
    // Takes the unfinished input that is furthest behind, which keeps the inputs close together in
    // time. With last times 4.0 and 2.5 the second is read; on a tie the earlier file in the list
    // goes first.
    InFile *next = nullptr;
    for (const auto &f : m_files)
      if (!f->eof && (!next || f->lastTime < next->lastTime)) next = f.get();
    if (!next) break;
    if (!readOne(*next)) return failed();
  }
  if (!flushAll()) return failed();
  // A stop requested during the flush is still obeyed. From here on the output is completed
  // without asking again.
  if (stopRequested()) return stopped();
  int ret = av_write_trailer(m_oc);
  if (ret < 0) {
    failWith(outputFailure(ret), planError(QStringLiteral("Error writing trailer: ") + avErrorText(ret)));
    return failed();
  }
  if (m_oc->pb && !(m_oc->oformat->flags & AVFMT_NOFILE)) {
    // Closed here and not left to cleanup, because closing writes out the last buffered bytes and
    // its error must be seen before the file gets its name. It also clears pb, so cleanup does not
    // close it twice.
    ret = avio_closep(&m_oc->pb);
    if (ret < 0) {
      failWith(outputFailure(ret),
               planError(QStringLiteral("Error closing the output file: ") + avErrorText(ret)));
      return failed();
    }
  }
  // The sources are compared once more before the move, so output made from a file that changed
  // during the run is not put in place.
  if (!sourcesUnchanged() || !putInPlace(report)) return failed();
  reportProgress(true);
  cleanup();
  return RunResult::Finished;
}

RunResult runTask(std::vector<std::unique_ptr<TaskInput>> &inputs, const TaskOutput &output,
                  const RunHooks &hooks, RunReport *report) {
  if (!output.plan) {
    report->error = planError(QStringLiteral("the task has no output"));
    return RunResult::Failed;
  }
  Runner runner(inputs, output, hooks);
  const RunResult result = runner.run(report);
  // Only failures are logged. A stopped run has an empty error text and passes quietly.
  if (result == RunResult::Failed) FFLogger::post(AV_LOG_ERROR, report->error);
  return result;
}

} // namespace media
