// Planning a transcode: the output's streams, encoders and values worked out from the option text
// against the inputs, checked before anything runs.
#include "media/internal/TranscodeStages.h"

#include "media/FFLogger.h"
#include "media/internal/OptionValues.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace media {

namespace {

// Inverse of mediaKindOf for the five kinds FFmpeg has a type for. chooseEncoder uses it to ask
// for a default codec and to check that a named encoder fits the stream.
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

// Words for error texts only. Attachments have no case here, so they read as "other".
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

// Works on the options of an input as well as on those of the output. Kinds without a switch of
// their own, such as attachments, are never disabled.
bool kindDisabled(const CommonOptions &o, MediaKind k) {
  return (k == MediaKind::Video && o.noVideo) || (k == MediaKind::Audio && o.noAudio) ||
         (k == MediaKind::Subtitle && o.noSubtitle) || (k == MediaKind::Data && o.noData);
}

// Tests one input stream against a specifier, giving it the absolute index, the index among
// streams of the same type and the cover picture flag. The stream index must be valid, as it is
// used unchecked.
bool specMatchesInput(const StreamSpecifier &spec, const AVFormatContext *ctx, int stream) {
  const AVStream *st = ctx->streams[stream];
  return spec.matches(mediaKindOf(st->codecpar->codec_type), stream, kindIndexIn(ctx, stream),
                      st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// Guesses the TV norm from the first video stream whose rate is recognised. Streams with other
// rates, or with none, are passed over and the search goes on, so a 15 fps stream followed by a 25
// fps one gives Pal. planOutput hands the result to the option parser.
TargetNorm guessNorm(const std::vector<std::unique_ptr<TaskInput>> &inputs) {
  for (const auto &in : inputs) {
    if (!in->ctx) continue;
    for (unsigned i = 0; i < in->ctx->nb_streams; ++i) {
      const AVStream *st = in->ctx->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      const AVRational r = av_guess_frame_rate(in->ctx, const_cast<AVStream *>(st), nullptr);
      if (!r.num || !r.den) continue;
      // Rates are compared as rounded thousandths, so the fractional ones match exactly:
      // 30000/1001 is 29.97003, which becomes 29970, and 24000/1001 becomes 23976.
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
  // The flags narrow the option search to encoding options of this media kind, so a name that
  // exists only for decoding, or only for another kind, is not found.
  int flags = AV_OPT_FLAG_ENCODING_PARAM;
  if (kind == MediaKind::Video)
    flags |= AV_OPT_FLAG_VIDEO_PARAM;
  else if (kind == MediaKind::Audio)
    flags |= AV_OPT_FLAG_AUDIO_PARAM;
  else if (kind == MediaKind::Subtitle)
    flags |= AV_OPT_FLAG_SUBTITLE_PARAM;
  // The lookups run on the class descriptions alone, before any encoder context exists.
  // AV_OPT_SEARCH_FAKE_OBJ tells FFmpeg that the pointer leads to a class pointer and not to a
  // real object whose fields could be read.
  const AVClass *cc = avcodec_get_class();
  for (const AvOption &a : o.codecOptions) {
    // Two filters must both pass: the option's own kind letter, if it has one, and its stream
    // specifier, which is matched against output indexes and not input ones.
    if (a.onlyKind && a.onlyKind != letter) continue;
    if (!a.spec.matches(kind, outIndex, kindIndex)) continue;
    const bool generic = av_opt_find(&cc, a.name.constData(), nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ);
    const bool priv = codec && codec->priv_class &&
                      av_opt_find(const_cast<const AVClass **>(&codec->priv_class), a.name.constData(),
                                  nullptr, flags, AV_OPT_SEARCH_FAKE_OBJ);
    if (!generic && !priv) continue; // an option of other encoders (ffmpeg only warns about it)
    bool replaced = false;
    // A repeated option keeps its first position but takes the later value: b=1M, g=50, b=2M ends
    // as b=2M, g=50. Each name thus occurs once in the result.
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

// Copies the per-stream options that apply to this output stream into its plan. A find that
// returns null leaves the StreamPlan's own default in place. On false, *error holds the message
// and the plan may be partly filled.
bool resolveStreamValues(const OutputOptions &o, StreamPlan &sp, int outIndex, int kindIndex,
                         QString *error) {
  const MediaKind k = sp.kind;
  if (const double *q = o.qscales.find(k, outIndex, kindIndex)) sp.qscale = *q;
  if (const int64_t *n = o.maxFrames.find(k, outIndex, kindIndex)) sp.maxFrames = *n;
  if (const QString *t = o.tags.find(k, outIndex, kindIndex)) {
    const QByteArray b = t->toLatin1();
    bool isNumber = false;
    // Base 0 lets the number be decimal, 0x hex or 0 octal. Other text is packed as a four
    // character code with the first character in the lowest byte and zeros for missing ones:
    // "avc1" gives 0x31637661, the same value as writing that hex number.
    const uint v = t->toUInt(&isNumber, 0);
    if (isNumber)
      sp.tag = v;
    else
      sp.tag = uint32_t(uint8_t(b.at(0))) | uint32_t(uint8_t(b.size() > 1 ? b.at(1) : 0)) << 8 |
               uint32_t(uint8_t(b.size() > 2 ? b.at(2) : 0)) << 16 |
               uint32_t(uint8_t(b.size() > 3 ? b.at(3) : 0)) << 24;
  }
  // Picture and sound values are looked up only for their own kind, so a size given for all
  // streams does not reach an audio stream. Subtitle, data and attachment streams get no filters
  // here.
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

// Decides between stream copy and encoding, and finds the encoder. It reads sp.filters and
// sp.complexOutput, so the stream's source and values must be set before the call. On success
// either sp.copy is true or sp.encoder is non-null.
bool chooseEncoder(const OutputPlan &plan, const QString &fileName, StreamPlan &sp, int outIndex,
                   int kindIndex, QString *error) {
  const QString *name = plan.options.codecs.find(sp.kind, outIndex, kindIndex);
  if (name && *name == QLatin1String("copy")) {
    // Copied packets are never decoded, so there are no frames for a filter to work on. Both ways
    // of filtering, the complex graph and the stream's own chain, therefore rule out copy.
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
  // Data, attachment and other streams have no encoding path: without a codec option they are
  // copied, and any codec name other than "copy" is an error.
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
    // An encoder can exist and still be of the wrong type, for example "aac" named for a video
    // stream. Without this test the mismatch would pass planning.
    if (sp.encoder->type != avTypeOf(sp.kind)) {
      *error = planError(QStringLiteral("Invalid encoder type '%1' for %2 output stream %3")
                             .arg(*name, QString::fromLatin1(kindWord(sp.kind)), streamLabel(outIndex)));
      return false;
    }
  } else {
    // With no name given, the container format and the file name decide the codec. There may be no
    // codec for this kind, or a codec without an encoder in the FFmpeg build in use; both end in
    // the same error.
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

// Tells whether a subtitle can be converted between two codecs: text to text or bitmap to bitmap.
// SubRip to DVD subtitles fails because the two property sets share no bit. A codec marked as
// neither is let through, while one without a descriptor is refused.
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
  // This graph serves only to learn which pads are left open and of which kind. It is freed before
  // returning; what survives is the description text and the bindings stored in the plan.
  AVFilterGraph *graph = avfilter_graph_alloc();
  AVFilterInOut *ins = nullptr, *outs = nullptr;
  const QByteArray desc = plan.complexDesc.toUtf8();
  int ret = graph ? avfilter_graph_parse2(graph, desc.constData(), &ins, &outs) : AVERROR(ENOMEM);
  bool ok = ret >= 0;
  if (!ok)
    *error = planError(QStringLiteral("Error initializing complex filters '%1': %2")
                           .arg(plan.complexDesc, avErrorText(ret)));
  // Each failure in this loop clears ok and breaks instead of returning, so control still reaches
  // the calls at the end that free the pad lists and the graph. Keep that pattern when adding
  // checks.
  for (AVFilterInOut *in = ins; ok && in; in = in->next) {
    const MediaKind kind = mediaKindOf(avfilter_pad_get_type(in->filter_ctx->input_pads, in->pad_idx));
    ComplexInput ci;
    ci.kind = kind;
    const QString name = QString::fromUtf8(in->name ? in->name : "");
    if (!name.isEmpty()) {
      // A label is a file index with an optional specifier: "1:a:0" splits into file 1 and
      // specifier "a:0", while a plain "1" leaves the specifier at its default. A label that does
      // not start with a number, such as "logo", is an error here.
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
      // The first matching stream is bound, in file order. The test after the loop relies on
      // ComplexInput starting with a negative stream index to tell that nothing matched.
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
      // An unlabeled pad takes the first stream of its own kind, going through the inputs in
      // order. Earlier bindings are not looked at, so two unlabeled video pads get the same
      // stream.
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
    // Checked after the choice, for labeled and unlabeled pads alike. A disabled stream is an
    // error here and is not replaced by the next candidate.
    if (kindDisabled(inputs[ci.file]->options, srcKind)) {
      *error = planError(QStringLiteral("Stream #%1:%2 is disabled and cannot be used in a filtergraph")
                             .arg(ci.file)
                             .arg(ci.stream));
      ok = false;
      break;
    }
    const AVCodecDescriptor *d = avcodec_descriptor_get(st->codecpar->codec_id);
    const bool bitmapSub = srcKind == MediaKind::Subtitle && d && (d->props & AV_CODEC_PROP_BITMAP_SUB);
    // The kinds must agree, with one exception: a bitmap subtitle may feed a video pad, since its
    // content is pictures that can be drawn over video. Text subtitles are refused there.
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
  // Open outputs are recorded in the graph's order. An empty label marks those that planOutput
  // turns into streams by itself; the labeled ones have to be claimed by a map.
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

// Counts the earlier streams of the same type, which gives the zero-based index a specifier such
// as "a:1" refers to. With video, audio, audio, stream 2 gets 1.
int kindIndexIn(const AVFormatContext *ctx, int stream) {
  int n = 0;
  for (int i = 0; i < stream; ++i)
    n += ctx->streams[i]->codecpar->codec_type == ctx->streams[stream]->codecpar->codec_type;
  return n;
}

// Adds the prefix unless the text already begins with "Error", so that a message like the one for
// complex filters does not get it twice.
QString planError(const QString &what) {
  return what.startsWith(QLatin1String("Error")) ? what : QStringLiteral("Error: ") + what;
}

// Builds the whole plan for one output and returns false at the first problem, with the message in
// *error. *cause is written only for a folder problem, and may be null.
bool planOutput(const std::vector<std::unique_ptr<TaskInput>> &inputs, TaskOutput &output, QString *error,
                TaskFailure *cause) {
  // The plan is filled in privately and assigned to output.plan as the last step, so a failed call
  // leaves whatever plan the output had before.
  auto plan = std::make_shared<OutputPlan>();
  if (inputs.empty()) {
    *error = planError(QStringLiteral("the task has no input"));
    return false;
  }
  // Contexts that are already open are kept and reused. All must be open from here on, because the
  // code below reads inputs[n]->ctx without testing it again.
  for (const auto &in : inputs)
    if (!in->ctx && !(in->ctx = openInputContext(*in, error))) return false;
  // This has to come after the inputs are open: guessNorm reads their frame rates, and the parser
  // needs the norm while it reads the options.
  if (!parseOutputOptions(output.optionTokens, &plan->options, error, guessNorm(inputs))) return false;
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
  // An existing empty file does not count as a conflict. Otherwise permission may come from either
  // the task's overwrite flag or the option text.
  if (target.exists() && target.size() > 0 && !output.overwrite && !o.overwrite) {
    *error = planError(QStringLiteral("output file '%1' already exists").arg(output.fileName));
    return false;
  }
  // absolutePath is the folder holding the target, with a relative name resolved against the
  // current directory. The caller can tell a missing folder from a read-only one through cause, as
  // the message covers both.
  const QFileInfo folder(target.absolutePath());
  if (!folder.isDir() || !folder.isWritable()) {
    if (cause) *cause = folder.isDir() ? TaskFailure::FolderNotWritable : TaskFailure::FolderGone;
    *error = planError(QStringLiteral("cannot write output file '%1': the folder does not exist or is not "
                                      "writable")
                           .arg(output.fileName));
    return false;
  }

  const QByteArray fileUtf8 = output.fileName.toUtf8();
  // A format named in the options wins over the file name. In that case the file name is not
  // consulted, so an unknown format name fails even if the extension is a familiar one.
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
  // These streams are added before any map is looked at, so they take the lowest output indexes.
  // That matters for options whose specifier counts output streams.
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
    // Maps are first gathered here and become streams only after the last one is read, because a
    // negative map can still take back entries of earlier maps.
    std::vector<Entry> entries;
    for (const StreamMap &m : o.maps) {
      if (!m.label.isEmpty()) {
        int found = -1;
        // An output can be used once, so a second map of the same label fails unless the graph has
        // another output with that label that is still free.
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
        // Removes only what earlier maps added, so order counts: "0" then "-0:a" keeps all but the
        // audio, while the reverse order removes nothing. Entries from the complex graph have file
        // -1 and fail the first comparison, which keeps their stream -1 from being used as an
        // index.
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
        // Set before the disabled checks, so a map whose streams are all dropped by the output's
        // own options does not count as matching nothing.
        matched = true;
        const MediaKind k = mediaKindOf(ctx->streams[s]->codecpar->codec_type);
        // The two sides differ on purpose of use: mapping a stream its input has disabled is an
        // error, while a kind disabled for the output is skipped without a message.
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
    // The automatic choice passes over streams disabled on their input, where an explicit map
    // would fail on them.
    auto usable = [&](int f, unsigned s) {
      return !kindDisabled(inputs[f]->options, mediaKindOf(inputs[f]->ctx->streams[s]->codecpar->codec_type));
    };
    auto take = [&](MediaKind kind, int file, int stream) {
      StreamPlan sp;
      sp.kind = kind;
      sp.file = file;
      sp.stream = stream;
      streams.push_back(sp);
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
          // The score is the pixel count plus 5000000 for a default stream. A default 1280x720
          // scores 5921600 and beats a plain 1920x1080 at 2073600, but a plain 3840x2160 scores
          // 8294400 and beats both. The cast to int64_t keeps the product from overflowing int.
          int64_t score = int64_t(st->codecpar->width) * st->codecpar->height +
                          5000000 * !!(st->disposition & AV_DISPOSITION_DEFAULT);
          // A cover picture gets the lowest score that still exceeds the starting 0, so it is
          // taken only when the file offers no stream with a larger score.
          if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) score = 1;
          if (score > fileBest) {
            fileBest = score;
            fileIdx = int(s);
          }
        }
        if (fileIdx >= 0) {
          const AVStream *st = ctx->streams[fileIdx];
          // The default bonus is taken off before files are compared, so between files the plain
          // pixel count decides: 1920x1080 in one file beats a default 1280x720 in another. Cover
          // pictures never received the bonus, so subtracting it would push them below zero.
          if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            fileBest -= 5000000 * !!(st->disposition & AV_DISPOSITION_DEFAULT);
          // The second condition accepts the first candidate even at 0, which happens for a
          // default stream whose size is unknown. On equal scores the earlier file stays.
          if (fileBest > best || bestFile < 0) {
            best = fileBest;
            bestFile = f;
            bestStream = fileIdx;
          }
        }
      }
      if (bestFile >= 0) take(MediaKind::Video, bestFile, bestStream);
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
          // Unlike video, the default bonus also counts between files: default stereo scores
          // 5000002 and beats six plain channels at 6 in another input. Starting from -1 admits a
          // stream with an unknown channel count, and ties keep the earlier stream.
          if (score > best) {
            best = score;
            bestFile = f;
            bestStream = int(s);
          }
        }
      if (bestFile >= 0) take(MediaKind::Audio, bestFile, bestStream);
    }
    // Subtitles: the first one the output can carry.
    const QString *subCodec = o.codecs.find(MediaKind::Subtitle, int(streams.size()), 0);
    // subCodec was looked up under the index the subtitle stream would get if added next. A codec
    // option, "copy" included, allows a subtitle even where the format has no default subtitle
    // encoder.
    const AVCodec *subEnc = avcodec_find_encoder(plan->format->subtitle_codec);
    if (!o.noSubtitle && (subEnc || subCodec)) {
      bool done = false;
      for (int f = 0; f < int(inputs.size()) && !done; ++f)
        for (unsigned s = 0; s < inputs[f]->ctx->nb_streams; ++s) {
          const AVStream *st = inputs[f]->ctx->streams[s];
          if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE || !usable(f, s)) continue;
          // With a codec option the first usable stream is taken without a compatibility test;
          // when it is encoded, the per-stream loop below makes that test and reports a mismatch.
          if (subCodec || (subEnc && subtitleCompatible(st->codecpar->codec_id, subEnc->id))) {
            take(MediaKind::Subtitle, f, int(s));
            done = true;
            break;
          }
        }
    }
  }
  // Unlabeled outputs were marked above, so what can be left is a labeled one that no map named.
  // Without any maps, a labeled output therefore always ends here.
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
    // Counts output streams of each kind, so video, audio, audio gives 0, 0, 1. Output options are
    // matched with this number, not with the position the stream had in its input.
    const int kindIndex = kindCount[int(sp.kind)]++;
    // The values must come first, since chooseEncoder rejects copy by looking at the filters that
    // resolveStreamValues stores.
    if (!resolveStreamValues(o, sp, i, kindIndex, error) ||
        !chooseEncoder(*plan, output.fileName, sp, i, kindIndex, error))
      return false;
    // A copied stream needs neither encoder options nor a decoder, so the checks below do not
    // apply to it.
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
    // Streams fed by the complex graph have no input stream of their own. What they decode is
    // covered by the loop over complexInputs further down.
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
  // Inputs of the graph are always decoded, whatever becomes of its outputs, so each needs a
  // decoder.
  for (const ComplexInput &ci : plan->complexInputs) {
    const AVStream *st = inputs[ci.file]->ctx->streams[ci.stream];
    if (!avcodec_find_decoder(st->codecpar->codec_id)) {
      *error = planError(QStringLiteral("No decoder for stream #%1:%2").arg(ci.file).arg(ci.stream));
      return false;
    }
  }

  // Metadata source.
  if (!o.mapMetadata.isEmpty()) {
    // Only the part before the first colon is read, so "1:g" means input 1. A negative index is
    // stored as -1, meaning no source file.
    const int file = o.mapMetadata.section(u':', 0, 0).toInt();
    if (file >= int(inputs.size())) {
      *error = planError(QStringLiteral("Invalid input file index %1 in -map_metadata").arg(file));
      return false;
    }
    plan->metadataFile = file < 0 ? -1 : file;
  }

  // The length the progress reports count towards.
  int64_t total = 0;
  // An explicit output duration is used as it stands, without looking at the inputs.
  if (o.duration)
    total = *o.duration;
  else {
    const TaskInput &first = *inputs[0];
    if (first.ctx->duration != AV_NOPTS_VALUE && first.ctx->duration > 0) {
      // Only the first input is measured, in FFmpeg's microseconds. For a 60 s file with an input
      // start of 10 s, 50 s remain, and an input duration of 30 s cuts that to 30 s.
      total = first.ctx->duration - first.options.start.value_or(0) - o.start.value_or(0);
      if (first.options.duration) total = std::min(total, *first.options.duration);
    }
    // A stop is a position, so the start is subtracted to get a length: stop 20 s with start 5 s
    // allows 15 s. If the input's length is unknown, the stop alone supplies the total.
    if (o.stop) total = std::min(total > 0 ? total : *o.stop, *o.stop - o.start.value_or(0));
  }
  // Starts beyond the end of the input would give a negative length, which becomes 0. The total is
  // also 0 when no length could be found.
  plan->totalDuration = std::max<int64_t>(0, total);
  // Runs last because it is given the plan with its streams and encoders already settled.
  plan->memoryEstimate = estimateTaskMemory(inputs, *plan, output.videoInputHook);
  output.plan = plan;
  return true;
}

} // namespace media
