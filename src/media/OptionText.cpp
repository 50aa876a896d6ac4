// Option text in FFmpeg command-line syntax: tokenizer and parser into typed option sets.
#include "media/OptionText.h"

#include "media/internal/OptionValues.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/eval.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace media {

// The tokenizer has no escape for a quote, so quotes inside a token are dropped. An empty token is
// written as two quotes, or it would vanish when split again. The tokens -metadata and title=a b
// become -metadata "title=a b".
QString joinOptionTokens(const QStringList &tokens) {
  QStringList parts;
  for (QString token : tokens) {
    token.remove(u'"');
    // Every character the tokenizer splits at is kept inside quotes, so the text splits back into
    // the same tokens (a line break in a value never starts an option of its own).
    if (token.isEmpty() || token.contains(u' ') || token.contains(u'\t') || token.contains(u'\r') ||
        token.contains(u'\n'))
      parts << QLatin1Char('"') + token + QLatin1Char('"');
    else
      parts << token;
  }
  return parts.join(u' ');
}

// A quote only switches quoting on or off and may stand inside a word, so a"b c"d is the single
// token ab cd. A quote left open runs to the end of the text without an error.
QStringList tokenizeOptions(const QString &text) {
  QStringList tokens;
  QString current;
  bool inToken = false;
  bool quoted = false;
  for (const QChar c : text) {
    if (!quoted && (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')) {
      if (inToken) {
        tokens << current;
        current.clear();
        inToken = false;
      }
      continue;
    }
    // Set before the quote test, so that a pair of quotes with nothing between them still yields
    // an empty token.
    inToken = true;
    if (c == u'"') {
      quoted = !quoted;
      continue;
    }
    current += c;
  }
  if (inToken) tokens << current;
  return tokens;
}

// Reads v:1 as kind v with index 1, and 3 as index 3 without a kind. An empty text is valid and
// keeps the defaults. A negative index, a missing one as in v: and more than two parts are
// refused, and out then stays as it was.
bool StreamSpecifier::parse(const QString &text, StreamSpecifier *out) {
  StreamSpecifier s;
  s.text = text;
  if (text.isEmpty()) {
    *out = s;
    return true;
  }
  const QStringList parts = text.split(u':');
  if (parts.size() > 2) return false;
  bool ok = false;
  const QString &first = parts[0];
  if (first.size() == 1 && QStringLiteral("vVasdt").contains(first[0])) {
    s.kind = first[0].toLatin1();
    if (parts.size() == 2) {
      s.index = parts[1].toInt(&ok);
      if (!ok || s.index < 0) return false;
    }
  } else {
    if (parts.size() != 1) return false;
    s.index = first.toInt(&ok);
    if (!ok || s.index < 0) return false;
  }
  *out = s;
  return true;
}

// With a kind, index counts among the streams of that kind; without one, it counts in the file. So
// a:1 takes the second audio stream even if that is stream 3 of the file. A negative index takes
// every stream that passes the kind test.
bool StreamSpecifier::matches(MediaKind k, int fileIndex, int kindIndex, bool attachedPicture) const {
  if (kind == 0) return index < 0 || index == fileIndex;
  bool kindOk = false;
  switch (kind) {
  case 'v':
    kindOk = k == MediaKind::Video;
    break;
  case 'V':
    // The capital letter leaves out pictures attached to the file, such as cover art.
    kindOk = k == MediaKind::Video && !attachedPicture;
    break;
  case 'a':
    kindOk = k == MediaKind::Audio;
    break;
  case 's':
    kindOk = k == MediaKind::Subtitle;
    break;
  case 'd':
    kindOk = k == MediaKind::Data;
    break;
  case 't':
    kindOk = k == MediaKind::Attachment;
    break;
  default:
    break;
  }
  return kindOk && (index < 0 || index == kindIndex);
}

// The last argument of av_parse_time asks for a length of time, not a date: 90 and 1:30 both give
// 90000000. Negative times pass, so callers that cannot use them have to check.
bool parseTimeValue(const QString &text, int64_t *microseconds) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  if (utf8.isEmpty()) return false;
  int64_t us = 0;
  if (av_parse_time(&us, utf8.constData(), 1) < 0) return false;
  *microseconds = us;
  return true;
}

// Takes fractions such as 30000/1001, plain numbers and FFmpeg's names such as ntsc. A rate of
// zero or below is refused.
bool parseRateValue(const QString &text, AVRational *rate) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  AVRational r{0, 1};
  if (utf8.isEmpty() || av_parse_video_rate(&r, utf8.constData()) < 0 || r.num <= 0 || r.den <= 0)
    return false;
  *rate = r;
  return true;
}

bool parseSizeValue(const QString &text, int *width, int *height) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  int w = 0, h = 0;
  if (utf8.isEmpty() || av_parse_video_size(&w, &h, utf8.constData()) < 0 || w <= 0 || h <= 0) return false;
  *width = w;
  *height = h;
  return true;
}

// Numerator and denominator are held to 255: 16:9 stays 16/9, and a decimal becomes a close
// fraction within that bound.
bool parseAspectValue(const QString &text, AVRational *aspect) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  AVRational q{0, 1};
  if (utf8.isEmpty() || av_parse_ratio(&q, utf8.constData(), 255, 0, nullptr) < 0 || q.num <= 0 || q.den <= 0)
    return false;
  *aspect = q;
  return true;
}

// Av_strtod understands unit suffixes, so 128k gives 128000. The whole text has to be used up,
// which refuses 12abc, and infinity and NaN are refused too.
bool parseNumberValue(const QString &text, double *value) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  if (utf8.isEmpty()) return false;
  char *end = nullptr;
  const double v = av_strtod(utf8.constData(), &end);
  if (end == utf8.constData() || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Goes through a double to accept the same suffixes: 48k gives 48000, while 1.5 is refused for its
// fraction. Both limits are inclusive and are compared as doubles.
bool parseIntValue(const QString &text, int64_t minValue, int64_t maxValue, int64_t *value) {
  double d = 0;
  if (!parseNumberValue(text, &d) || d != std::floor(d) || d < double(minValue) || d > double(maxValue))
    return false;
  *value = int64_t(d);
  return true;
}

// An encoder's own name such as libx264 is tried first. Failing that, the text is taken as a codec
// name such as mpeg4 or h264, and FFmpeg's default encoder for it is returned, or null.
const AVCodec *findEncoderByName(const QString &name) {
  const QByteArray n = name.toUtf8();
  if (const AVCodec *c = avcodec_find_encoder_by_name(n.constData())) return c;
  if (const AVCodecDescriptor *d = avcodec_descriptor_get_by_name(n.constData()))
    return avcodec_find_encoder(d->id);
  return nullptr;
}

namespace {

QString errorText(const QString &what) { return QStringLiteral("Error parsing options: ") + what; }

// The search needs no codec context: with the fake object flag a pointer to the class pointer
// stands in for one. Searching the children adds the private options of the single codecs.
bool findCodecOption(const char *name, bool searchChildren) {
  const AVClass *cc = avcodec_get_class();
  return av_opt_find(&cc, name, nullptr, 0,
                     AV_OPT_SEARCH_FAKE_OBJ | (searchChildren ? AV_OPT_SEARCH_CHILDREN : 0));
}

bool findFormatOption(const char *name) {
  const AVClass *fc = avformat_get_class();
  return av_opt_find(&fc, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ | AV_OPT_SEARCH_CHILDREN);
}

// Checks a value against a generic codec-context option (private options are checked when the encoder opens).
bool codecValueValid(const char *name, const QByteArray &value) {
  // Tries the value on a throwaway context. A name that is no generic option passes, and so does
  // any value when the context cannot be allocated.
  const AVClass *cc = avcodec_get_class();
  if (!av_opt_find(&cc, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) return true;
  AVCodecContext *ctx = avcodec_alloc_context3(nullptr);
  if (!ctx) return true;
  const bool ok = av_opt_set(ctx, name, value.constData(), 0) >= 0;
  avcodec_free_context(&ctx);
  return ok;
}

// Does for the container what codecValueValid does for codecs; options private to one format pass
// unchecked here.
bool formatValueValid(const char *name, const QByteArray &value) {
  const AVClass *fc = avformat_get_class();
  if (!av_opt_find(&fc, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) return true;
  AVFormatContext *ctx = avformat_alloc_context();
  if (!ctx) return true;
  const bool ok = av_opt_set(ctx, name, value.constData(), 0) >= 0;
  avformat_free_context(ctx);
  return ok;
}

// Turns tokens into option sets, stopping at the first error, whose text stays in error. For
// output options, common and output point at the same object, so shared options are written
// through common and the rest through output. Output must be tested for null before its use.
struct Parser {
  bool isInput = false;
  CommonOptions *common = nullptr;
  OutputOptions *output = nullptr; // null for input options
  TargetNorm guessedNorm = TargetNorm::Unknown;
  QString error;

  bool fail(const QString &what) {
    error = errorText(what);
    return false;
  }

  bool invalidValue(const QString &option, const QString &value) {
    return fail(QStringLiteral("Invalid value '%1' for option '%2'").arg(value, option));
  }

  // Builds the specifier for options whose kind is part of their name, such as vcodec or af.
  StreamSpecifier kindSpec(char kind) {
    StreamSpecifier s;
    s.kind = kind;
    s.text = QString(QChar::fromLatin1(kind));
    return s;
  }

  // OnlyKind carries the kind letter split off a prefixed name by applyGeneric; 0 means the name
  // had none.
  void setCodecOption(const QByteArray &name, const StreamSpecifier &spec, const QByteArray &value,
                      char onlyKind = 0) {
    common->codecOptions.push_back(AvOption{name, value, spec, onlyKind});
  }

  void setFormatOption(const QByteArray &name, const QByteArray &value) {
    common->formatOptions.push_back(AvOption{name, value, {}, 0});
  }

  bool applyTarget(const QString &value);
  bool applyMap(const QString &value);
  bool applyGeneric(const QString &option, const QString &base, const StreamSpecifier &spec,
                    const QString &value);
  bool apply(const QStringList &tokens);
};

// Expands one target name into the codecs, sizes, rates and muxer settings of that disc or tape
// format. An optional prefix gives the norm: pal-dvd is split into Pal and dvd. The caller has to
// make sure that output is not null.
bool Parser::applyTarget(const QString &value) {
  QString kind = value;
  TargetNorm norm = TargetNorm::Unknown;
  if (kind.startsWith(QLatin1String("pal-"))) {
    norm = TargetNorm::Pal;
    kind = kind.mid(4);
  } else if (kind.startsWith(QLatin1String("ntsc-"))) {
    norm = TargetNorm::Ntsc;
    kind = kind.mid(5);
  } else if (kind.startsWith(QLatin1String("film-"))) {
    norm = TargetNorm::Film;
    kind = kind.mid(5);
  }
  if (kind != QLatin1String("vcd") && kind != QLatin1String("svcd") && kind != QLatin1String("dvd") &&
      kind != QLatin1String("dv") && kind != QLatin1String("dv50"))
    return fail(QStringLiteral("Unknown target: %1").arg(value));
  // A prefix wins over the norm guessed by the caller; with neither the target is refused, as size
  // and rate depend on it.
  if (norm == TargetNorm::Unknown) norm = guessedNorm;
  if (norm == TargetNorm::Unknown)
    return fail(QStringLiteral("Could not determine norm (PAL/NTSC/NTSC-Film) for target %1; prefix it with "
                               "\"pal-\", \"ntsc-\" or \"film-\"")
                    .arg(value));
  const bool pal = norm == TargetNorm::Pal;
  const QString rate = pal                        ? QStringLiteral("25")
                       : norm == TargetNorm::Film ? QStringLiteral("24000/1001")
                                                  : QStringLiteral("30000/1001");
  const StreamSpecifier any;
  const StreamSpecifier v = kindSpec('v');
  const StreamSpecifier a = kindSpec('a');
  // Only PAL has its own frame size; NTSC and film share the other one and differ in the rate
  // alone. For dvd that is 720x576 at 25 against 720x480 at 30000/1001 or 24000/1001.
  auto rateAndSize = [&](const char *palSize, const char *otherSize) {
    common->frameSizes.set(any, QString::fromLatin1(pal ? palSize : otherSize));
    common->frameRates.set(any, rate);
  };
  if (kind == QLatin1String("vcd")) {
    common->codecs.set(v, QStringLiteral("mpeg1video"));
    common->codecs.set(a, QStringLiteral("mp2"));
    common->format = QStringLiteral("vcd");
    rateAndSize("352x288", "352x240");
    setCodecOption("g", any, pal ? "15" : "18");
    setCodecOption("b", v, "1150000");
    setCodecOption("maxrate", v, "1150000");
    setCodecOption("minrate", v, "1150000");
    setCodecOption("bufsize", v, "327680");
    setCodecOption("b", a, "224000");
    common->sampleRates.set(any, 44100);
    common->channels.set(any, 2);
    setFormatOption("packetsize", "2324");
    setFormatOption("muxrate", "1411200");
    // The pack clock starts at 36000 plus three packs of padding.
    output->muxPreload = (36000 + 3 * 1200) / 90000.0;
    // The preload above is 39600 / 90000 = 0.44 seconds; the flag marks it as given.
    output->hasMuxPreload = true;
  } else if (kind == QLatin1String("svcd")) {
    common->codecs.set(v, QStringLiteral("mpeg2video"));
    common->codecs.set(a, QStringLiteral("mp2"));
    common->format = QStringLiteral("svcd");
    rateAndSize("480x576", "480x480");
    common->pixelFormats.set(any, QStringLiteral("yuv420p"));
    setCodecOption("g", any, pal ? "15" : "18");
    setCodecOption("b", v, "2040000");
    setCodecOption("maxrate", v, "2516000");
    setCodecOption("minrate", v, "0");
    setCodecOption("bufsize", v, "1835008");
    setCodecOption("scan_offset", any, "1");
    setCodecOption("b", a, "224000");
    common->sampleRates.set(any, 44100);
    setFormatOption("packetsize", "2324");
  } else if (kind == QLatin1String("dvd")) {
    common->codecs.set(v, QStringLiteral("mpeg2video"));
    common->codecs.set(a, QStringLiteral("ac3"));
    common->format = QStringLiteral("dvd");
    rateAndSize("720x576", "720x480");
    common->pixelFormats.set(any, QStringLiteral("yuv420p"));
    setCodecOption("g", any, pal ? "15" : "18");
    setCodecOption("b", v, "6000000");
    setCodecOption("maxrate", v, "9000000");
    setCodecOption("minrate", v, "0");
    setCodecOption("bufsize", v, "1835008");
    setFormatOption("packetsize", "2048");
    setFormatOption("muxrate", "10080000");
    setCodecOption("b", a, "448000");
    common->sampleRates.set(any, 48000);
  } else { // dv, dv50
    // Unlike the other targets, this one sets no codecs. The pixel format depends on the norm for
    // dv, but not for dv50.
    common->format = QStringLiteral("dv");
    rateAndSize("720x576", "720x480");
    common->pixelFormats.set(any, kind == QLatin1String("dv50") ? QStringLiteral("yuv422p")
                                  : pal                         ? QStringLiteral("yuv420p")
                                                                : QStringLiteral("yuv411p"));
    common->sampleRates.set(any, 48000);
    common->channels.set(any, 2);
  }
  return true;
}

// Reads a label such as [out], or a file number with an optional stream specifier. In -0:a:1 the
// minus sets negative, 0 is the file and a:1 the specifier; 0:s? also sets optional. Whether the
// file or stream exists is not checked here.
bool Parser::applyMap(const QString &value) {
  StreamMap m;
  QString text = value;
  if (text.startsWith(u'-')) {
    m.negative = true;
    text = text.mid(1);
  }
  if (text.startsWith(u'[')) {
    // Three characters are the least for a label, so [] is refused, and a label cannot be negated.
    if (!text.endsWith(u']') || text.size() < 3 || m.negative)
      return invalidValue(QStringLiteral("map"), value);
    m.label = text.mid(1, text.size() - 2);
    output->maps.push_back(m);
    return true;
  }
  // The mark is cut off first, or the number or specifier before it would not parse.
  if (text.endsWith(u'?')) {
    m.optional = true;
    text.chop(1);
  }
  const int colon = text.indexOf(u':');
  bool ok = false;
  m.file = text.left(colon < 0 ? text.size() : colon).toInt(&ok);
  if (!ok || m.file < 0) return invalidValue(QStringLiteral("map"), value);
  if (colon >= 0 && !StreamSpecifier::parse(text.mid(colon + 1), &m.spec))
    return invalidValue(QStringLiteral("map"), value);
  output->maps.push_back(m);
  return true;
}

// Handles the names apply has no branch for by looking them up in FFmpeg's option tables. One name
// may be known to both codecs and containers and then goes into both sets; a name found in neither
// is an error.
bool Parser::applyGeneric(const QString &option, const QString &base, const StreamSpecifier &spec,
                          const QString &value) {
  const QByteArray name = base.toUtf8();
  const QByteArray val = value.toUtf8();
  // Option text may not change which protocols and paths are opened; openLocalInput sets its own
  // whitelist.
  if (name == "protocol_whitelist" || name == "protocol_blacklist" || name == "safe")
    return fail(QStringLiteral("Option '%1' is not allowed").arg(option));
  bool known = false;
  if (findCodecOption(name.constData(), true)) {
    if (!codecValueValid(name.constData(), val)) return invalidValue(option, value);
    setCodecOption(name, spec, val);
    known = true;
  } else if (name.size() > 1 && (name[0] == 'v' || name[0] == 'a' || name[0] == 's') &&
             findCodecOption(name.constData() + 1, false)) {
    // The kind letter is tried as a prefix only when the full name is unknown: vmaxrate becomes
    // maxrate with onlyKind v. Private codec options are not searched this way.
    if (!codecValueValid(name.constData() + 1, val)) return invalidValue(option, value);
    setCodecOption(name.mid(1), spec, val, name[0]);
    known = true;
  }
  // A container option belongs to the whole file, so a name with a stream specifier is looked up
  // among codec options only.
  if (spec.text.isEmpty() && findFormatOption(name.constData())) {
    if (!formatValueValid(name.constData(), val)) return invalidValue(option, value);
    setFormatOption(name, val);
    known = true;
  }
  if (!known) return fail(QStringLiteral("Unrecognized option '%1'").arg(option));
  return true;
}

// Walks the tokens in order. Each has to be a dash with a name, then a stream specifier after the
// first colon if there is one: -b:a:0 splits into b and a:0. Flags go on to the next token at
// once, while the other options also consume the following token as their value.
bool Parser::apply(const QStringList &tokens) {
  for (qsizetype i = 0; i < tokens.size(); ++i) {
    const QString &token = tokens[i];
    if (token.size() < 2 || !token.startsWith(u'-'))
      return fail(QStringLiteral("Unexpected argument '%1'").arg(token));
    const QString option = token.mid(1);
    const int colon = option.indexOf(u':');
    const QString base = colon < 0 ? option : option.left(colon);
    StreamSpecifier spec;
    if (colon >= 0 && !StreamSpecifier::parse(option.mid(colon + 1), &spec))
      return fail(QStringLiteral("Invalid stream specifier in '%1'").arg(option));

    // Options without a value.
    if (base == QLatin1String("vn") || base == QLatin1String("an") || base == QLatin1String("sn") ||
        base == QLatin1String("dn")) {
      (base[0] == u'v'   ? common->noVideo
       : base[0] == u'a' ? common->noAudio
       : base[0] == u's' ? common->noSubtitle
                         : common->noData) = true;
      continue;
    }
    if (base == QLatin1String("y")) {
      common->overwrite = true;
      continue;
    }
    if (base == QLatin1String("n")) {
      common->overwrite = false;
      continue;
    }
    if (base == QLatin1String("deinterlace")) {
      if (!output) return fail(QStringLiteral("Option '%1' cannot be applied to an input").arg(option));
      output->deinterlace = true;
      continue;
    }

    if (base == QLatin1String("i"))
      return fail(QStringLiteral("Option '%1' is not allowed in option text").arg(option));
    if (i + 1 >= tokens.size()) return fail(QStringLiteral("Missing argument for option '%1'").arg(option));
    // Taken as it stands, even with a leading dash, so that -ss -5 and -map -0:a work.
    const QString value = tokens[++i];
    // Has to come before each use of output, which is null for input options; applyTarget and
    // applyMap rely on it.
    auto outputOnly = [&]() {
      if (!output) {
        error = errorText(QStringLiteral("Option '%1' cannot be applied to an input").arg(option));
        return false;
      }
      return true;
    };

    if (base == QLatin1String("f")) {
      if (value.isEmpty()) return invalidValue(option, value);
      // Only an output format is looked up here; the name of an input format is stored unchecked.
      if (output && !av_guess_format(value.toUtf8().constData(), nullptr, nullptr))
        return fail(
            QStringLiteral("Requested output format '%1' is not a suitable output format").arg(value));
      common->format = value;
    } else if (base == QLatin1String("ss") || base == QLatin1String("t") || base == QLatin1String("to")) {
      int64_t us = 0;
      // Only the start may be negative; a duration or stop time may not.
      if (!parseTimeValue(value, &us) || (base != QLatin1String("ss") && us < 0))
        return invalidValue(option, value);
      (base == QLatin1String("ss")  ? common->start
       : base == QLatin1String("t") ? common->duration
                                    : common->stop) = us;
    } else if (base == QLatin1String("c") || base == QLatin1String("codec") ||
               base == QLatin1String("vcodec") || base == QLatin1String("acodec") ||
               base == QLatin1String("scodec")) {
      if (value.isEmpty()) return invalidValue(option, value);
      // The three names of six letters, vcodec, acodec and scodec, carry the kind in their first
      // letter; c and codec use the specifier instead. The codec name itself is not looked up
      // here.
      const StreamSpecifier s = base.size() == 6 ? kindSpec(base[0].toLatin1()) : spec;
      common->codecs.set(s, value);
    } else if (base == QLatin1String("r")) {
      AVRational r;
      // The parsed rate serves only as a check; the text is what gets stored.
      if (!parseRateValue(value, &r)) return invalidValue(option, value);
      common->frameRates.set(spec, value);
    } else if (base == QLatin1String("s")) {
      // Checked when a video stream uses it ("-vn -s 0x0" is fine).
      common->frameSizes.set(spec, value);
    } else if (base == QLatin1String("pix_fmt")) {
      if (av_get_pix_fmt(value.toUtf8().constData()) == AV_PIX_FMT_NONE)
        return fail(QStringLiteral("Unknown pixel format requested: %1").arg(value));
      common->pixelFormats.set(spec, value);
    } else if (base == QLatin1String("ac") || base == QLatin1String("ar")) {
      int64_t n = 0;
      if (!parseIntValue(value, 1, std::numeric_limits<int>::max(), &n)) return invalidValue(option, value);
      (base == QLatin1String("ac") ? common->channels : common->sampleRates).set(spec, int(n));
    } else if (base == QLatin1String("sample_fmt")) {
      if (av_get_sample_fmt(value.toUtf8().constData()) == AV_SAMPLE_FMT_NONE)
        return fail(QStringLiteral("Invalid sample format '%1'").arg(value));
      common->sampleFormats.set(spec, value);
    } else if (base == QLatin1String("b") || base == QLatin1String("ab")) {
      double d = 0;
      if (!parseNumberValue(value, &d) || d < 0) return invalidValue(option, value);
      StreamSpecifier s = spec;
      // Without a specifier, -b means video and -ab audio, while -b:a 128k keeps its own
      // specifier. The value is passed on as text with its suffix, which FFmpeg reads itself.
      if (colon < 0) s = kindSpec(base == QLatin1String("ab") ? 'a' : 'v');
      setCodecOption("b", s, value.toUtf8());
    } else if (base == QLatin1String("threads")) {
      int64_t n = 0;
      if (value != QLatin1String("auto") && !parseIntValue(value, 0, 1024, &n))
        return invalidValue(option, value);
      setCodecOption("threads", spec, value.toUtf8());
    } else if (base == QLatin1String("target")) {
      if (!outputOnly() || !applyTarget(value)) return false;
    } else if (base == QLatin1String("aspect")) {
      if (!outputOnly()) return false;
      output->aspects.set(spec, value); // checked when a video stream uses it
    } else if (base == QLatin1String("qscale") || base == QLatin1String("q")) {
      if (!outputOnly()) return false;
      double q = 0;
      if (!parseNumberValue(value, &q) || q < 0) return invalidValue(option, value);
      // A bare -qscale means video only, whereas a bare -q keeps the empty specifier.
      output->qscales.set(colon < 0 && base == QLatin1String("qscale") ? kindSpec('v') : spec, q);
    } else if (base == QLatin1String("tag")) {
      if (!outputOnly()) return false;
      // A tag is four bytes at most, so the length is measured in UTF-8 and not in characters.
      if (value.isEmpty() || value.toUtf8().size() > 4) return invalidValue(option, value);
      output->tags.set(spec, value);
    } else if (base == QLatin1String("vf") || base == QLatin1String("af") ||
               base == QLatin1String("filter")) {
      if (!outputOnly()) return false;
      const StreamSpecifier s = base == QLatin1String("filter") ? spec : kindSpec(base[0].toLatin1());
      output->filters.set(s, value);
    } else if (base == QLatin1String("filter_complex") || base == QLatin1String("lavfi")) {
      if (!outputOnly()) return false;
      if (value.trimmed().isEmpty()) return invalidValue(option, value);
      output->filterComplex = value;
    } else if (base == QLatin1String("map")) {
      if (!outputOnly() || !applyMap(value)) return false;
    } else if (base == QLatin1String("map_metadata")) {
      if (!outputOnly()) return false;
      // Checks the form only: a file number, -1 included, then perhaps g, s with a specifier, c or
      // p with a number. So 0, 0:g, 0:s:a:0 and 0:c:1 pass, and 0:x does not.
      static const QRegularExpression re(QStringLiteral("^-?\\d+(:(g|s(:.*)?|c:\\d+|p:\\d+))?$"));
      if (!re.match(value).hasMatch()) return invalidValue(option, value);
      output->mapMetadata = value;
    } else if (base == QLatin1String("frames") || base == QLatin1String("vframes") ||
               base == QLatin1String("aframes")) {
      if (!outputOnly()) return false;
      int64_t n = 0;
      // Half of the range keeps the limit, which rounds to 2 to the power 62 as a double, within
      // int64_t when parseIntValue converts back.
      if (!parseIntValue(value, 0, std::numeric_limits<int64_t>::max() / 2, &n))
        return invalidValue(option, value);
      output->maxFrames.set(base == QLatin1String("frames") ? spec : kindSpec(base[0].toLatin1()), n);
    } else if (base == QLatin1String("metadata")) {
      if (!outputOnly()) return false;
      const int eq = value.indexOf(u'=');
      // Refuses a missing equals sign and an empty key. Only the first sign splits, so title=a=b
      // gives the value a=b, and title= gives an empty one.
      if (eq <= 0) return invalidValue(option, value);
      output->metadata.emplace_back(value.left(eq).toUtf8(), value.mid(eq + 1).toUtf8());
    } else if (!applyGeneric(option, base, spec, value)) {
      return false;
    }
  }
  return true;
}

} // namespace

bool parseInputOptions(const QString &text, InputOptions *out, QString *error) {
  return parseInputOptions(tokenizeOptions(text), out, error);
}

// Parses into a local result, so out changes only when every token was accepted. P.output stays
// null, which is what makes apply refuse output options.
bool parseInputOptions(const QStringList &tokens, InputOptions *out, QString *error) {
  InputOptions result;
  Parser p;
  p.isInput = true;
  p.common = &result;
  if (!p.apply(tokens)) {
    if (error) *error = p.error;
    return false;
  }
  *out = std::move(result);
  return true;
}

bool parseOutputOptions(const QString &text, OutputOptions *out, QString *error, TargetNorm guessedNorm) {
  return parseOutputOptions(tokenizeOptions(text), out, error, guessedNorm);
}

// Both pointers go to the one result, so apply fills the shared and the output options of the same
// object. GuessedNorm matters only for a target without a norm prefix.
bool parseOutputOptions(const QStringList &tokens, OutputOptions *out, QString *error,
                        TargetNorm guessedNorm) {
  OutputOptions result;
  Parser p;
  p.common = &result;
  p.output = &result;
  p.guessedNorm = guessedNorm;
  if (!p.apply(tokens)) {
    if (error) *error = p.error;
    return false;
  }
  *out = std::move(result);
  return true;
}

} // namespace media
