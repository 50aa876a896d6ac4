// One conversion task: planning from the option text and the run on libavformat/libavcodec/libavfilter.
#include "media/internal/Transcode.h"

#include "media/FFLogger.h"
#include "media/internal/MediaUtil.h"
#include "media/internal/OptionValues.h"
#include "media/internal/ScreenCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timestamp.h>
#include <libswscale/swscale.h>
}

namespace media {

// ---------------------------------------------------------------------------------------------
// Plan

struct StreamPlan {
  MediaKind kind = MediaKind::Unknown;
  int file = -1; // source input file and stream (not for complex graph outputs)
  int stream = -1;
  int complexOutput = -1; // index among the complex graph's outputs
  bool copy = false;
  const AVCodec *encoder = nullptr;
  AVRational frameRate{0, 0};
  int width = 0, height = 0;
  AVRational aspect{0, 0};
  AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
  int channels = 0;
  int sampleRate = 0;
  AVSampleFormat sampleFmt = AV_SAMPLE_FMT_NONE;
  double qscale = -1;
  uint32_t tag = 0;
  QString filters;
  int64_t maxFrames = -1;
  std::vector<std::pair<QByteArray, QByteArray>> encoderOptions;
};

struct ComplexInput {
  int file = -1;
  int stream = -1;
  MediaKind kind = MediaKind::Unknown;
};

struct ComplexOutput {
  QString label;
  MediaKind kind = MediaKind::Unknown;
  bool mapped = false;
};

struct OutputPlan {
  const AVOutputFormat *format = nullptr;
  OutputOptions options;
  std::vector<StreamPlan> streams;
  QString complexDesc;
  std::vector<ComplexInput> complexInputs;
  std::vector<ComplexOutput> complexOutputs;
  int metadataFile = 0; // -1: none
  int64_t totalDuration = 0;
};

namespace {

AVMediaType avTypeOf(MediaKind k) {
  switch (k) {
  case MediaKind::Video:
    return AVMEDIA_TYPE_VIDEO;
  case MediaKind::Audio:
    return AVMEDIA_TYPE_AUDIO;
  case MediaKind::Subtitle:
    return AVMEDIA_TYPE_SUBTITLE;
  case MediaKind::Data:
    return AVMEDIA_TYPE_DATA;
  case MediaKind::Attachment:
    return AVMEDIA_TYPE_ATTACHMENT;
  default:
    return AVMEDIA_TYPE_UNKNOWN;
  }
}

const char *kindWord(MediaKind k) {
  switch (k) {
  case MediaKind::Video:
    return "video";
  case MediaKind::Audio:
    return "audio";
  case MediaKind::Subtitle:
    return "subtitle";
  case MediaKind::Data:
    return "data";
  default:
    return "other";
  }
}

bool kindDisabled(const CommonOptions &o, MediaKind k) {
  return (k == MediaKind::Video && o.noVideo) || (k == MediaKind::Audio && o.noAudio) ||
         (k == MediaKind::Subtitle && o.noSubtitle) || (k == MediaKind::Data && o.noData);
}

int kindIndexIn(const AVFormatContext *ctx, int stream) {
  int n = 0;
  for (int i = 0; i < stream; ++i)
    n += ctx->streams[i]->codecpar->codec_type == ctx->streams[stream]->codecpar->codec_type;
  return n;
}

bool specMatchesInput(const StreamSpecifier &spec, const AVFormatContext *ctx, int stream) {
  const AVStream *st = ctx->streams[stream];
  return spec.matches(mediaKindOf(st->codecpar->codec_type), stream, kindIndexIn(ctx, stream),
                      st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

QString planError(const QString &what) {
  return what.startsWith(QLatin1String("Error")) ? what : QStringLiteral("Error: ") + what;
}

TargetNorm guessNorm(const std::vector<std::unique_ptr<TaskInput>> &inputs) {
  for (const auto &in : inputs) {
    if (!in->ctx) continue;
    for (unsigned i = 0; i < in->ctx->nb_streams; ++i) {
      const AVStream *st = in->ctx->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      const AVRational r = av_guess_frame_rate(in->ctx, const_cast<AVStream *>(st), nullptr);
      if (!r.num || !r.den) continue;
      const int fr = int(std::lround(av_q2d(r) * 1000));
      if (fr == 25000 || fr == 50000) return TargetNorm::Pal;
      if (fr == 29970 || fr == 59940 || fr == 30000) return TargetNorm::Ntsc;
      if (fr == 23976 || fr == 24000) return TargetNorm::Film;
    }
  }
  return TargetNorm::Unknown;
}

// Generic and private encoder options that apply to an encoder of this kind, in order.
std::vector<std::pair<QByteArray, QByteArray>>
encoderOptionsFor(const OutputOptions &o, const AVCodec *codec, MediaKind kind, int outIndex, int kindIndex) {
  std::vector<std::pair<QByteArray, QByteArray>> out;
  const char letter = kind == MediaKind::Video ? 'v' : kind == MediaKind::Audio ? 'a' : 's';
  int flags = AV_OPT_FLAG_ENCODING_PARAM;
  if (kind == MediaKind::Video)
    flags |= AV_OPT_FLAG_VIDEO_PARAM;
  else if (kind == MediaKind::Audio)
    flags |= AV_OPT_FLAG_AUDIO_PARAM;
  else if (kind == MediaKind::Subtitle)
    flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
  const AVClass *cc = avcodec_get_class();
  for (const AvOption &a : o.codecOptions) {
    if (a.onlyKind && a.onlyKind != letter) continue;
    if (!a.spec.matches(kind, outIndex, kindIndex)) continue;
    const bool generic = av_opt_find(&cc, a.name.constData(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ);
    const bool priv = codec && codec->priv_class &&
                      av_opt_find(const_cast<const AVClass **>(&codec->priv_class), a.name.constData(),
                                  nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ);
    if (!generic && !priv) continue; // an option of other encoders (ffmpeg only warns about it)
    bool replaced = false;
    for (auto &e : out)
      if (e.first == a.name) {
        e.second = a.value;
        replaced = true;
      }
    if (!replaced) out.emplace_back(a.name, a.value);
  }
  return out;
}

QString streamLabel(int index) { return QStringLiteral("#0:%1").arg(index); }

bool resolveStreamValues(const OutputOptions &o, StreamPlan &sp, int outIndex, int kindIndex,
                         QString *error) {
  const MediaKind k = sp.kind;
  if (const double *q = o.qscales.find(k, outIndex, kindIndex)) sp.qscale = *q;
  if (const int64_t *n = o.maxFrames.find(k, outIndex, kindIndex)) sp.maxFrames = *n;
  if (const QString *t = o.tags.find(k, outIndex, kindIndex)) {
    const QByteArray b = t->toLatin1();
    bool isNumber = false;
    const uint v = t->toUInt(&isNumber, 0);
    if (isNumber)
      sp.tag = v;
    else
      sp.tag = uint32_t(uint8_t(b.at(0))) | uint32_t(uint8_t(b.size() > 1 ? b.at(1) : 0)) << 8 |
               uint32_t(uint8_t(b.size() > 2 ? b.at(2) : 0)) << 16 |
               uint32_t(uint8_t(b.size() > 3 ? b.at(3) : 0)) << 24;
  }
  if (k == MediaKind::Video) {
    if (const QString *r = o.frameRates.find(k, outIndex, kindIndex)) {
      if (!parseRateValue(*r, &sp.frameRate)) {
        *error = planError(QStringLiteral("Invalid framerate value: %1").arg(*r));
        return false;
      }
    }
    if (const QString *s = o.frameSizes.find(k, outIndex, kindIndex)) {
      if (!parseSizeValue(*s, &sp.width, &sp.height)) {
        *error = planError(QStringLiteral("Invalid frame size: %1.").arg(*s));
        return false;
      }
    }
    if (const QString *a = o.aspects.find(k, outIndex, kindIndex)) {
      if (!parseAspectValue(*a, &sp.aspect)) {
        *error = planError(QStringLiteral("Invalid aspect ratio: %1").arg(*a));
        return false;
      }
    }
    if (const QString *p = o.pixelFormats.find(k, outIndex, kindIndex))
      sp.pixFmt = av_get_pix_fmt(p->toUtf8().constData());
    if (const QString *f = o.filters.find(k, outIndex, kindIndex)) sp.filters = *f;
  } else if (k == MediaKind::Audio) {
    if (const int *c = o.channels.find(k, outIndex, kindIndex)) sp.channels = *c;
    if (const int *r = o.sampleRates.find(k, outIndex, kindIndex)) sp.sampleRate = *r;
    if (const QString *f = o.sampleFormats.find(k, outIndex, kindIndex))
      sp.sampleFmt = av_get_sample_fmt(f->toUtf8().constData());
    if (const QString *f = o.filters.find(k, outIndex, kindIndex)) sp.filters = *f;
  }
  return true;
}

bool chooseEncoder(const OutputPlan &plan, const QString &fileName, StreamPlan &sp, int outIndex,
                   int kindIndex, QString *error) {
  const QString *name = plan.options.codecs.find(sp.kind, outIndex, kindIndex);
  if (name && *name == QLatin1String("copy")) {
    if (sp.complexOutput >= 0) {
      *error =
          planError(QStringLiteral("Streamcopy requested for output stream %1, which is fed from a complex "
                                   "filtergraph. Filtering and streamcopy cannot be used together.")
                        .arg(streamLabel(outIndex)));
      return false;
    }
    if (!sp.filters.isEmpty()) {
      *error =
          planError(QStringLiteral("Filtergraph '%1' was defined for %2 output stream %3 but codec copy was "
                                   "selected. Filtering and streamcopy cannot be used together.")
                        .arg(sp.filters, QString::fromLatin1(kindWord(sp.kind)), streamLabel(outIndex)));
      return false;
    }
    sp.copy = true;
    return true;
  }
  if (sp.kind != MediaKind::Video && sp.kind != MediaKind::Audio && sp.kind != MediaKind::Subtitle) {
    if (name) {
      *error =
          planError(QStringLiteral("Only stream copy is possible for %1 streams").arg(kindWord(sp.kind)));
      return false;
    }
    sp.copy = true;
    return true;
  }
  if (name) {
    sp.encoder = findEncoderByName(*name);
    if (!sp.encoder) {
      *error = planError(QStringLiteral("Unknown encoder '%1'").arg(*name));
      return false;
    }
    if (sp.encoder->type != avTypeOf(sp.kind)) {
      *error = planError(QStringLiteral("Invalid encoder type '%1' for %2 output stream %3")
                             .arg(*name, QString::fromLatin1(kindWord(sp.kind)), streamLabel(outIndex)));
      return false;
    }
  } else {
    const AVCodecID id =
        av_guess_codec(plan.format, nullptr, fileName.toUtf8().constData(), nullptr, avTypeOf(sp.kind));
    sp.encoder = id != AV_CODEC_ID_NONE ? avcodec_find_encoder(id) : nullptr;
    if (!sp.encoder) {
      *error =
          planError(QStringLiteral("Automatic encoder selection failed for output stream %1. Default encoder "
                                   "for format %2 (codec %3) is probably disabled. Please choose an encoder "
                                   "manually.")
                        .arg(streamLabel(outIndex), QString::fromUtf8(plan.format->name),
                             QString::fromUtf8(avcodec_get_name(id))));
      return false;
    }
  }
  return true;
}

bool subtitleCompatible(AVCodecID in, AVCodecID out) {
  const AVCodecDescriptor *a = avcodec_descriptor_get(in);
  const AVCodecDescriptor *b = avcodec_descriptor_get(out);
  if (!a || !b) return false;
  const int pa = a->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
  const int pb = b->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB);
  return (pa & pb) || !pa || !pb;
}

// Parses the complex graph's unlinked inputs and outputs and binds the inputs to input streams.
bool planComplexGraph(const std::vector<std::unique_ptr<TaskInput>> &inputs, OutputPlan &plan,
                      QString *error) {
  AVFilterGraph *graph = avfilter_graph_alloc();
  AVFilterInOut *ins = nullptr, *outs = nullptr;
  const QByteArray desc = plan.complexDesc.toUtf8();
  int ret = graph ? avfilter_graph_parse2(graph, desc.constData(), &ins, &outs) : AVERROR(ENOMEM);
  bool ok = ret >= 0;
  if (!ok)
    *error = planError(QStringLiteral("Error initializing complex filters '%1': %2")
                           .arg(plan.complexDesc, avErrorText(ret)));
  for (AVFilterInOut *in = ins; ok && in; in = in->next) {
    const MediaKind kind = mediaKindOf(avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx));
    ComplexInput ci;
    ci.kind = kind;
    const QString name = QString::fromUtf8(in->name ? in->name : "");
    if (!name.isEmpty()) {
      const int colon = name.indexOf(u':');
      bool isNum = false;
      const int file = name.left(colon < 0 ? name.size() : colon).toInt(&isNum);
      StreamSpecifier spec;
      if (!isNum || file < 0 || file >= int(inputs.size()) ||
          (colon >= 0 && !StreamSpecifier::parse(name.mid(colon + 1), &spec))) {
        *error = planError(
            QStringLiteral("Invalid file index or stream specifier in filtergraph input '%1'").arg(name));
        ok = false;
        break;
      }
      const AVFormatContext *ctx = inputs[file]->ctx;
      for (unsigned s = 0; s < ctx->nb_streams; ++s)
        if (specMatchesInput(spec, ctx, int(s))) {
          ci.file = file;
          ci.stream = int(s);
          break;
        }
      if (ci.stream < 0) {
        *error = planError(
            QStringLiteral("Stream specifier '%1' in filtergraph description matches no streams.").arg(name));
        ok = false;
        break;
      }
    } else {
      for (int f = 0; f < int(inputs.size()) && ci.stream < 0; ++f)
        for (unsigned s = 0; s < inputs[f]->ctx->nb_streams; ++s)
          if (mediaKindOf(inputs[f]->ctx->streams[s]->codecpar->codec_type) == kind) {
            ci.file = f;
            ci.stream = int(s);
            break;
          }
      if (ci.stream < 0) {
        *error = planError(
            QStringLiteral("Cannot find a matching stream for unlabeled input pad of the filtergraph"));
        ok = false;
        break;
      }
    }
    const AVStream *st = inputs[ci.file]->ctx->streams[ci.stream];
    const MediaKind srcKind = mediaKindOf(st->codecpar->codec_type);
    if (kindDisabled(inputs[ci.file]->options, srcKind)) {
      *error = planError(QStringLiteral("Stream #%1:%2 is disabled and cannot be used in a filtergraph")
                             .arg(ci.file)
                             .arg(ci.stream));
      ok = false;
      break;
    }
    const AVCodecDescriptor *d = avcodec_descriptor_get(st->codecpar->codec_id);
    const bool bitmapSub = srcKind == MediaKind::Subtitle && d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
    if (!(srcKind == kind || (kind == MediaKind::Video && bitmapSub))) {
      *error =
          planError(QStringLiteral("Stream #%1:%2 (%3) cannot feed a %4 filter input")
                        .arg(ci.file)
                        .arg(ci.stream)
                        .arg(QString::fromLatin1(kindWord(srcKind)), QString::fromLatin1(kindWord(kind))));
      ok = false;
      break;
    }
    plan.complexInputs.push_back(ci);
  }
  for (AVFilterInOut *out = outs; ok && out; out = out->next) {
    ComplexOutput co;
    co.kind = mediaKindOf(avfilter_pad_get_type(out->filter_ctx->output_pads, out->pad_idx));
    co.label = QString::fromUtf8(out->name ? out->name : "");
    plan.complexOutputs.push_back(co);
  }
  avfilter_inout_free(&ins);
  avfilter_inout_free(&outs);
  avfilter_graph_free(&graph);
  return ok;
}

} // namespace

TaskInput::~TaskInput() { media::closeInput(&ctx); }

namespace {

AVFormatContext *openInputContext(const TaskInput &in, QString *error) {
  AVDictionary *opts = nullptr;
  for (const AvOption &a : in.options.formatOptions)
    av_dict_set(&opts, a.name.constData(), a.value.constData(), 0);
  const InputOptions &o = in.options;
  if (const QString *s = o.frameSizes.find(MediaKind::Video, 0, 0))
    av_dict_set(&opts, "video_size", s->toUtf8().constData(), 0);
  if (const QString *r = o.frameRates.find(MediaKind::Video, 0, 0))
    av_dict_set(&opts, "framerate", r->toUtf8().constData(), 0);
  if (const QString *p = o.pixelFormats.find(MediaKind::Video, 0, 0))
    av_dict_set(&opts, "pixel_format", p->toUtf8().constData(), 0);
  if (const int *ar = o.sampleRates.find(MediaKind::Audio, 0, 0))
    av_dict_set_int(&opts, "sample_rate", *ar, 0);
  if (const int *ac = o.channels.find(MediaKind::Audio, 0, 0)) av_dict_set_int(&opts, "channels", *ac, 0);
  // The screen capture is a source of the layer; its format takes no other input name.
  AVFormatContext *ctx = isScreenCaptureFormat(o.format)
                             ? openScreenCapture(in.fileName, &opts, error)
                             : openLocalInput(in.fileName, o.format, &opts, error);
  av_dict_free(&opts);
  return ctx;
}

} // namespace

std::unique_ptr<TaskInput> openTaskInput(const QString &fileName, const QString &optionText, QString *error) {
  auto in = std::make_unique<TaskInput>();
  in->fileName = fileName;
  in->optionText = optionText;
  if (!parseInputOptions(optionText, &in->options, error)) return nullptr;
  in->ctx = openInputContext(*in, error);
  if (!in->ctx) return nullptr;
  return in;
}

bool planOutput(const std::vector<std::unique_ptr<TaskInput>> &inputs, TaskOutput &output, QString *error) {
  auto plan = std::make_shared<OutputPlan>();
  if (inputs.empty()) {
    *error = planError(QStringLiteral("the task has no input"));
    return false;
  }
  for (const auto &in : inputs)
    if (!in->ctx && !(in->ctx = openInputContext(*in, error))) return false;
  if (!parseOutputOptions(output.optionText, &plan->options, error, guessNorm(inputs))) return false;
  const OutputOptions &o = plan->options;

  // The target file.
  if (output.fileName.trimmed().isEmpty()) {
    *error = planError(QStringLiteral("no output file name"));
    return false;
  }
  const QFileInfo target(output.fileName);
  if (target.exists() && target.isDir()) {
    *error = planError(QStringLiteral("output file '%1' is a folder").arg(output.fileName));
    return false;
  }
  if (target.exists() && target.size() > 0 && !output.overwrite && !o.overwrite) {
    *error = planError(QStringLiteral("output file '%1' already exists").arg(output.fileName));
    return false;
  }
  const QFileInfo folder(target.absolutePath());
  if (!folder.isDir() || !folder.isWritable()) {
    *error = planError(QStringLiteral("cannot write output file '%1': the folder does not exist or is not "
                                      "writable")
                           .arg(output.fileName));
    return false;
  }

  const QByteArray fileUtf8 = output.fileName.toUtf8();
  plan->format = !o.format.isEmpty() ? av_guess_format(o.format.toUtf8().constData(), nullptr, nullptr)
                                     : av_guess_format(nullptr, fileUtf8.constData(), nullptr);
  if (!plan->format) {
    *error =
        planError(QStringLiteral("Unable to find a suitable output format for '%1'").arg(output.fileName));
    return false;
  }

  if (!o.filterComplex.isEmpty()) {
    plan->complexDesc = o.filterComplex;
    if (!planComplexGraph(inputs, *plan, error)) return false;
  }

  // Stream selection: unlabeled complex outputs, then the maps or the automatic choice.
  std::vector<StreamPlan> &streams = plan->streams;
  for (int i = 0; i < int(plan->complexOutputs.size()); ++i) {
    ComplexOutput &co = plan->complexOutputs[i];
    if (!co.label.isEmpty()) continue;
    StreamPlan sp;
    sp.kind = co.kind;
    sp.complexOutput = i;
    co.mapped = true;
    streams.push_back(sp);
  }
  if (!o.maps.empty()) {
    struct Entry {
      int file, stream, complexOutput;
    };
    std::vector<Entry> entries;
    for (const StreamMap &m : o.maps) {
      if (!m.label.isEmpty()) {
        int found = -1;
        for (int i = 0; i < int(plan->complexOutputs.size()); ++i)
          if (plan->complexOutputs[i].label == m.label && !plan->complexOutputs[i].mapped) {
            found = i;
            break;
          }
        if (found < 0) {
          *error = planError(
              QStringLiteral("Output with label '%1' does not exist in any defined filter graph, or "
                             "was already used.")
                  .arg(m.label));
          return false;
        }
        plan->complexOutputs[found].mapped = true;
        entries.push_back({-1, -1, found});
        continue;
      }
      if (m.file < 0 || m.file >= int(inputs.size())) {
        *error = planError(QStringLiteral("Invalid input file index: %1.").arg(m.file));
        return false;
      }
      const AVFormatContext *ctx = inputs[m.file]->ctx;
      if (m.negative) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const Entry &e) {
                                       return e.file == m.file && specMatchesInput(m.spec, ctx, e.stream);
                                     }),
                      entries.end());
        continue;
      }
      bool matched = false;
      for (unsigned s = 0; s < ctx->nb_streams; ++s) {
        if (!specMatchesInput(m.spec, ctx, int(s))) continue;
        matched = true;
        const MediaKind k = mediaKindOf(ctx->streams[s]->codecpar->codec_type);
        if (kindDisabled(inputs[m.file]->options, k)) {
          *error =
              planError(QStringLiteral("Stream #%1:%2 is disabled and cannot be mapped.").arg(m.file).arg(s));
          return false;
        }
        if (kindDisabled(o, k)) continue;
        entries.push_back({m.file, int(s), -1});
      }
      if (!matched && !m.optional) {
        *error =
            planError(QStringLiteral("Stream map '%1:%2' matches no streams.").arg(m.file).arg(m.spec.text));
        return false;
      }
    }
    for (const Entry &e : entries) {
      StreamPlan sp;
      if (e.complexOutput >= 0) {
        sp.kind = plan->complexOutputs[e.complexOutput].kind;
        sp.complexOutput = e.complexOutput;
      } else {
        sp.kind = mediaKindOf(inputs[e.file]->ctx->streams[e.stream]->codecpar->codec_type);
        sp.file = e.file;
        sp.stream = e.stream;
      }
      streams.push_back(sp);
    }
  } else {
    auto usable = [&](int f, unsigned s) {
      return !kindDisabled(inputs[f]->options, mediaKindOf(inputs[f]->ctx->streams[s]->codecpar->codec_type));
    };
    // Video: the largest picture; within a file a default stream first; cover pictures last.
    if (!o.noVideo && av_guess_codec(plan->format, nullptr, fileUtf8.constData(), nullptr,
                                     AVMEDIA_TYPE_VIDEO) != AV_CODEC_ID_NONE) {
      int64_t best = 0;
      int bestFile = -1, bestStream = -1;
      for (int f = 0; f < int(inputs.size()); ++f) {
        const AVFormatContext *ctx = inputs[f]->ctx;
        int64_t fileBest = 0;
        int fileIdx = -1;
        for (unsigned s = 0; s < ctx->nb_streams; ++s) {
          const AVStream *st = ctx->streams[s];
          if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !usable(f, s)) continue;
          int64_t score = int64_t(st->codecpar->width) * st->codecpar->height +
                          5000000 * !!(st->disposition & AV_DISPOSITION_DEFAULT);
          if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
          if (score > fileBest) {
            fileBest = score;
            fileIdx = int(s);
          }
        }
        if (fileIdx >= 0) {
          const AVStream *st = ctx->streams[fileIdx];
          if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            fileBest -= 5000000 * !!(st->disposition & AV_DISPOSITION_DEFAULT);
          if (fileBest > best || bestFile < 0) {
            best = fileBest;
            bestFile = f;
            bestStream = fileIdx;
          }
        }
      }
      if (bestFile >= 0) {
        StreamPlan sp;
        sp.kind = MediaKind::Video;
        sp.file = bestFile;
        sp.stream = bestStream;
        streams.push_back(sp);
      }
    }
    // Audio: a default stream first, then the most channels.
    if (!o.noAudio && av_guess_codec(plan->format, nullptr, fileUtf8.constData(), nullptr,
                                     AVMEDIA_TYPE_AUDIO) != AV_CODEC_ID_NONE) {
      int64_t best = -1;
      int bestFile = -1, bestStream = -1;
      for (int f = 0; f < int(inputs.size()); ++f)
        for (unsigned s = 0; s < inputs[f]->ctx->nb_streams; ++s) {
          const AVStream *st = inputs[f]->ctx->streams[s];
          if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || !usable(f, s)) continue;
          const int64_t score =
              st->codecpar->ch_layout.nb_channels + 5000000 * !!(st->disposition & AV_DISPOSITION_DEFAULT);
          if (score > best) {
            best = score;
            bestFile = f;
            bestStream = int(s);
          }
        }
      if (bestFile >= 0) {
        StreamPlan sp;
        sp.kind = MediaKind::Audio;
        sp.file = bestFile;
        sp.stream = bestStream;
        streams.push_back(sp);
      }
    }
    // Subtitles: the first one the output can carry.
    const QString *subCodec = o.codecs.find(MediaKind::Subtitle, int(streams.size()), 0);
    const AVCodec *subEnc = avcodec_find_encoder(plan->format->subtitle_codec);
    if (!o.noSubtitle && (subEnc || subCodec)) {
      bool done = false;
      for (int f = 0; f < int(inputs.size()) && !done; ++f)
        for (unsigned s = 0; s < inputs[f]->ctx->nb_streams; ++s) {
          const AVStream *st = inputs[f]->ctx->streams[s];
          if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE || !usable(f, s)) continue;
          if (subCodec || (subEnc && subtitleCompatible(st->codecpar->codec_id, subEnc->id))) {
            StreamPlan sp;
            sp.kind = MediaKind::Subtitle;
            sp.file = f;
            sp.stream = int(s);
            streams.push_back(sp);
            done = true;
            break;
          }
        }
    }
  }
  for (const ComplexOutput &co : plan->complexOutputs)
    if (!co.mapped) {
      *error =
          planError(QStringLiteral("Filter output '%1' of the complex filtergraph is not connected to any "
                                   "output stream")
                        .arg(co.label));
      return false;
    }
  if (streams.empty()) {
    *error = planError(QStringLiteral("Output file '%1' does not contain any stream").arg(output.fileName));
    return false;
  }

  // Per-stream values and encoders.
  int kindCount[6] = {0};
  for (int i = 0; i < int(streams.size()); ++i) {
    StreamPlan &sp = streams[i];
    const int kindIndex = kindCount[int(sp.kind)]++;
    if (!resolveStreamValues(o, sp, i, kindIndex, error) ||
        !chooseEncoder(*plan, output.fileName, sp, i, kindIndex, error))
      return false;
    if (sp.copy) {
      if (sp.aspect.num && sp.kind == MediaKind::Video)
        FFLogger::post(AV_LOG_WARNING, QStringLiteral("Overriding aspect ratio with stream copy may produce "
                                                      "invalid files"));
      continue;
    }
    sp.encoderOptions = encoderOptionsFor(o, sp.encoder, sp.kind, i, kindIndex);
    if (sp.kind == MediaKind::Subtitle) {
      const AVStream *st = inputs[sp.file]->ctx->streams[sp.stream];
      if (!subtitleCompatible(st->codecpar->codec_id, sp.encoder->id)) {
        *error =
            planError(QStringLiteral("Subtitle encoding currently only possible from text to text or bitmap "
                                     "to bitmap"));
        return false;
      }
      if (!avcodec_find_decoder(st->codecpar->codec_id)) {
        *error =
            planError(QStringLiteral("No decoder for subtitle stream #%1:%2").arg(sp.file).arg(sp.stream));
        return false;
      }
    }
    if (sp.file >= 0) {
      const AVStream *st = inputs[sp.file]->ctx->streams[sp.stream];
      if (!avcodec_find_decoder(st->codecpar->codec_id)) {
        *error = planError(QStringLiteral("Decoding requested, but no decoder found for stream #%1:%2 (%3)")
                               .arg(sp.file)
                               .arg(sp.stream)
                               .arg(QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id))));
        return false;
      }
    }
  }
  for (const ComplexInput &ci : plan->complexInputs) {
    const AVStream *st = inputs[ci.file]->ctx->streams[ci.stream];
    if (!avcodec_find_decoder(st->codecpar->codec_id)) {
      *error = planError(QStringLiteral("No decoder for stream #%1:%2").arg(ci.file).arg(ci.stream));
      return false;
    }
  }

  // Metadata source.
  if (!o.mapMetadata.isEmpty()) {
    const int file = o.mapMetadata.section(u':', 0, 0).toInt();
    if (file >= int(inputs.size())) {
      *error = planError(QStringLiteral("Invalid input file index %1 in -map_metadata").arg(file));
      return false;
    }
    plan->metadataFile = file < 0 ? -1 : file;
  }

  // The length the progress reports count towards.
  int64_t total = 0;
  if (o.duration)
    total = *o.duration;
  else {
    const TaskInput &first = *inputs[0];
    if (first.ctx->duration != AV_NOPTS_VALUE && first.ctx->duration > 0) {
      total = first.ctx->duration - first.options.start.value_or(0) - o.start.value_or(0);
      if (first.options.duration) total = std::min(total, *first.options.duration);
    }
    if (o.stop) total = std::min(total > 0 ? total : *o.stop, *o.stop - o.start.value_or(0));
  }
  plan->totalDuration = std::max<int64_t>(0, total);
  output.plan = plan;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Run

namespace {

struct FrameFree {
  void operator()(AVFrame *f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct PacketFree {
  void operator()(AVPacket *p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

FramePtr newFrame() { return FramePtr(av_frame_alloc()); }

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr AVRational kMicro{1, AV_TIME_BASE};

struct FilterGraph;
struct InStream;
struct OutStream;

// Subtitle pictures turned into a video input of a filter graph.
struct SubPicture {
  int width = 0, height = 0;
  FramePtr canvas;
  int64_t lastPts = std::numeric_limits<int64_t>::min(); // microseconds
  int64_t endPts = std::numeric_limits<int64_t>::max();
  bool blank = true;
};

struct GraphInput {
  FilterGraph *graph = nullptr;
  InStream *source = nullptr;
  MediaKind kind = MediaKind::Unknown;
  bool subPicture = false;
  SubPicture sub;
  AVFilterContext *src = nullptr;
  bool gotFormat = false;
  int width = 0, height = 0, format = -1;
  AVRational sar{0, 1};
  int sampleRate = 0;
  AVChannelLayout layout{};
  AVRational timeBase{0, 1};
  std::deque<FramePtr> queue;
  bool eof = false;
  ~GraphInput() { av_channel_layout_uninit(&layout); }
};

struct GraphOutput {
  FilterGraph *graph = nullptr;
  OutStream *ost = nullptr;
  AVFilterContext *sink = nullptr;
  bool eof = false;
};

struct FilterGraph {
  QString desc; // empty for a simple graph that only converts
  bool simple = true;
  AVFilterGraph *graph = nullptr;
  std::vector<std::unique_ptr<GraphInput>> inputs;
  std::vector<std::unique_ptr<GraphOutput>> outputs;
  ~FilterGraph() { avfilter_graph_free(&graph); }
};

// Deinterlacing, turning upright and the frame hook's format ahead of the filter graphs.
struct HeadStage {
  AVFilterGraph *graph = nullptr;
  AVFilterContext *src = nullptr;
  AVFilterContext *sink = nullptr;
  int width = 0, height = 0, format = -1;
  ~HeadStage() { avfilter_graph_free(&graph); }
};

struct InFile;

struct InStream {
  InFile *file = nullptr;
  int index = 0;
  AVStream *st = nullptr;
  MediaKind kind = MediaKind::Unknown;
  AVCodecContext *dec = nullptr;
  std::vector<GraphInput *> consumers;
  std::vector<OutStream *> copies;
  std::vector<OutStream *> subtitleOutputs;
  int64_t nextAudioPts = AV_NOPTS_VALUE; // in 1/sample_rate
  int64_t rescaleLast = AV_NOPTS_VALUE;
  bool hooked = false;
  bool needsHead = false;
  QString headChain;
  HeadStage head;
  bool finished = false;
  int64_t packets = 0, frames = 0, errors = 0;
  int64_t lastEnd = std::numeric_limits<int64_t>::min(); // microseconds on the file clock
  ~InStream() { avcodec_free_context(&dec); }
};

struct InFile {
  int index = 0;
  AVFormatContext *ctx = nullptr;
  const InputOptions *options = nullptr;
  int64_t tsOffset = 0;
  int64_t recordingTime = std::numeric_limits<int64_t>::max();
  bool eof = false;
  int64_t lastTime = std::numeric_limits<int64_t>::min();
  std::vector<std::unique_ptr<InStream>> streams;
  ~InFile() {
    streams.clear();
    media::closeInput(&ctx);
  }
};

enum class VSync { Cfr, Vscfr, Vfr, Passthrough };

struct OutStream {
  int index = 0;
  const StreamPlan *plan = nullptr;
  MediaKind kind = MediaKind::Unknown;
  AVStream *st = nullptr;
  InStream *source = nullptr; // copy and subtitle streams
  GraphOutput *filter = nullptr;
  AVCodecContext *enc = nullptr;
  bool initialized = false;
  bool finished = false;
  AVRational frameRate{0, 1};
  VSync vsync = VSync::Cfr;
  int64_t nextPts = 0;
  FramePtr last; // the last frame given to the sync, for repeats
  int64_t lastExtra[3] = {0, 0, 0};
  bool durationFromPacket = false; // no filters: a frame lasts as long as its packet
  int64_t framesOut = 0;
  bool sawKey = false;
  int64_t lastMuxEnd = 0; // microseconds
  ~OutStream() { avcodec_free_context(&enc); }
};

struct QueuedPacket {
  PacketPtr packet;
  AVRational timeBase;
};

class Runner {
public:
  Runner(std::vector<std::unique_ptr<TaskInput>> &inputs, const TaskOutput &output, const RunHooks &hooks)
      : m_taskInputs(inputs), m_output(output), m_plan(*output.plan), m_hooks(hooks) {}
  ~Runner() { cleanup(); }

  RunResult run(QString *error);

private:
  bool fail(const QString &what) {
    if (m_error.isEmpty()) m_error = what;
    return false;
  }
  bool stopRequested() const { return m_hooks.stop && m_hooks.stop->load(); }

  bool openInputs();
  bool buildStreams();
  bool openDecoders();
  bool openOutput();
  bool initCopyStream(OutStream &o);
  bool initSubtitleEncoder(OutStream &o);
  bool maybeWriteHeader();
  bool muxPacket(OutStream &o, PacketPtr pkt, AVRational tb);
  bool readOne(InFile &f);
  bool processPacket(InFile &f, AVPacket *pkt);
  bool copyPacket(OutStream &o, const AVPacket *pkt, AVRational tb);
  bool decodePacket(InStream &is, const AVPacket *pkt);
  bool decodeSubtitle(InStream &is, const AVPacket *pkt);
  bool handleFrame(InStream &is, AVFrame *frame);
  bool runHead(InStream &is, AVFrame *frame);
  bool drainHead(InStream &is);
  bool applyHook(InStream &is, FramePtr &frame);
  bool deliver(InStream &is, AVFrame *frame);
  bool pushToInput(GraphInput &gi, AVFrame *frame);
  bool configureGraph(FilterGraph &fg);
  bool pullGraph(FilterGraph &fg, bool final);
  bool closeInput(GraphInput &gi);
  bool subPictureUpdate(GraphInput &gi, const AVSubtitle *sub);
  bool subPicturePush(GraphInput &gi, int64_t pts);
  bool subPictureHeartbeat(FilterGraph &fg, int64_t pts);
  bool initEncoder(OutStream &o, const AVFrame *frame);
  bool encodeFrame(OutStream &o, AVFrame *frame);
  bool encodeVideo(OutStream &o, AVFrame *frame);
  bool sendToEncoder(OutStream &o, AVFrame *frame);
  bool encodeSubtitle(OutStream &o, const AVSubtitle *sub);
  bool flushAll();
  bool finishOutput(OutStream &o);
  void reportProgress(bool force);
  void maybePreview(const AVFrame *frame);
  bool allOutputsFinished() const;
  bool checkTruncated(const InFile &f);
  void cleanup();

  std::vector<std::unique_ptr<TaskInput>> &m_taskInputs;
  const TaskOutput &m_output;
  const OutputPlan &m_plan;
  const RunHooks &m_hooks;
  QString m_error;

  std::vector<std::unique_ptr<InFile>> m_files;
  std::vector<std::unique_ptr<FilterGraph>> m_graphs;
  std::vector<std::unique_ptr<OutStream>> m_outs;
  AVFormatContext *m_oc = nullptr;
  QString m_tempPath;
  bool m_headerWritten = false;
  std::deque<QueuedPacket> m_queue;
  int64_t m_outStart = 0;
  int64_t m_outEnd = std::numeric_limits<int64_t>::max();
  int64_t m_lastProgress = 0;
  int64_t m_lastPreview = -1000000;
  int64_t m_started = 0;
  int64_t m_videoFrames = 0;
  SwsContext *m_previewSws = nullptr;
};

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
  if (!m_tempPath.isEmpty()) {
    QFile::remove(m_tempPath);
    m_tempPath.clear();
  }
}

bool Runner::openInputs() {
  for (int i = 0; i < int(m_taskInputs.size()); ++i) {
    TaskInput &ti = *m_taskInputs[i];
    auto f = std::make_unique<InFile>();
    f->index = i;
    f->options = &ti.options;
    if (ti.ctx) {
      f->ctx = ti.ctx; // the run takes the context opened when the task was added
      ti.ctx = nullptr;
    } else {
      QString err;
      f->ctx = openInputContext(ti, &err);
      if (!f->ctx) return fail(err);
    }
    const int64_t start = ti.options.start.value_or(0);
    const int64_t fileStart = f->ctx->start_time != AV_NOPTS_VALUE ? f->ctx->start_time : 0;
    if (ti.options.start) {
      const int64_t ts = start + fileStart;
      if (avformat_seek_file(f->ctx, -1, std::numeric_limits<int64_t>::min(), ts, ts, 0) < 0)
        FFLogger::post(AV_LOG_WARNING, QStringLiteral("%1: could not seek to position %2")
                                           .arg(ti.fileName)
                                           .arg(double(ts) / AV_TIME_BASE));
    }
    f->tsOffset = -fileStart - start;
    if (ti.options.duration)
      f->recordingTime = *ti.options.duration;
    else if (ti.options.stop)
      f->recordingTime = *ti.options.stop - start;
    for (unsigned s = 0; s < f->ctx->nb_streams; ++s) {
      auto is = std::make_unique<InStream>();
      is->file = f.get();
      is->index = int(s);
      is->st = f->ctx->streams[s];
      is->kind = mediaKindOf(is->st->codecpar->codec_type);
      is->st->discard = AVDISCARD_ALL; // until an output uses it
      f->streams.push_back(std::move(is));
    }
    m_files.push_back(std::move(f));
  }
  return true;
}

bool Runner::buildStreams() {
  const OutputOptions &o = m_plan.options;
  m_outStart = o.start.value_or(0);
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
    fg->outputs.resize(m_plan.complexOutputs.size());
    complex = fg.get();
    m_graphs.push_back(std::move(fg));
  }

  for (int i = 0; i < int(m_plan.streams.size()); ++i) {
    const StreamPlan &sp = m_plan.streams[i];
    auto o = std::make_unique<OutStream>();
    o->index = i;
    o->plan = &sp;
    o->kind = sp.kind;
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
  auto prepareHead = [&](InStream *is) {
    if (!is || is->kind != MediaKind::Video || is->consumers.empty() || is->needsHead) return;
    QStringList chain;
    if (o.deinterlace) chain << QStringLiteral("yadif");
    const double theta = streamRotation(is->st);
    if (std::fabs(theta - 90) < 1.0)
      chain << QStringLiteral("transpose=clock");
    else if (std::fabs(theta - 180) < 1.0)
      chain << QStringLiteral("hflip,vflip");
    else if (std::fabs(theta - 270) < 1.0)
      chain << QStringLiteral("transpose=cclock");
    else if (std::fabs(theta) > 1.0)
      chain << QStringLiteral("rotate=%1*PI/180").arg(theta);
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

bool Runner::openDecoders() {
  for (const auto &f : m_files)
    for (const auto &is : f->streams) {
      const bool decode = !is->consumers.empty() || !is->subtitleOutputs.empty();
      if (decode || !is->copies.empty()) is->st->discard = AVDISCARD_DEFAULT;
      if (!decode) continue;
      const AVCodec *codec = avcodec_find_decoder(is->st->codecpar->codec_id);
      if (!codec)
        return fail(planError(QStringLiteral("no decoder for stream #%1:%2").arg(f->index).arg(is->index)));
      is->dec = avcodec_alloc_context3(codec);
      if (!is->dec || avcodec_parameters_to_context(is->dec, is->st->codecpar) < 0)
        return fail(planError(
            QStringLiteral("cannot set up the decoder for stream #%1:%2").arg(f->index).arg(is->index)));
      is->dec->pkt_timebase = is->st->time_base;
      is->dec->framerate = is->st->avg_frame_rate;
      AVDictionary *opts = nullptr;
      for (const AvOption &a : f->options->codecOptions)
        if (!a.onlyKind || a.onlyKind == streamKindLetter(is->st))
          if (a.spec.matches(is->kind, is->index, kindIndexIn(f->ctx, is->index)))
            av_dict_set(&opts, a.name.constData(), a.value.constData(), 0);
      if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set(&opts, "threads", "auto", 0);
      if (is->kind == MediaKind::Subtitle) av_dict_set(&opts, "threads", nullptr, 0);
      const int ret = avcodec_open2(is->dec, codec, &opts);
      av_dict_free(&opts);
      if (ret < 0)
        return fail(planError(QStringLiteral("Error while opening decoder for input stream #%1:%2: %3")
                                  .arg(f->index)
                                  .arg(is->index)
                                  .arg(avErrorText(ret))));
      for (GraphInput *gi : is->consumers)
        if (gi->subPicture) {
          int w = is->dec->width, h = is->dec->height;
          if (w <= 0 || h <= 0) {
            w = h = 0;
            for (const auto &other : f->streams)
              if (other->kind == MediaKind::Video) {
                w = std::max(w, other->st->codecpar->width);
                h = std::max(h, other->st->codecpar->height);
              }
            if (w <= 0 || h <= 0) {
              w = 720;
              h = 576;
            }
          }
          gi->sub.width = w;
          gi->sub.height = h;
          gi->sub.canvas = newFrame();
          gi->sub.canvas->format = AV_PIX_FMT_RGB32;
          gi->sub.canvas->width = w;
          gi->sub.canvas->height = h;
          if (av_frame_get_buffer(gi->sub.canvas.get(), 0) < 0)
            return fail(planError(QStringLiteral("out of memory")));
          for (int y = 0; y < h; ++y)
            memset(gi->sub.canvas->data[0] + y * gi->sub.canvas->linesize[0], 0, size_t(w) * 4);
          gi->gotFormat = true;
          gi->width = w;
          gi->height = h;
          gi->format = AV_PIX_FMT_RGB32;
          gi->timeBase = kMicro;
        }
    }
  return true;
}

bool Runner::openOutput() {
  const QFileInfo target(m_output.fileName);
  m_tempPath =
      target.absolutePath() +
      QStringLiteral("/.vtpart-%1-").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')) +
      target.fileName();
  const QByteArray url = "file:" + m_tempPath.toUtf8();
  int ret = avformat_alloc_output_context2(&m_oc, m_plan.format, nullptr, url.constData());
  if (ret < 0 || !m_oc)
    return fail(planError(QStringLiteral("cannot set up the output: ") + avErrorText(ret)));
  m_oc->max_delay = int(0.7 * AV_TIME_BASE);

  for (const auto &o : m_outs) {
    o->st = avformat_new_stream(m_oc, nullptr);
    if (!o->st) return fail(planError(QStringLiteral("cannot add an output stream")));
    o->st->id = o->index;
    if (o->source) {
      av_dict_copy(&o->st->metadata, o->source->st->metadata, 0);
      o->st->disposition = o->source->st->disposition;
    }
    if (o->filter && o->filter->graph->simple) {
      InStream *src = o->filter->graph->inputs[0]->source;
      av_dict_copy(&o->st->metadata, src->st->metadata, 0);
      o->st->disposition = src->st->disposition;
    }
    if (!o->plan->copy) av_dict_set(&o->st->metadata, "encoder", nullptr, 0);
    if (o->plan->copy) {
      if (!initCopyStream(*o)) return false;
    } else if (o->kind == MediaKind::Subtitle) {
      if (!initSubtitleEncoder(*o)) return false;
    }
  }

  // Global metadata and chapters from the chosen input.
  if (m_plan.metadataFile >= 0 && m_plan.metadataFile < int(m_files.size())) {
    const InFile &mf = *m_files[m_plan.metadataFile];
    av_dict_copy(&m_oc->metadata, mf.ctx->metadata, 0);
    if (m_plan.options.duration) av_dict_set(&m_oc->metadata, "duration", nullptr, 0);
    for (const char *key : {"creation_time", "company_name", "product_name", "product_version"})
      av_dict_set(&m_oc->metadata, key, nullptr, 0);
    const InFile &cf = *m_files[0];
    for (unsigned i = 0; i < cf.ctx->nb_chapters; ++i) {
      const AVChapter *in = cf.ctx->chapters[i];
      const int64_t off = av_rescale_q(m_outStart - cf.tsOffset, kMicro, in->time_base);
      const int64_t rt = m_outEnd == std::numeric_limits<int64_t>::max()
                             ? std::numeric_limits<int64_t>::max()
                             : av_rescale_q(m_outEnd - m_outStart, kMicro, in->time_base);
      if (in->end < off) continue;
      if (rt != std::numeric_limits<int64_t>::max() && in->start > rt + off) break;
      AVChapter **chapters = static_cast<AVChapter **>(
          av_realloc_array(m_oc->chapters, m_oc->nb_chapters + 1, sizeof(*m_oc->chapters)));
      if (!chapters) break;
      m_oc->chapters = chapters;
      auto *out = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
      if (!out) break;
      out->id = in->id;
      out->time_base = in->time_base;
      out->start = std::max<int64_t>(0, in->start - off);
      out->end = std::min(rt, in->end - off);
      av_dict_copy(&out->metadata, in->metadata, 0);
      m_oc->chapters[m_oc->nb_chapters++] = out;
    }
  }
  for (const auto &[key, value] : m_plan.options.metadata)
    av_dict_set(&m_oc->metadata, key.constData(), value.constData(), 0);

  if (!(m_plan.format->flags & AVFMT_NOFILE)) {
    AVDictionary *io = nullptr;
    av_dict_set(&io, "protocol_whitelist", "file", 0);
    ret = avio_open2(&m_oc->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &io);
    av_dict_free(&io);
    if (ret < 0)
      return fail(planError(
          QStringLiteral("Error opening output file '%1': %2").arg(m_output.fileName, avErrorText(ret))));
  }
  return true;
}

bool Runner::initCopyStream(OutStream &o) {
  const AVStream *ist = o.source->st;
  AVCodecParameters *par = o.st->codecpar;
  if (avcodec_parameters_copy(par, ist->codecpar) < 0)
    return fail(planError(QStringLiteral("cannot copy stream parameters")));
  // Keep the source's codec tag only where the muxer accepts it.
  uint32_t tag = o.plan->tag;
  if (!tag) {
    unsigned int tmp = 0;
    if (!m_plan.format->codec_tag ||
        av_codec_get_id(m_plan.format->codec_tag, par->codec_tag) == par->codec_id ||
        !av_codec_get_tag2(m_plan.format->codec_tag, par->codec_id, &tmp))
      tag = par->codec_tag;
  }
  par->codec_tag = tag;
  o.st->time_base = ist->time_base;
  o.st->avg_frame_rate = ist->avg_frame_rate;
  o.st->r_frame_rate = ist->r_frame_rate;
  if (o.kind == MediaKind::Video && o.plan->aspect.num && par->width && par->height) {
    const AVRational sar = av_mul_q(o.plan->aspect, AVRational{par->height, par->width});
    par->sample_aspect_ratio = sar;
    o.st->sample_aspect_ratio = sar;
  } else {
    o.st->sample_aspect_ratio = ist->sample_aspect_ratio;
  }
  for (int i = 0; i < ist->nb_side_data; ++i) {
    const AVPacketSideData &sd = ist->side_data[i];
    uint8_t *dst = av_stream_new_side_data(o.st, sd.type, sd.size);
    if (!dst) return fail(planError(QStringLiteral("out of memory")));
    memcpy(dst, sd.data, sd.size);
  }
  if (o.kind == MediaKind::Audio && par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3)
    par->block_align = 0;
  o.initialized = true;
  return true;
}

bool Runner::initSubtitleEncoder(OutStream &o) {
  const AVCodec *codec = o.plan->encoder;
  o.enc = avcodec_alloc_context3(codec);
  if (!o.enc) return fail(planError(QStringLiteral("out of memory")));
  o.enc->time_base = kMicro;
  AVCodecContext *dec = o.source->dec;
  if (dec) {
    o.enc->width = dec->width;
    o.enc->height = dec->height;
    if (dec->subtitle_header && dec->subtitle_header_size > 0) {
      o.enc->subtitle_header = static_cast<uint8_t *>(av_mallocz(dec->subtitle_header_size + 1));
      if (!o.enc->subtitle_header) return fail(planError(QStringLiteral("out of memory")));
      memcpy(o.enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
      o.enc->subtitle_header_size = dec->subtitle_header_size;
    }
  }
  if (m_plan.format->flags & AVFMT_GLOBALHEADER) o.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary *opts = nullptr;
  for (const auto &[k, v] : o.plan->encoderOptions)
    av_dict_set(&opts, k.constData(), v.constData(), 0);
  const int ret = avcodec_open2(o.enc, codec, &opts);
  av_dict_free(&opts);
  if (ret < 0)
    return fail(planError(QStringLiteral("Error while opening encoder for output stream #0:%1: %2")
                              .arg(o.index)
                              .arg(avErrorText(ret))));
  avcodec_parameters_from_context(o.st->codecpar, o.enc);
  o.st->time_base = kMicro;
  o.initialized = true;
  return true;
}

bool Runner::maybeWriteHeader() {
  if (m_headerWritten) return true;
  for (const auto &o : m_outs)
    if (!o->initialized) return true;
  AVDictionary *opts = nullptr;
  for (const AvOption &a : m_plan.options.formatOptions)
    av_dict_set(&opts, a.name.constData(), a.value.constData(), 0);
  if (m_plan.options.hasMuxPreload)
    av_dict_set_int(&opts, "preload", int64_t(m_plan.options.muxPreload * AV_TIME_BASE), 0);
  const int ret = avformat_write_header(m_oc, &opts);
  av_dict_free(&opts);
  if (ret < 0)
    return fail(
        planError(QStringLiteral("Could not write header for output file (incorrect codec parameters ?): ") +
                  avErrorText(ret)));
  m_headerWritten = true;
  while (!m_queue.empty()) {
    QueuedPacket q = std::move(m_queue.front());
    m_queue.pop_front();
    OutStream &o = *m_outs[q.packet->stream_index];
    if (!muxPacket(o, std::move(q.packet), q.timeBase)) return false;
  }
  return true;
}

bool Runner::muxPacket(OutStream &o, PacketPtr pkt, AVRational tb) {
  pkt->stream_index = o.index;
  if (!m_headerWritten) {
    m_queue.push_back({std::move(pkt), tb});
    if (m_queue.size() > 20000)
      return fail(planError(QStringLiteral("too many packets waiting for the output header")));
    return true;
  }
  const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  if (ts != AV_NOPTS_VALUE) {
    const int64_t end = av_rescale_q(ts + std::max<int64_t>(0, pkt->duration), tb, kMicro);
    o.lastMuxEnd = std::max(o.lastMuxEnd, end);
  }
  av_packet_rescale_ts(pkt.get(), tb, o.st->time_base);
  const int ret = av_interleaved_write_frame(m_oc, pkt.get());
  if (ret < 0)
    return fail(planError(QStringLiteral("Error writing to the output file: ") + avErrorText(ret)));
  reportProgress(false);
  return true;
}

bool Runner::copyPacket(OutStream &o, const AVPacket *pkt, AVRational tb) {
  if (o.finished) return true;
  const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  const int64_t t = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, tb, kMicro) : AV_NOPTS_VALUE;
  if (!o.sawKey) {
    if (o.kind == MediaKind::Video && !(pkt->flags & AV_PKT_FLAG_KEY)) return true;
    if (m_outStart > 0 && t != AV_NOPTS_VALUE && t < m_outStart) return true;
    o.sawKey = true;
  }
  if (t != AV_NOPTS_VALUE && t >= m_outEnd) {
    return finishOutput(o);
  }
  if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return finishOutput(o);
  PacketPtr copy(av_packet_clone(pkt));
  if (!copy) return fail(planError(QStringLiteral("out of memory")));
  const int64_t shift = av_rescale_q(m_outStart, kMicro, tb);
  if (copy->pts != AV_NOPTS_VALUE) copy->pts -= shift;
  if (copy->dts != AV_NOPTS_VALUE) copy->dts -= shift;
  copy->pos = -1;
  ++o.framesOut;
  return muxPacket(o, std::move(copy), tb);
}

bool Runner::readOne(InFile &f) {
  PacketPtr pkt(av_packet_alloc());
  const int ret = av_read_frame(f.ctx, pkt.get());
  if (ret == AVERROR(EAGAIN)) return true;
  if (ret < 0) {
    if (ret != AVERROR_EOF)
      return fail(planError(QStringLiteral("Error reading input file '%1': %2")
                                .arg(m_taskInputs[f.index]->fileName, avErrorText(ret))));
    f.eof = true;
    return checkTruncated(f);
  }
  return processPacket(f, pkt.get());
}

// The length a stream declares: its own duration, else its "DURATION" tag; kNoTime when none.
int64_t declaredStreamEnd(const AVStream *st) {
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return av_rescale_q(start + st->duration, st->time_base, kMicro);
  }
  const AVDictionaryEntry *tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
  int64_t us = 0;
  if (tag && av_parse_time(&us, tag->value, 1) >= 0 && us > 0) return us;
  return AV_NOPTS_VALUE;
}

bool Runner::checkTruncated(const InFile &f) {
  if (f.recordingTime != std::numeric_limits<int64_t>::max() ||
      f.ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)
    return true;
  const int64_t fileStart = f.ctx->start_time != AV_NOPTS_VALUE ? f.ctx->start_time : 0;
  for (const auto &is : f.streams) {
    if ((!is->dec && is->copies.empty()) || is->lastEnd == std::numeric_limits<int64_t>::min() ||
        is->kind == MediaKind::Subtitle)
      continue;
    const int64_t declared = declaredStreamEnd(is->st);
    if (declared == AV_NOPTS_VALUE) continue;
    // Everything the stream promised should have been read (times on the file clock).
    const int64_t expected = declared + f.tsOffset;
    const int64_t slack = std::max<int64_t>(AV_TIME_BASE, (declared - fileStart) / 10);
    if (is->lastEnd + slack < expected)
      return fail(planError(QStringLiteral("input file '%1' ends early: it is truncated or damaged")
                                .arg(m_taskInputs[f.index]->fileName)));
  }
  return true;
}

bool Runner::processPacket(InFile &f, AVPacket *pkt) {
  if (pkt->stream_index < 0 || pkt->stream_index >= int(f.streams.size())) return true;
  InStream &is = *f.streams[pkt->stream_index];
  if (is.finished || (!is.dec && is.copies.empty())) return true;
  const AVRational tb = is.st->time_base;
  const int64_t off = av_rescale_q(f.tsOffset, kMicro, tb);
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += off;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += off;
  const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts != AV_NOPTS_VALUE) {
    const int64_t t = av_rescale_q(ts, tb, kMicro);
    const int64_t packetEnd = t + av_rescale_q(pkt->duration, tb, kMicro);
    f.lastTime = std::max(f.lastTime, packetEnd);
    is.lastEnd = std::max(is.lastEnd, packetEnd);
    // Past the input's or the output's range: the stream is read no further (a live source ends here).
    if (t >= std::min(f.recordingTime, m_outEnd)) {
      is.finished = true;
      bool all = true;
      for (const auto &s : f.streams)
        if ((s->dec || !s->copies.empty()) && !s->finished) all = false;
      if (all) f.eof = true;
      return true;
    }
  }
  ++is.packets;
  for (OutStream *o : is.copies)
    if (!copyPacket(*o, pkt, tb)) return false;
  if (!is.dec) return true;
  if (is.kind == MediaKind::Subtitle) return decodeSubtitle(is, pkt);
  return decodePacket(is, pkt);
}

bool Runner::decodePacket(InStream &is, const AVPacket *pkt) {
  int ret = avcodec_send_packet(is.dec, pkt);
  if (ret < 0 && ret != AVERROR_EOF) {
    ++is.errors;
    FFLogger::post(AV_LOG_WARNING, QStringLiteral("Error while decoding stream #%1:%2: %3")
                                       .arg(is.file->index)
                                       .arg(is.index)
                                       .arg(avErrorText(ret)));
    if (!pkt) return true;
  }
  FramePtr frame = newFrame();
  for (;;) {
    ret = avcodec_receive_frame(is.dec, frame.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) {
      ++is.errors;
      return true;
    }
    ++is.frames;
    if (!handleFrame(is, frame.get())) return false;
    av_frame_unref(frame.get());
    if (stopRequested()) return true;
  }
}

bool Runner::handleFrame(InStream &is, AVFrame *frame) {
  const InFile &f = *is.file;
  const bool accurateSeek = f.options->start.has_value();
  if (is.kind == MediaKind::Video) {
    frame->pts = frame->best_effort_timestamp;
    frame->time_base = is.st->time_base;
    if (frame->pts != AV_NOPTS_VALUE) {
      const int64_t t = av_rescale_q(frame->pts, frame->time_base, kMicro);
      // Frames outside the input's and the output's range go no further.
      if ((accurateSeek && t < 0) || t >= f.recordingTime || t >= m_outEnd) return true;
    }
    if (is.needsHead) return runHead(is, frame);
    return deliver(is, frame);
  }
  if (is.kind == MediaKind::Audio) {
    const int rate = frame->sample_rate;
    if (rate <= 0) return true;
    const AVRational to{1, rate};
    if (frame->pts != AV_NOPTS_VALUE)
      frame->pts = av_rescale_delta(is.st->time_base, frame->pts, to, frame->nb_samples, &is.rescaleLast, to);
    else if (is.nextAudioPts != AV_NOPTS_VALUE)
      frame->pts = is.nextAudioPts;
    if (frame->pts != AV_NOPTS_VALUE) is.nextAudioPts = frame->pts + frame->nb_samples;
    frame->time_base = to;
    if (frame->pts != AV_NOPTS_VALUE) {
      const int64_t start = av_rescale_q(frame->pts, to, kMicro);
      const int64_t end = av_rescale_q(frame->pts + frame->nb_samples, to, kMicro);
      if ((accurateSeek && end <= 0) || start >= f.recordingTime || start >= m_outEnd) return true;
    }
    return deliver(is, frame);
  }
  return true;
}

bool Runner::runHead(InStream &is, AVFrame *frame) {
  HeadStage &h = is.head;
  if (!h.graph || frame->width != h.width || frame->height != h.height || frame->format != h.format) {
    avfilter_graph_free(&h.graph);
    h.graph = avfilter_graph_alloc();
    if (!h.graph) return fail(planError(QStringLiteral("out of memory")));
    const QByteArray args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7")
                                .arg(frame->width)
                                .arg(frame->height)
                                .arg(frame->format)
                                .arg(frame->time_base.num)
                                .arg(frame->time_base.den)
                                .arg(std::max(frame->sample_aspect_ratio.num, 0))
                                .arg(std::max(frame->sample_aspect_ratio.den, 1))
                                .toUtf8();
    int ret = avfilter_graph_create_filter(&h.src, avfilter_get_by_name("buffer"), "in", args.constData(),
                                           nullptr, h.graph);
    if (ret >= 0)
      ret = avfilter_graph_create_filter(&h.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         h.graph);
    if (ret >= 0) {
      AVFilterInOut *outputs = avfilter_inout_alloc();
      AVFilterInOut *inputs = avfilter_inout_alloc();
      outputs->name = av_strdup("in");
      outputs->filter_ctx = h.src;
      inputs->name = av_strdup("out");
      inputs->filter_ctx = h.sink;
      ret = avfilter_graph_parse_ptr(h.graph, is.headChain.toUtf8().constData(), &inputs, &outputs, nullptr);
      avfilter_inout_free(&inputs);
      avfilter_inout_free(&outputs);
    }
    if (ret >= 0) ret = avfilter_graph_config(h.graph, nullptr);
    if (ret < 0)
      return fail(planError(QStringLiteral("cannot set up the picture turn: ") + avErrorText(ret)));
    h.width = frame->width;
    h.height = frame->height;
    h.format = frame->format;
  }
  const int ret = av_buffersrc_add_frame_flags(h.src, frame, AV_BUFFERSRC_FLAG_KEEP_REF);
  if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
  return drainHead(is);
}

bool Runner::drainHead(InStream &is) {
  HeadStage &h = is.head;
  const AVRational tb = av_buffersink_get_time_base(h.sink);
  for (;;) {
    FramePtr out = newFrame();
    const int ret = av_buffersink_get_frame(h.sink, out.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
    out->time_base = tb;
    if (is.hooked && !applyHook(is, out)) return false;
    if (!deliver(is, out.get())) return false;
  }
}

bool Runner::applyHook(InStream &is, FramePtr &frame) {
  Q_UNUSED(is);
  if (av_frame_make_writable(frame.get()) < 0) return fail(planError(QStringLiteral("out of memory")));
  uchar *data = frame->data[0];
  QImage image(data, frame->width, frame->height, frame->linesize[0], QImage::Format_BGR888);
  const int64_t pts =
      frame->pts != AV_NOPTS_VALUE ? av_rescale_q(frame->pts, frame->time_base, kMicro) - m_outStart : 0;
  m_hooks.frameHook(image, pts);
  if (image.constBits() == data && image.width() == frame->width && image.height() == frame->height)
    return true;
  // The hook gave another picture (another size or its own buffer): take it over.
  if (image.isNull()) return true;
  const QImage bgr =
      image.format() == QImage::Format_BGR888 ? image : image.convertToFormat(QImage::Format_BGR888);
  FramePtr replacement = newFrame();
  replacement->format = AV_PIX_FMT_BGR24;
  replacement->width = bgr.width();
  replacement->height = bgr.height();
  if (av_frame_get_buffer(replacement.get(), 0) < 0) return fail(planError(QStringLiteral("out of memory")));
  for (int y = 0; y < bgr.height(); ++y)
    memcpy(replacement->data[0] + y * replacement->linesize[0], bgr.constScanLine(y),
           size_t(bgr.width()) * 3);
  av_frame_copy_props(replacement.get(), frame.get());
  replacement->time_base = frame->time_base;
  frame = std::move(replacement);
  return true;
}

bool Runner::deliver(InStream &is, AVFrame *frame) {
  for (GraphInput *gi : is.consumers)
    if (!pushToInput(*gi, frame)) return false;
  return true;
}

bool allInputsReady(const FilterGraph &fg) {
  for (const auto &gi : fg.inputs)
    if (!gi->gotFormat && !gi->eof) return false;
  return true;
}

bool Runner::pushToInput(GraphInput &gi, AVFrame *frame) {
  FilterGraph &fg = *gi.graph;
  bool changed = false;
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
    if (fg.graph) {
      // Take what the old graph holds, then build it again for the new format.
      if (!pullGraph(fg, false)) return false;
      avfilter_graph_free(&fg.graph);
      for (const auto &other : fg.inputs)
        other->src = nullptr;
      for (const auto &go : fg.outputs)
        go->sink = nullptr;
    }
  }
  if (!fg.graph) {
    FramePtr copy(av_frame_clone(frame));
    if (!copy) return fail(planError(QStringLiteral("out of memory")));
    gi.queue.push_back(std::move(copy));
    if (!allInputsReady(fg)) return true;
    return configureGraph(fg);
  }
  if (gi.kind == MediaKind::Video && frame->pts != AV_NOPTS_VALUE &&
      !subPictureHeartbeat(fg, av_rescale_q(frame->pts, frame->time_base, kMicro)))
    return false;
  const int ret =
      av_buffersrc_add_frame_flags(gi.src, frame, AV_BUFFERSRC_FLAG_KEEP_REF | AV_BUFFERSRC_FLAG_PUSH);
  if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
  return pullGraph(fg, false);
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

QString timeArg(int64_t us) { return QString::number(double(us) / AV_TIME_BASE, 'f', 6); }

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

bool Runner::configureGraph(FilterGraph &fg) {
  avfilter_graph_free(&fg.graph);
  fg.graph = avfilter_graph_alloc();
  if (!fg.graph) return fail(planError(QStringLiteral("out of memory")));
  fg.graph->scale_sws_opts = av_strdup("flags=bicubic");
  QString desc = fg.desc;
  if (desc.isEmpty())
    desc = fg.inputs[0]->kind == MediaKind::Audio ? QStringLiteral("anull") : QStringLiteral("null");
  AVFilterInOut *ins = nullptr, *outs = nullptr;
  int ret = avfilter_graph_parse2(fg.graph, desc.toUtf8().constData(), &ins, &outs);
  auto graphFail = [&](const QString &what) {
    avfilter_inout_free(&ins);
    avfilter_inout_free(&outs);
    return fail(planError(QStringLiteral("Error initializing filters '%1': %2").arg(desc, what)));
  };
  if (ret < 0) return graphFail(avErrorText(ret));
  int n = 0;
  for (AVFilterInOut *in = ins; in; in = in->next, ++n) {
    if (n >= int(fg.inputs.size())) return graphFail(QStringLiteral("more filter inputs than streams"));
    GraphInput &gi = *fg.inputs[n];
    QString args;
    const char *srcName = "buffer";
    if (gi.kind == MediaKind::Video) {
      AVRational fr = av_guess_frame_rate(gi.source->file->ctx, gi.source->st, nullptr);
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
    if (gi.kind == MediaKind::Audio && gi.source->file->options->start &&
        !linkNew(fg.graph, &last, &pad, "atrim", QStringLiteral("start=0"), nullptr))
      return graphFail(QStringLiteral("cannot trim the input"));
    ret = avfilter_link(last, unsigned(pad), in->filter_ctx, unsigned(in->pad_idx));
    if (ret < 0) return graphFail(avErrorText(ret));
  }
  if (n != int(fg.inputs.size())) return graphFail(QStringLiteral("filter inputs do not match the streams"));
  n = 0;
  for (AVFilterInOut *out = outs; out; out = out->next, ++n) {
    if (n >= int(fg.outputs.size())) return graphFail(QStringLiteral("more filter outputs than streams"));
    GraphOutput &go = *fg.outputs[n];
    OutStream &o = *go.ost;
    const StreamPlan &sp = *o.plan;
    AVFilterContext *last = out->filter_ctx;
    int pad = out->pad_idx;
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
        for (const int *p = c->supported_samplerates; *p; ++p)
          l << QString::number(*p);
        parts << QStringLiteral("sample_rates=") + l.join(u'|');
      }
      if (sp.channels > 0) {
        AVChannelLayout want{};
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
  avfilter_inout_free(&ins);
  avfilter_inout_free(&outs);
  if (n != int(fg.outputs.size()))
    return fail(planError(QStringLiteral("Error initializing filters '%1': outputs do not match").arg(desc)));
  ret = avfilter_graph_config(fg.graph, nullptr);
  if (ret < 0)
    return fail(planError(QStringLiteral("Error initializing filters '%1': %2").arg(desc, avErrorText(ret))));

  // Audio encoders open now: their frame size shapes what the graph hands out.
  for (const auto &go : fg.outputs)
    if (go->ost->kind == MediaKind::Audio && !go->ost->initialized && !initEncoder(*go->ost, nullptr))
      return false;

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
  for (const auto &gi : fg.inputs)
    if (gi->eof) {
      gi->eof = false;
      if (!closeInput(*gi)) return false;
    }
  return pullGraph(fg, false);
}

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
        gi.timeBase = AVRational{1, d->sample_rate};
        gi.gotFormat = true;
      }
    }
    if (!allInputsReady(*gi.graph)) return true;
    bool any = false;
    for (const auto &other : gi.graph->inputs)
      any = any || other->gotFormat;
    if (!any) return true;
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
  return pullGraph(*gi.graph, false);
}

bool Runner::pullGraph(FilterGraph &fg, bool final) {
  if (!fg.graph) return true;
  for (const auto &go : fg.outputs) {
    if (!go->sink || go->eof) continue;
    const AVRational tb = av_buffersink_get_time_base(go->sink);
    for (;;) {
      FramePtr frame = newFrame();
      // Asking (rather than only taking what is queued) lets a trim at its end report it at once.
      const int ret = av_buffersink_get_frame_flags(go->sink, frame.get(), 0);
      if (ret == AVERROR(EAGAIN)) break;
      if (ret == AVERROR_EOF) {
        go->eof = true;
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

bool Runner::subPicturePush(GraphInput &gi, int64_t pts) {
  if (!gi.src || !gi.sub.canvas) return true;
  if (pts <= gi.sub.lastPts) pts = gi.sub.lastPts + 1;
  FramePtr f(av_frame_clone(gi.sub.canvas.get()));
  if (!f) return fail(planError(QStringLiteral("out of memory")));
  f->pts = pts;
  f->time_base = kMicro;
  const int ret = av_buffersrc_add_frame_flags(gi.src, f.get(), AV_BUFFERSRC_FLAG_PUSH);
  if (ret < 0) return fail(planError(QStringLiteral("Error while filtering: ") + avErrorText(ret)));
  gi.sub.lastPts = pts;
  return true;
}

bool Runner::subPictureHeartbeat(FilterGraph &fg, int64_t pts) {
  for (const auto &gi : fg.inputs) {
    if (!gi->subPicture || !gi->src || gi->eof) continue;
    SubPicture &s = gi->sub;
    if (s.endPts <= pts) {
      if (!s.blank) {
        if (av_frame_make_writable(s.canvas.get()) < 0)
          return fail(planError(QStringLiteral("out of memory")));
        for (int y = 0; y < s.height; ++y)
          memset(s.canvas->data[0] + y * s.canvas->linesize[0], 0, size_t(s.width) * 4);
        s.blank = true;
      }
      const int64_t end = s.endPts;
      s.endPts = std::numeric_limits<int64_t>::max();
      if (!subPicturePush(*gi, std::max(end, s.lastPts + 1))) return false;
    }
    if (s.lastPts < pts && !subPicturePush(*gi, pts)) return false;
  }
  return true;
}

bool Runner::subPictureUpdate(GraphInput &gi, const AVSubtitle *sub) {
  SubPicture &s = gi.sub;
  if (!s.canvas) return true;
  if (av_frame_make_writable(s.canvas.get()) < 0) return fail(planError(QStringLiteral("out of memory")));
  for (int y = 0; y < s.height; ++y)
    memset(s.canvas->data[0] + y * s.canvas->linesize[0], 0, size_t(s.width) * 4);
  s.blank = true;
  for (unsigned r = 0; r < sub->num_rects; ++r) {
    const AVSubtitleRect *rect = sub->rects[r];
    if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
    const auto *palette = reinterpret_cast<const uint32_t *>(rect->data[1]);
    for (int y = 0; y < rect->h; ++y) {
      const int cy = rect->y + y;
      if (cy < 0 || cy >= s.height) continue;
      auto *dst = reinterpret_cast<uint32_t *>(s.canvas->data[0] + cy * s.canvas->linesize[0]);
      const uint8_t *src = rect->data[0] + y * rect->linesize[0];
      for (int x = 0; x < rect->w; ++x) {
        const int cx = rect->x + x;
        if (cx < 0 || cx >= s.width) continue;
        const uint8_t index = src[x];
        dst[cx] = index < rect->nb_colors ? palette[index] : 0;
      }
    }
    s.blank = false;
  }
  const int64_t base = sub->pts != AV_NOPTS_VALUE ? sub->pts : 0;
  const int64_t start = base + int64_t(sub->start_display_time) * 1000;
  s.endPts = (sub->end_display_time && sub->end_display_time != UINT32_MAX)
                 ? base + int64_t(sub->end_display_time) * 1000
                 : std::numeric_limits<int64_t>::max();
  // Before the graph is built the picture waits; the first video frame takes it along.
  return gi.src ? subPicturePush(gi, start) : true;
}

bool Runner::decodeSubtitle(InStream &is, const AVPacket *pkt) {
  AVSubtitle sub{};
  int got = 0;
  AVPacket empty{};
  const int ret = avcodec_decode_subtitle2(is.dec, &sub, &got, pkt ? const_cast<AVPacket *>(pkt) : &empty);
  if (ret < 0) {
    ++is.errors;
    return true;
  }
  if (!got) return true;
  ++is.frames;
  bool ok = true;
  for (GraphInput *gi : is.consumers)
    if (ok && gi->subPicture) ok = subPictureUpdate(*gi, &sub);
  for (OutStream *o : is.subtitleOutputs)
    if (ok) ok = encodeSubtitle(*o, &sub);
  avsubtitle_free(&sub);
  return ok;
}

bool Runner::encodeSubtitle(OutStream &o, const AVSubtitle *in) {
  if (o.finished || in->pts == AV_NOPTS_VALUE) return true;
  AVSubtitle sub = *in;
  int64_t pts = sub.pts + int64_t(sub.start_display_time) * 1000;
  if (pts < m_outStart) return true;
  if (pts >= m_outEnd) return finishOutput(o);
  sub.pts = pts;
  sub.end_display_time -= sub.start_display_time;
  sub.start_display_time = 0;
  pts -= m_outStart;
  std::vector<uint8_t> buf(1 << 20);
  const int size = avcodec_encode_subtitle(o.enc, buf.data(), int(buf.size()), &sub);
  if (size < 0) return fail(planError(QStringLiteral("Subtitle encoding failed")));
  if (size == 0) return true;
  PacketPtr pkt(av_packet_alloc());
  if (!pkt || av_new_packet(pkt.get(), size) < 0) return fail(planError(QStringLiteral("out of memory")));
  memcpy(pkt->data, buf.data(), size_t(size));
  pkt->pts = pkt->dts = pts;
  pkt->duration = int64_t(sub.end_display_time) * 1000;
  ++o.framesOut;
  return muxPacket(o, std::move(pkt), kMicro);
}

bool Runner::initEncoder(OutStream &o, const AVFrame *frame) {
  const StreamPlan &sp = *o.plan;
  const AVCodec *codec = sp.encoder;
  AVFilterContext *sink = o.filter ? o.filter->sink : nullptr;
  if (!sink && !frame) return fail(planError(QStringLiteral("output stream #0:%1 got no data").arg(o.index)));
  o.enc = avcodec_alloc_context3(codec);
  if (!o.enc) return fail(planError(QStringLiteral("out of memory")));
  AVCodecContext *enc = o.enc;
  InStream *src = nullptr;
  if (o.filter)
    for (const auto &gi : o.filter->graph->inputs)
      if (gi->kind == o.kind && !gi->subPicture) {
        src = gi->source;
        break;
      }
  if (o.kind == MediaKind::Video) {
    enc->width = frame ? frame->width : av_buffersink_get_w(sink);
    enc->height = frame ? frame->height : av_buffersink_get_h(sink);
    enc->pix_fmt = AVPixelFormat(frame ? frame->format : av_buffersink_get_format(sink));
    const AVRational frameSar =
        frame ? frame->sample_aspect_ratio : av_buffersink_get_sample_aspect_ratio(sink);
    if (sp.aspect.num && enc->width && enc->height)
      enc->sample_aspect_ratio = av_mul_q(sp.aspect, AVRational{enc->height, enc->width});
    else
      enc->sample_aspect_ratio = frameSar;
    av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den, enc->sample_aspect_ratio.num,
              enc->sample_aspect_ratio.den, 255);
    AVRational fr = sp.frameRate;
    if (!fr.num && sink) fr = av_buffersink_get_frame_rate(sink);
    if ((!fr.num || !fr.den) && src) fr = av_guess_frame_rate(src->file->ctx, src->st, nullptr);
    if (!fr.num || !fr.den) {
      fr = AVRational{25, 1};
      FFLogger::post(AV_LOG_WARNING,
                     QStringLiteral("No information about the input framerate is available. "
                                    "Falling back to a default value of 25fps for output stream "
                                    "#0:%1.")
                         .arg(o.index));
    }
    if (codec->supported_framerates)
      fr = codec->supported_framerates[av_find_nearest_q_idx(fr, codec->supported_framerates)];
    if (codec->id == AV_CODEC_ID_MPEG4) av_reduce(&fr.num, &fr.den, fr.num, fr.den, 65535);
    o.frameRate = fr;
    enc->time_base = av_inv_q(fr);
    enc->framerate = fr;
    if (frame) {
      enc->color_range = frame->color_range;
      enc->color_primaries = frame->color_primaries;
      enc->color_trc = frame->color_trc;
      enc->colorspace = frame->colorspace;
      enc->chroma_sample_location = frame->chroma_location;
    }
    if (sp.qscale >= 0) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = int(FF_QP2LAMBDA * sp.qscale);
    }
    if (sp.tag) enc->codec_tag = sp.tag;
    const AVOutputFormat *fmt = m_plan.format;
    if (!strcmp(fmt->name, "avi"))
      o.vsync = VSync::Vfr;
    else if (fmt->flags & AVFMT_VARIABLE_FPS)
      o.vsync = (fmt->flags & AVFMT_NOTIMESTAMPS) ? VSync::Passthrough : VSync::Vfr;
    else
      o.vsync = VSync::Cfr;
    if (o.vsync == VSync::Cfr && src && src->file->ctx->nb_streams == 1) o.vsync = VSync::Vscfr;
    o.durationFromPacket = o.filter && o.filter->graph->simple && o.filter->graph->desc.isEmpty() &&
                           m_plan.complexDesc.isEmpty() && !m_plan.options.deinterlace;
  } else if (o.kind == MediaKind::Audio) {
    enc->sample_fmt = AVSampleFormat(av_buffersink_get_format(sink));
    enc->sample_rate = av_buffersink_get_sample_rate(sink);
    if (av_buffersink_get_ch_layout(sink, &enc->ch_layout) < 0)
      return fail(planError(QStringLiteral("out of memory")));
    enc->time_base = AVRational{1, enc->sample_rate};
    if (sp.qscale >= 0) {
      enc->flags |= AV_CODEC_FLAG_QSCALE;
      enc->global_quality = int(FF_QP2LAMBDA * sp.qscale);
    }
    if (sp.tag) enc->codec_tag = sp.tag;
  }
  if (m_plan.format->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary *opts = nullptr;
  for (const auto &[k, v] : sp.encoderOptions)
    av_dict_set(&opts, k.constData(), v.constData(), 0);
  if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set(&opts, "threads", "auto", 0);
  const int ret = avcodec_open2(enc, codec, &opts);
  const AVDictionaryEntry *left = nullptr;
  while ((left = av_dict_get(opts, "", left, AV_DICT_IGNORE_SUFFIX)))
    FFLogger::post(AV_LOG_WARNING,
                   QStringLiteral("Encoder option %1 was not used").arg(QString::fromUtf8(left->key)));
  av_dict_free(&opts);
  if (ret < 0)
    return fail(
        planError(QStringLiteral("Error while opening encoder for output stream #0:%1 - maybe incorrect "
                                 "parameters such as bit_rate, rate, width or height (%2)")
                      .arg(o.index)
                      .arg(avErrorText(ret))));
  if (avcodec_parameters_from_context(o.st->codecpar, enc) < 0)
    return fail(planError(QStringLiteral("cannot set the output stream parameters")));
  o.st->time_base = enc->time_base;
  if (o.kind == MediaKind::Video) {
    o.st->avg_frame_rate = o.frameRate;
    o.st->sample_aspect_ratio = enc->sample_aspect_ratio;
  }
  av_dict_set(&o.st->metadata, "encoder", (QByteArray(LIBAVCODEC_IDENT) + ' ' + codec->name).constData(), 0);
  if (o.kind == MediaKind::Audio && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) &&
      enc->frame_size > 0)
    av_buffersink_set_frame_size(sink, unsigned(enc->frame_size));
  o.initialized = true;
  return maybeWriteHeader();
}

bool Runner::sendToEncoder(OutStream &o, AVFrame *frame) {
  int ret = avcodec_send_frame(o.enc, frame);
  if (ret < 0 && ret != AVERROR_EOF)
    return fail(planError(QStringLiteral("Error submitting a frame to the encoder: ") + avErrorText(ret)));
  for (;;) {
    PacketPtr pkt(av_packet_alloc());
    ret = avcodec_receive_packet(o.enc, pkt.get());
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
    if (ret < 0) return fail(planError(QStringLiteral("Error encoding: ") + avErrorText(ret)));
    if (!muxPacket(o, std::move(pkt), o.enc->time_base)) return false;
  }
}

bool Runner::encodeVideo(OutStream &o, AVFrame *frame) {
  auto emitFrame = [&](AVFrame *f, int64_t pts) {
    if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return true;
    FramePtr out(av_frame_clone(f));
    if (!out) return fail(planError(QStringLiteral("out of memory")));
    out->pts = pts;
    out->pict_type = AV_PICTURE_TYPE_NONE;
    out->time_base = o.enc->time_base;
    if (o.plan->qscale >= 0) out->quality = o.enc->global_quality;
    ++o.framesOut;
    ++m_videoFrames;
    maybePreview(out.get());
    return sendToEncoder(o, out.get());
  };
  if (!frame) {
    // At the end the last frame is repeated as often as frames were recently repeated.
    int64_t a = o.lastExtra[0], b = o.lastExtra[1], c = o.lastExtra[2];
    const int64_t repeat = std::max(std::min(a, b), std::min(std::max(a, b), c));
    for (int64_t i = 0; i < repeat && o.last; ++i)
      if (!emitFrame(o.last.get(), o.nextPts++)) return false;
    return true;
  }
  // Frame-rate sync in the encoder's time base (one unit per output frame), as FFmpeg's tool does.
  double sync = frame->pts != AV_NOPTS_VALUE
                    ? (double(frame->pts) * av_q2d(frame->time_base) - double(m_outStart) / AV_TIME_BASE) /
                          av_q2d(o.enc->time_base)
                    : double(o.nextPts);
  // Off exact midpoints, as FFmpeg's tool keeps it, so that rounding goes the same way.
  if (frame->pts != AV_NOPTS_VALUE && sync != 0) sync += (sync > 0 ? 1.0 : -1.0) / (1 << 17);
  double duration = 1.0;
  if (o.durationFromPacket && frame->pkt_duration > 0) {
    const long d =
        std::lrint(double(frame->pkt_duration) * av_q2d(frame->time_base) / av_q2d(o.enc->time_base));
    if (d > 0) duration = double(d);
  }
  double delta0 = sync - double(o.nextPts);
  double delta = delta0 + duration;
  int64_t count = 1, extra = 0;
  if (delta0 < 0 && delta > 0 && o.vsync != VSync::Passthrough) {
    sync = double(o.nextPts);
    duration += delta0;
    delta0 = 0;
  }
  switch (o.vsync) {
  case VSync::Vscfr:
    if (o.framesOut == 0 && delta0 >= 0.5) {
      delta = duration;
      delta0 = 0;
      o.nextPts = std::llrint(sync);
    }
    [[fallthrough]];
  case VSync::Cfr:
    if (delta < -1.1)
      count = 0;
    else if (delta > 1.1) {
      count = std::llrint(delta);
      if (delta0 > 1.1) extra = std::llrint(delta0 - 0.6);
    }
    break;
  case VSync::Vfr:
    if (delta <= -0.6)
      count = 0;
    else if (delta > 0.6)
      o.nextPts = std::llrint(sync);
    break;
  case VSync::Passthrough:
    o.nextPts = std::max(o.nextPts, int64_t(std::llrint(sync)));
    break;
  }
  extra = std::min(extra, count);
  o.lastExtra[2] = o.lastExtra[1];
  o.lastExtra[1] = o.lastExtra[0];
  o.lastExtra[0] = extra;
  for (int64_t i = 0; i < count; ++i)
    if (!emitFrame(i < extra && o.last ? o.last.get() : frame, o.nextPts++)) return false;
  o.last.reset(av_frame_clone(frame));
  if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return finishOutput(o);
  return true;
}

bool Runner::encodeFrame(OutStream &o, AVFrame *frame) {
  if (o.finished) return true;
  if (!o.initialized && !initEncoder(o, frame)) return false;
  if (o.kind == MediaKind::Video) return encodeVideo(o, frame);
  // Audio.
  if (frame->pts != AV_NOPTS_VALUE)
    frame->pts = av_rescale_q(frame->pts, frame->time_base, o.enc->time_base) -
                 av_rescale_q(m_outStart, kMicro, o.enc->time_base);
  else
    frame->pts = o.nextPts;
  o.nextPts = frame->pts + frame->nb_samples;
  frame->time_base = o.enc->time_base;
  ++o.framesOut;
  if (!sendToEncoder(o, frame)) return false;
  if (o.plan->maxFrames >= 0 && o.framesOut >= o.plan->maxFrames) return finishOutput(o);
  return true;
}

bool Runner::finishOutput(OutStream &o) {
  if (o.finished) return true;
  if (!o.plan->copy && o.initialized && o.enc && o.kind != MediaKind::Subtitle) {
    if (o.kind == MediaKind::Video && !encodeVideo(o, nullptr)) return false;
    if (!sendToEncoder(o, nullptr)) return false;
  }
  o.finished = true;
  return true;
}

bool Runner::allOutputsFinished() const {
  for (const auto &o : m_outs)
    if (!o->finished) return false;
  return true;
}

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
  m_lastPreview = now;
  QImage image;
  AVPixelFormat format = AV_PIX_FMT_RGB32;
  if (!m_hooks.previewSize.isEmpty()) {
    // The caller's own size: the receiver only swaps the picture in.
    image = QImage(m_hooks.previewSize, QImage::Format_RGB888);
    format = AV_PIX_FMT_RGB24;
  } else {
    const int maxW = 160, maxH = 120;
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
  m_previewSws =
      sws_getCachedContext(m_previewSws, frame->width, frame->height, AVPixelFormat(frame->format),
                           image.width(), image.height(), format, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_previewSws) return;
  uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
  int lines[4] = {int(image.bytesPerLine()), 0, 0, 0};
  sws_scale(m_previewSws, frame->data, frame->linesize, 0, frame->height, dst, lines);
  m_hooks.preview(image);
}

bool Runner::flushAll() {
  for (const auto &f : m_files)
    for (const auto &is : f->streams) {
      if (!is->dec || is->kind == MediaKind::Subtitle) continue;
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
    if (!o->initialized && !o->plan->copy && o->kind != MediaKind::Subtitle && !initEncoder(*o, nullptr))
      return false;
    if (!finishOutput(*o)) return false;
  }
  for (const auto &f : m_files)
    for (const auto &is : f->streams)
      if (is->dec && is->packets > 0 && is->frames == 0 && is->errors > 0)
        return fail(planError(QStringLiteral("could not decode stream #%1:%2 of '%3'")
                                  .arg(f->index)
                                  .arg(is->index)
                                  .arg(m_taskInputs[f->index]->fileName)));
  if (!maybeWriteHeader()) return false;
  if (!m_headerWritten) return fail(planError(QStringLiteral("nothing could be written to the output file")));
  return true;
}

RunResult Runner::run(QString *error) {
  m_started = nowMs();
  auto failed = [&]() {
    *error = m_error.isEmpty() ? planError(QStringLiteral("conversion failed")) : m_error;
    cleanup();
    return RunResult::Failed;
  };
  auto stopped = [&]() {
    *error = QString();
    cleanup();
    return RunResult::Stopped;
  };
  if (!openInputs() || !buildStreams() || !openDecoders() || !openOutput() || !maybeWriteHeader())
    return failed();
  for (;;) {
    if (stopRequested()) return stopped();
    if (allOutputsFinished()) break;
    InFile *next = nullptr;
    for (const auto &f : m_files)
      if (!f->eof && (!next || f->lastTime < next->lastTime)) next = f.get();
    if (!next) break;
    if (!readOne(*next)) return failed();
  }
  if (!flushAll()) return failed();
  if (stopRequested()) return stopped();
  int ret = av_write_trailer(m_oc);
  if (ret < 0) {
    fail(planError(QStringLiteral("Error writing trailer: ") + avErrorText(ret)));
    return failed();
  }
  if (m_oc->pb && !(m_oc->oformat->flags & AVFMT_NOFILE)) {
    ret = avio_closep(&m_oc->pb);
    if (ret < 0) {
      fail(planError(QStringLiteral("Error closing the output file: ") + avErrorText(ret)));
      return failed();
    }
  }
  reportProgress(true);
  // Put the finished file in place; a file that appeared meanwhile is not overwritten unless asked.
  const QFileInfo target(m_output.fileName);
  if (target.exists() && target.size() > 0 && !m_output.overwrite && !m_plan.options.overwrite) {
    fail(planError(QStringLiteral("output file '%1' already exists").arg(m_output.fileName)));
    return failed();
  }
  if (::rename(QFile::encodeName(m_tempPath).constData(), QFile::encodeName(m_output.fileName).constData()) !=
      0) {
    fail(planError(QStringLiteral("cannot move the finished file to '%1'").arg(m_output.fileName)));
    return failed();
  }
  m_tempPath.clear();
  cleanup();
  return RunResult::Finished;
}

} // namespace

RunResult runTask(std::vector<std::unique_ptr<TaskInput>> &inputs, const TaskOutput &output,
                  const RunHooks &hooks, QString *error) {
  if (!output.plan) {
    *error = planError(QStringLiteral("the task has no output"));
    return RunResult::Failed;
  }
  Runner runner(inputs, output, hooks);
  const RunResult result = runner.run(error);
  if (result == RunResult::Failed) FFLogger::post(AV_LOG_ERROR, *error);
  return result;
}

} // namespace media
