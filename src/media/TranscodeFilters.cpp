// The filter graphs of a transcode: frames pushed into the graphs, the graphs built once every input
// knows its format, and filtered frames pulled towards the encoders.
#include "media/internal/TranscodeStages.h"

#include "media/FFLogger.h"

#include <algorithm>
#include <limits>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace media {

namespace {

// An input that ended without a frame counts as ready too; otherwise the frames queued on the
// graph's other inputs would wait for it to the end of the run.
bool allInputsReady(const FilterGraph &fg) {
  for (const auto &gi : fg.inputs)
    if (!gi->gotFormat && !gi->eof) return false;
  return true;
}

// The formats an encoder is offered. As FFmpeg's tool does at normal strictness, the MJPEG
// encoder gets only the full-range formats: its limited-range ones need unofficial strictness.
const AVPixelFormat *encoderPixFmts(const AVCodec *codec) {
  static const AVPixelFormat mjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                        AV_PIX_FMT_NONE};
  if (!codec) return nullptr;
  if (qstrcmp(codec->name, "mjpeg") == 0) return mjpeg;
  return codec->pix_fmts;
}

// Gives the argument of the format filter: one name when a format was asked for, otherwise the
// encoder's whole list joined by bars. For mjpeg without a wish that is
// yuvj420p|yuvj422p|yuvj444p. An empty result tells configureGraph to leave the filter out.
QString pixFmtList(const AVCodec *codec, AVPixelFormat wanted, AVPixelFormat source) {
  const AVPixelFormat *offered = encoderPixFmts(codec);
  QStringList names;
  if (wanted != AV_PIX_FMT_NONE) {
    if (offered) {
      bool supported = false;
      for (const AVPixelFormat *p = offered; *p != AV_PIX_FMT_NONE; ++p)
        supported = supported || *p == wanted;
      if (!supported) {
        // As FFmpeg's tool does: the closest format the encoder takes.
        AVPixelFormat best = AV_PIX_FMT_NONE;
        // The search starts from AV_PIX_FMT_NONE, against which the first offered format wins.
        // Each later one is then weighed against the best so far by what converting from the
        // wanted format would lose.
        for (const AVPixelFormat *p = offered; *p != AV_PIX_FMT_NONE; ++p)
          best = av_find_best_pix_fmt_of_2(best, *p, wanted, 0, nullptr);
        FFLogger::post(AV_LOG_WARNING, QStringLiteral("Incompatible pixel format '%1' for codec '%2', "
                                                      "auto-selecting format '%3'")
                                           .arg(QString::fromUtf8(av_get_pix_fmt_name(wanted)),
                                                QString::fromUtf8(codec->name),
                                                QString::fromUtf8(av_get_pix_fmt_name(best))));
        wanted = best;
      }
    }
    return QString::fromUtf8(av_get_pix_fmt_name(wanted));
  }
  Q_UNUSED(source);
  if (!offered) return QString();
  for (const AVPixelFormat *p = offered; *p != AV_PIX_FMT_NONE; ++p)
    names << QString::fromUtf8(av_get_pix_fmt_name(*p));
  return names.join(u'|');
}

// Microseconds become seconds in fixed notation, so 1500000 gives 1.500000 and a large time does
// not turn into an exponent.
QString timeArg(int64_t us) { return QString::number(double(us) / AV_TIME_BASE, 'f', 6); }

// Appends one filter to a chain: it is created inside the graph, which owns it, and linked behind
// last. The caller's last and lastPad move on only when both steps succeed, so calls can be strung
// together. Later links leave from pad 0, since just the first may start at another pad of a
// parsed filter.
bool linkNew(AVFilterGraph *g, AVFilterContext **last, int *lastPad, const char *filter, const QString &args,
             const char *name) {
  AVFilterContext *ctx = nullptr;
  const QByteArray a = args.toUtf8();
  int ret = avfilter_graph_create_filter(&ctx, avfilter_get_by_name(filter), name,
                                         a.isEmpty() ? nullptr : a.constData(), nullptr, g);
  if (ret < 0) return false;
  ret = avfilter_link(*last, unsigned(*lastPad), ctx, 0);
  if (ret < 0) return false;
  *last = ctx;
  *lastPad = 0;
  return true;
}

} // namespace

// Feeds one frame to a graph input. Until the graph exists the frame is queued, and the call that
// makes the last input ready builds the graph, which then consumes the queues. The caller keeps
// its frame in either case, as deliver passes the same one to several inputs.
bool Runner::pushToInput(GraphInput &gi, AVFrame *frame) {
  FilterGraph &fg = *gi.graph;
  bool changed = false;
  // The first frame sets the format. After that, video is compared by size and pixel format, audio
  // by rate, sample format and channel layout. A sub-picture input keeps the format it has.
  if (!gi.gotFormat) {
    changed = true;
  } else if (gi.kind == MediaKind::Video && !gi.subPicture) {
    changed = frame->width != gi.width || frame->height != gi.height || frame->format != gi.format;
  } else if (gi.kind == MediaKind::Audio) {
    changed = frame->sample_rate != gi.sampleRate || frame->format != gi.format ||
              av_channel_layout_compare(&frame->ch_layout, &gi.layout) != 0;
  }
  if (changed) {
    gi.gotFormat = true;
    gi.width = frame->width;
    gi.height = frame->height;
    gi.format = frame->format;
    gi.sar = frame->sample_aspect_ratio;
    gi.sampleRate = frame->sample_rate;
    av_channel_layout_uninit(&gi.layout);
    av_channel_layout_copy(&gi.layout, &frame->ch_layout);
    gi.timeBase = frame->time_base;
    // A buffer source is created for one fixed format, so a change such as 1280x720 to 1920x1080
    // needs a new graph. With fg.graph null again, this frame takes the queueing path below and
    // triggers the rebuild there.
    if (fg.graph) {
      // Take what the old graph holds, then build it again for the new format.
      if (!pullGraph(fg, false)) return false;
      avfilter_graph_free(&fg.graph);
      // The filter contexts were freed with the graph. Clearing the pointers keeps closeInput and
      // pullGraph from using them before configureGraph sets new ones.
      for (const auto &other : fg.inputs)
        other->src = nullptr;
      for (const auto &go : fg.outputs)
        go->sink = nullptr;
    }
  }
  if (!fg.graph) {
    // Frames wait here only until the graph's other inputs have their first ones.
    if (gi.queue.size() >= size_t(gi.kind == MediaKind::Video ? kQueuedVideoFrames : kQueuedAudioFrames))
      return failWith(TaskFailure::OutOfMemory,
                      planError(QStringLiteral("too many frames waiting for the other inputs of the filter "
                                               "graph")));
    // The clone shares the picture or sample data by reference, so a waiting frame costs no copy
    // of its own.
    FramePtr copy(av_frame_clone(frame));
    if (!copy) return fail(planError(QStringLiteral("out of memory")));
    gi.queue.push_back(std::move(copy));
    if (!allInputsReady(fg)) return true;
    // This frame is already in the queue, and configureGraph sends the queue, so it must not be
    // pushed a second time below.
    return configureGraph(fg);
  }
  // The heartbeat comes before the frame enters the graph, with the frame's time in microseconds.
  // The replay of queued frames in configureGraph keeps the same order.
  if (gi.kind == MediaKind::Video && frame->pts != AV_NOPTS_VALUE &&
      !subPictureHeartbeat(fg, av_rescale_q(frame->pts, frame->time_base, kMicro)))
    return false;
  // KEEP_REF leaves the caller's reference intact, and PUSH runs the frame through the filters at
  // once, so the pull that follows finds what it produced.
  const int ret =
      av_buffersrc_add_frame_flags(gi.src, frame, AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
  if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
  return pullGraph(fg, false);
}

// Builds the graph in a fixed order: parse the description, put a source on each open input and a
// conversion chain with a sink on each open output, configure, open the audio encoders, replay the
// queued frames, and finally close the inputs that have already ended. Each input's format must be
// stored before the call.
bool Runner::configureGraph(FilterGraph &fg) {
  avfilter_graph_free(&fg.graph);
  fg.graph = avfilter_graph_alloc();
  if (!fg.graph) return fail(planError(QStringLiteral("out of memory")));
  // Applies to the scalers libavfilter inserts by itself. The string must come from av_strdup
  // because the graph frees it.
  fg.graph->scale_sws_opts = av_strdup("flags=bicubic");
  QString desc = fg.desc;
  // Without a description the graph still needs one filter between source and sink, so a
  // pass-through of the right media type stands in.
  if (desc.isEmpty())
    desc = fg.inputs[0]->kind == MediaKind::Audio ? QStringLiteral("anull") : QStringLiteral("null");
  AVFilterInOut *ins = nullptr, *outs = nullptr;
  // The pads left unconnected come back as two lists. They are matched by position: the first open
  // input belongs to fg.inputs[0], the second to fg.inputs[1].
  int ret = avfilter_graph_parse2(fg.graph, desc.toUtf8().constData(), &ins, &outs);
  // Failures from here until the lists are released must go through this helper, which frees both
  // lists before it reports.
  auto graphFail = [&](const QString &what) {
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outs);
    return fail(planError(QStringLiteral("Error initializing filters '%1': %2").arg(desc, what)));
  };
  if (ret < 0) return graphFail(avErrorText(ret));
  int n = 0;
  for (AVFilterInOut *in = ins; in; in = in->next, ++n) {
    // Checked before the index is used, since the description decides how many open inputs there
    // are.
    if (n >= int(fg.inputs.size())) return graphFail(QStringLiteral("more filter inputs than streams"));
    GraphInput &gi = *fg.inputs[n];
    QString args;
    const char *srcName = "buffer";
    if (gi.kind == MediaKind::Video) {
      AVRational fr = av_guess_frame_rate(gi.source->file->ctx, gi.source->st, nullptr);
      // The pixel format is passed as its number. An aspect ratio of 0/0 becomes 0/1, which stands
      // for unknown and avoids a zero denominator.
      args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                 .arg(gi.width)
                 .arg(gi.height)
                 .arg(gi.format)
                 .arg(gi.timeBase.num)
                 .arg(gi.timeBase.den)
                 .arg(std::max(gi.sar.num, 0))
                 .arg(std::max(gi.sar.den, 1));
      if (fr.num > 0 && fr.den > 0 && !gi.subPicture)
        args += QStringLiteral(":frame_rate=%1/%2").arg(fr.num).arg(fr.den);
    } else {
      srcName = "abuffer";
      char layout[128] = {0};
      av_channel_layout_describe(&gi.layout, layout, sizeof layout);
      args = QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:channel_layout=%5")
                 .arg(gi.timeBase.num)
                 .arg(gi.timeBase.den)
                 .arg(gi.sampleRate)
                 .arg(QString::fromUtf8(av_get_sample_fmt_name(AVSampleFormat(gi.format))))
                 .arg(QString::fromUtf8(layout));
    }
    const QByteArray a = args.toUtf8();
    ret = avfilter_graph_create_filter(&gi.src, avfilter_get_by_name(srcName), nullptr, a.constData(),
                                       nullptr, fg.graph);
    if (ret < 0) return graphFail(avErrorText(ret));
    AVFilterContext *last = gi.src;
    int pad = 0;
    // After a seek, handleFrame lets through an audio frame that straddles time zero. One running
    // from -10 ms to +11 ms loses its first 10 ms here, which makes the start exact to the sample.
    if (gi.kind == MediaKind::Audio && gi.source->file->options->start &&
        !linkNew(fg.graph, &last, &pad, "atrim", QStringLiteral("start=0"), nullptr))
      return graphFail(QStringLiteral("cannot trim the input"));
    ret = avfilter_link(last, unsigned(pad), in->filter_ctx, unsigned(in->pad_idx));
    if (ret < 0) return graphFail(avErrorText(ret));
  }
  // Too few open inputs is an error as well, as the frames of the remaining streams would have no
  // source to go to.
  if (n != int(fg.inputs.size())) return graphFail(QStringLiteral("filter inputs do not match the streams"));
  n = 0;
  for (AVFilterInOut *out = outs; out; out = out->next, ++n) {
    if (n >= int(fg.outputs.size())) return graphFail(QStringLiteral("more filter outputs than streams"));
    GraphOutput &go = *fg.outputs[n];
    OutStream &o = *go.ost;
    const StreamPlan &sp = *o.plan;
    // The chain grows from the parsed filter's open pad through conversion and trim to the sink,
    // with last and pad marking its current end.
    AVFilterContext *last = out->filter_ctx;
    int pad = out->pad_idx;
    // With an output range of 2 s to 5 s this gives start=2.000000:duration=3.000000; from 0 to 5
    // s just the duration remains. An unbounded range from 0 gives an empty string, and no trim
    // filter is added.
    const QString trim =
        QStringLiteral("%1%2")
            .arg(m_outStart > 0 ? QStringLiteral("start=%1").arg(timeArg(m_outStart)) : QString())
            .arg(m_outEnd != std::numeric_limits<int64_t>::max() ? QStringLiteral("%1duration=%2")
                                                                       .arg(m_outStart > 0 ? ":" : "")
                                                                       .arg(timeArg(m_outEnd - m_outStart))
                                                                 : QString());
    if (o.kind == MediaKind::Video) {
      int w = sp.width, h = sp.height;
      QString fmts = pixFmtList(sp.encoder, sp.pixFmt, AVPixelFormat(fg.inputs[0]->format));
      if (o.initialized) {
        // The encoder is open already: the picture keeps its size and format.
        w = o.enc->width;
        h = o.enc->height;
        fmts = QString::fromUtf8(av_get_pix_fmt_name(o.enc->pix_fmt));
      }
      // Both sizes must be positive for the scaler to be added; otherwise the picture keeps the
      // size the filters gave it.
      if (w > 0 && h > 0 &&
          !linkNew(fg.graph, &last, &pad, "scale", QStringLiteral("%1:%2").arg(w).arg(h), nullptr))
        return graphFail(QStringLiteral("cannot scale"));
      if (!fmts.isEmpty() &&
          !linkNew(fg.graph, &last, &pad, "format", QStringLiteral("pix_fmts=") + fmts, nullptr))
        return graphFail(QStringLiteral("cannot convert the pixel format"));
      if (!trim.isEmpty() && !linkNew(fg.graph, &last, &pad, "trim", trim, nullptr))
        return graphFail(QStringLiteral("cannot trim"));
      if (!linkNew(fg.graph, &last, &pad, "buffersink", QString(), nullptr))
        return graphFail(QStringLiteral("cannot end the graph"));
    } else if (o.kind == MediaKind::Audio) {
      // Each property is settled on its own: the plan's value first, then the encoder's list, else
      // no restriction. A result can read
      // sample_fmts=fltp:sample_rates=48000:channel_layouts=stereo.
      QStringList parts;
      const AVCodec *c = sp.encoder;
      if (sp.sampleFmt != AV_SAMPLE_FMT_NONE)
        parts << QStringLiteral("sample_fmts=") + QString::fromUtf8(av_get_sample_fmt_name(sp.sampleFmt));
      else if (c && c->sample_fmts) {
        QStringList l;
        for (const AVSampleFormat *p = c->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
          l << QString::fromUtf8(av_get_sample_fmt_name(*p));
        parts << QStringLiteral("sample_fmts=") + l.join(u'|');
      }
      if (sp.sampleRate > 0)
        parts << QStringLiteral("sample_rates=%1").arg(sp.sampleRate);
      else if (c && c->supported_samplerates) {
        QStringList l;
        // The list of rates ends with a zero, and the list of layouts below with an entry of zero
        // channels.
        for (const int *p = c->supported_samplerates; *p; ++p)
          l << QString::number(*p);
        parts << QStringLiteral("sample_rates=") + l.join(u'|');
      }
      if (sp.channels > 0) {
        AVChannelLayout want{};
        // A channel count alone does not name a layout, so the usual one is taken: 2 channels
        // become stereo.
        av_channel_layout_default(&want, sp.channels);
        char buf[128] = {0};
        av_channel_layout_describe(&want, buf, sizeof buf);
        av_channel_layout_uninit(&want);
        parts << QStringLiteral("channel_layouts=") + QString::fromUtf8(buf);
      } else if (c && c->ch_layouts) {
        QStringList l;
        for (const AVChannelLayout *p = c->ch_layouts; p->nb_channels; ++p) {
          char buf[128] = {0};
          av_channel_layout_describe(p, buf, sizeof buf);
          l << QString::fromUtf8(buf);
        }
        parts << QStringLiteral("channel_layouts=") + l.join(u'|');
      }
      if (!parts.isEmpty() && !linkNew(fg.graph, &last, &pad, "aformat", parts.join(u':'), nullptr))
        return graphFail(QStringLiteral("cannot convert the audio format"));
      if (!trim.isEmpty() && !linkNew(fg.graph, &last, &pad, "atrim", trim, nullptr))
        return graphFail(QStringLiteral("cannot trim"));
      if (!linkNew(fg.graph, &last, &pad, "abuffersink", QString(), nullptr))
        return graphFail(QStringLiteral("cannot end the graph"));
    } else {
      return graphFail(QStringLiteral("unsupported filter output"));
    }
    go.sink = last;
  }
  // Linking is finished and the lists are no longer needed. The errors below therefore report
  // directly instead of using graphFail.
  avfilter_inout_free(&ins);
  avfilter_inout_free(&outs);
  if (n != int(fg.outputs.size()))
    return fail(planError(QStringLiteral("Error initializing filters '%1': outputs do not match").arg(desc)));
  // Settles the formats on each link and completes the graph. It must come before frames are
  // pushed and before a sink is asked for its time base.
  ret = avfilter_graph_config(fg.graph, nullptr);
  if (ret < 0)
    return fail(planError(QStringLiteral("Error initializing filters '%1': %2").arg(desc, avErrorText(ret))));

  // Audio encoders open now: their frame size shapes what the graph hands out.
  for (const auto &go : fg.outputs)
    if (go->ost->kind == MediaKind::Audio && !go->ost->initialized && !initEncoder(*go->ost, nullptr))
      return false;

  // The waiting frames go in oldest first. The queue's reference is handed over, hence no
  // KEEP_REF, and pulling after each frame keeps the results from piling up in the sinks.
  for (const auto &gi : fg.inputs) {
    while (!gi->queue.empty()) {
      FramePtr f = std::move(gi->queue.front());
      gi->queue.pop_front();
      if (gi->kind == MediaKind::Video && f->pts != AV_NOPTS_VALUE &&
          !subPictureHeartbeat(fg, av_rescale_q(f->pts, f->time_base, kMicro)))
        return false;
      ret = av_buffersrc_add_frame_flags(gi->src, f.get(), AV_BUFFERSRC_FLAG_PUSH);
      if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
      if (!pullGraph(fg, false)) return false;
    }
  }
  // These inputs ended before the graph existed. The mark is cleared first because closeInput
  // returns at once when it is set, and the new source would then not learn of the end.
  for (const auto &gi : fg.inputs)
    if (gi->eof) {
      gi->eof = false;
      if (!closeInput(*gi)) return false;
    }
  return pullGraph(fg, false);
}

// Marks an input as ended and passes the end on to its buffer source. If the graph was still
// waiting for this input, it may be built here. Repeated calls do nothing.
bool Runner::closeInput(GraphInput &gi) {
  if (gi.eof) return true;
  gi.eof = true;
  if (!gi.graph->graph) {
    if (!gi.gotFormat && !gi.subPicture && gi.source && gi.source->dec) {
      // No frame ever came: take the format from the stream's parameters.
      const AVCodecContext *d = gi.source->dec;
      if (gi.kind == MediaKind::Video && d->width > 0 && d->height > 0 && d->pix_fmt != AV_PIX_FMT_NONE) {
        gi.width = d->width;
        gi.height = d->height;
        gi.format = d->pix_fmt;
        gi.sar = d->sample_aspect_ratio;
        gi.timeBase = gi.source->st->time_base;
        gi.gotFormat = true;
      } else if (gi.kind == MediaKind::Audio && d->sample_rate > 0 && d->sample_fmt != AV_SAMPLE_FMT_NONE &&
                 d->ch_layout.nb_channels > 0) {
        gi.sampleRate = d->sample_rate;
        gi.format = d->sample_fmt;
        av_channel_layout_copy(&gi.layout, &d->ch_layout);
        // Matches the 1/rate time base that handleFrame gives to decoded audio frames.
        gi.timeBase = AVRational{1, d->sample_rate};
        gi.gotFormat = true;
      }
    }
    // Other inputs still owe their first frame. The mark stays set, and configureGraph closes this
    // input once the graph is built.
    if (!allInputsReady(*gi.graph)) return true;
    bool any = false;
    for (const auto &other : gi.graph->inputs)
      any = any || other->gotFormat;
    // When no input has a format there is nothing to describe to a buffer source, so the graph is
    // left unbuilt and this is not an error.
    if (!any) return true;
    // With a known format the mark is lifted during the build, so that configureGraph leaves the
    // closing to the code below. Without one it stays set, configureGraph does the closing, and
    // this call returns right after.
    gi.eof = false;
    bool formatKnown = gi.gotFormat;
    if (!formatKnown) gi.eof = true;
    if (!configureGraph(*gi.graph)) return false;
    if (!formatKnown) return true;
    gi.eof = true;
  }
  if (!gi.src) return true;
  const int ret = av_buffersrc_close(gi.src, AV_NOPTS_VALUE, AV_BUFFERSRC_FLAG_PUSH);
  if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
  // Closing the source makes the filters release what they held back, so the outputs are read once
  // more.
  return pullGraph(*gi.graph, false);
}

// Takes from each sink what the graph can give now and hands it to the encoder. Without a graph
// there is nothing to take, and that counts as success.
bool Runner::pullGraph(FilterGraph &fg, bool final) {
  if (!fg.graph) return true;
  for (const auto &go : fg.outputs) {
    // An output that reported its end is skipped, which keeps finishOutput from being called for
    // it again on later pulls.
    if (!go->sink || go->eof) continue;
    // Filters may change the time base, so the sink's is used and stamped on each frame before
    // encoding.
    const AVRational tb = av_buffersink_get_time_base(go->sink);
    for (;;) {
      FramePtr frame = newFrame();
      // Asking (rather than only taking what is queued) lets a trim at its end report it at once.
      const int ret = av_buffersink_get_frame_flags(go->sink, frame.get(), 0);
      // The graph needs more input before this output can go on; the next output may still have
      // frames.
      if (ret == AVERROR(EAGAIN)) break;
      if (ret == AVERROR_EOF) {
        go->eof = true;
        // A video encoder that is still closed at the end of its output is opened without a frame,
        // before the output is finished.
        if (!go->ost->initialized && go->ost->kind == MediaKind::Video && !initEncoder(*go->ost, nullptr))
          return false;
        if (!finishOutput(*go->ost)) return false;
        break;
      }
      if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
      frame->time_base = tb;
      if (!encodeFrame(*go->ost, frame.get())) return false;
    }
  }
  return true;
}

} // namespace media
