/*
 * Turns a media file into a conversion task, or into a reason why it cannot be converted.
 * ProbeSourceFile opens the file in a decoder, parses the decoder's info text, rejects what cannot
 * be decoded, picks the main video stream and fills the task with source facts, thumbnail, output
 * name and track lists. Facts come from two sides, the text and the decoder's own stream data, and
 * are matched by stream number. After a successful probe, FinishProbedTask adds the new-task
 * defaults and settles the play time. The track entries carry their stream number after the last
 * comma, and that number is the link back to the stream.
 */
#include "core/SourceProbe.h"

#include "core/TextHelpers.h"
#include "media/FFDecoder.h"
#include "platform/Art.h"

#include <QFileInfo>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Counts spaces only; a tab ends the indent.
qsizetype indentOf(const QString &line) {
  qsizetype n = 0;
  while (n < line.size() && line[n] == u' ')
    ++n;
  return n;
}

// The text up to (not including) the `count`-th comma, or all of it when fewer follow.
QString upToComma(const QString &text, int count) {
  // Starting at -1 makes the first search begin at 0. With a count of 3, "aac, 48000 Hz, stereo,
  // fltp" gives "aac, 48000 Hz, stereo".
  qsizetype pos = -1;
  for (int i = 0; i < count; ++i) {
    pos = text.indexOf(u',', pos + 1);
    if (pos < 0) return text;
  }
  return text.left(pos);
}

// A "Stream #" line: number, optional "[0x..]" identifier, optional "(language)", ": ", kind, ":".
bool parseStreamLine(const QString &line, InfoStream &s) {
  // The indent must be exactly two spaces, so the same words deeper in a metadata value do not
  // open a stream. For "  Stream #1[0x2](eng): Audio: aac, 48000 Hz" the result is number 1,
  // language "eng", kind "Audio" and description " aac, 48000 Hz". The description keeps its
  // leading space, which getlanguage uses as the separator after the track name.
  static const QString mark = QStringLiteral("Stream #");
  qsizetype p = indentOf(line);
  if (p != 2 || !QStringView(line).mid(p).startsWith(mark)) return false;
  p += mark.size();
  const qsizetype digits = p;
  while (p < line.size() && isDigit(line[p]))
    ++p;
  bool ok = false;
  const int n = line.mid(digits, p - digits).toInt(&ok);
  // A number that is missing or too large for an int counts as 1.
  s.number = ok ? n : 1;
  if (p < line.size() && line[p] == u'[') {
    const qsizetype close = line.indexOf(u']', p);
    if (close > 0) p = close + 1;
  }
  if (p < line.size() && line[p] == u'(') {
    const qsizetype close = line.indexOf(u')', p);
    if (close > 0) {
      s.language = CleanMetadataText(line.mid(p + 1, close - p - 1));
      p = close + 1;
    }
  }
  // Searched from behind the language, so a ": " inside the parentheses is not taken for the
  // separator. A line without one still counts as a stream, with no kind, so that the metadata
  // below it is not credited to the stream before.
  const qsizetype colon = line.indexOf(QStringLiteral(": "), p);
  if (colon < 0) return true;
  const QString rest = line.mid(colon + 2);
  const qsizetype kindEnd = rest.indexOf(u':');
  s.kind = kindEnd < 0 ? rest : rest.left(kindEnd);
  s.description = kindEnd < 0 ? QString() : rest.mid(kindEnd + 1);
  s.isDefault = line.contains(QStringLiteral(" (default)"));
  return true;
}

// "    key        : value": the key and value, trimmed.
bool parseMetadataLine(const QString &line, QString &key, QString &value) {
  // Four spaces or more mark metadata. The first colon splits the line, so a value may contain
  // colons itself.
  if (indentOf(line) < 4) return false;
  const qsizetype colon = line.indexOf(u':');
  if (colon < 0) return false;
  key = line.left(colon).trimmed();
  value = line.mid(colon + 1).trimmed();
  return true;
}

// Brings negative times to the one marker ProbeSourceFile passes on for an absent duration; 0
// stays 0.
int64_t orMissing(int64_t microseconds) { return microseconds < 0 ? MissingTime : microseconds; }

} // namespace

// Drops control characters, tabs and line breaks among them, and the Unicode line and paragraph
// separators, so a tag cannot split a one-line track entry. Nothing takes their place: "A", tab,
// "B" becomes "AB".
QString CleanMetadataText(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      continue;
    out += c;
  }
  return out;
}

// Works line by line with one piece of state, the stream last seen. Until the first stream line,
// the file size and duration lines are looked for; after it, lines count only as stream lines or
// as that stream's title.
InfoFacts ParseInfoText(const QString &info) {
  InfoFacts facts;
  const QStringList lines = info.split(u'\n');
  InfoStream *current = nullptr;
  for (QString line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
    InfoStream s;
    if (parseStreamLine(line, s)) {
      facts.streams.push_back(s);
      // Taken anew after each push_back, since growing the vector may move its elements and leave
      // the old pointer dangling.
      current = &facts.streams.back();
      continue;
    }
    if (current) {
      QString key, value;
      // The first title that is not empty stays; later ones are ignored.
      if (current->title.isEmpty() && parseMetadataLine(line, key, value) &&
          key.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0)
        current->title = CleanMetadataText(value).trimmed();
      continue;
    }
    if (line.startsWith(QLatin1String("File Size: "))) {
      facts.sizeText = line.mid(11, 50).trimmed();
      continue;
    }
    // The indent limit keeps out a metadata line whose text starts the same way.
    if (indentOf(line) <= 2 && QStringView(line).trimmed().startsWith(QLatin1String("Duration: "))) {
      const qsizetype d = line.indexOf(QLatin1String("Duration: ")) + 10;
      // Twelve characters hold "00:01:30.500", the form ProbeSourceFile compares against.
      facts.durationText = line.mid(d, 12);
      const qsizetype b = line.indexOf(QLatin1String("bitrate: "), d);
      if (b >= 0) {
        QString rate = upToComma(line.mid(b + 9, 50), 1);
        // "3200 kb/s" loses "kb/s" here and its space in the trim below, leaving "3200". A short
        // text such as "N/A" becomes empty, which SourceVideoBitrate treats as unknown.
        rate.chop(4); // " kb/s"
        facts.bitrateText = rate.trimmed();
      }
    }
  }
  return facts;
}

// Compares the first two characters, case included: "eng" and "en" give "English", while "ENG" and
// names without a matching prefix come back unchanged. A full title may be passed as well, as
// getlanguage does.
QString LanguageName(const QString &name) {
  static const struct {
    const char *prefix;
    const char *language;
  } table[] = {
      {"en", "English"}, {"fr", "French"},  {"es", "Spanish"},   {"de", "German"},   {"da", "Danish"},
      {"fi", "Finnish"}, {"it", "Italian"}, {"ja", "Japanese"},  {"jp", "Japanese"}, {"pt", "Portuguese"},
      {"ru", "Russian"}, {"ar", "Arabic"},  {"no", "Norwegian"}, {"tr", "Turkish"},  {"zh", "Chinese"},
      {"ch", "Chinese"}, {"ko", "Korean"},
  };
  const QStringView two = QStringView(name).left(2);
  if (two.size() == 2)
    for (const auto &row : table)
      if (two == QLatin1String(row.prefix)) return QString::fromLatin1(row.language);
  return name;
}

// Makes one entry per audio or subtitle stream of the text, ending in a comma and the stream
// number. Audio prefers the language tag over the title, subtitles the title over the language.
TrackEntries getlanguage(const QString &info) {
  TrackEntries out;
  std::vector<int> audioStreams;
  int defaultStream = -1;
  for (const InfoStream &s : ParseInfoText(info).streams) {
    const QString n = QString::number(s.number);
    if (s.kind == QLatin1String("Audio")) {
      if (s.isDefault) defaultStream = s.number;
      QString name = s.language;
      if (name.isEmpty()) name = s.title;
      name = LanguageName(name);
      if (name.isEmpty()) name = QStringLiteral(" ");
      // Language "eng" on stream 1 gives "English aac, 48000 Hz, stereo,1".
      out.audio << name + upToComma(s.description, 3) + u',' + n;
      audioStreams.push_back(s.number);
    } else if (s.kind == QLatin1String("Subtitle")) {
      // Only the codec word is kept, up to a comma or space: "subrip (srt)" with language "eng" on
      // stream 2 gives "subrip English,2".
      const QString d = s.description.trimmed();
      qsizetype end = 0;
      while (end < d.size() && end < 255 && d[end] != u',' && !d[end].isSpace())
        ++end;
      QString name = s.title.isEmpty() ? s.language : s.title;
      name = LanguageName(name);
      if (name.isEmpty()) name = QStringLiteral("Default");
      out.subtitles << d.left(end) + u' ' + name + u',' + n;
    }
  }
  // The default audio stream's entry goes first.
  for (size_t i = 1; i < audioStreams.size(); ++i)
    if (audioStreams[i] == defaultStream) {
      // audioStreams runs parallel to out.audio, so index i fits both. The loop starts at 1
      // because a default in first place needs no move. From here on the list order is no longer
      // the stream order; only the number in the entry identifies the stream.
      out.audio.move(qsizetype(i), 0);
      break;
    }
  return out;
}

// The length of each list follows the decoder's streams, not the text: surplus entries are dropped
// and missing ones filled in. The index in `kinds` is the stream number, so a placeholder for
// stream 3 ends in ",3".
TrackEntries TrackLists(const TrackEntries &entries, const std::vector<TrackKind> &kinds) {
  TrackEntries out;
  for (size_t i = 0; i < kinds.size(); ++i) {
    const QString n = QString::number(i);
    if (kinds[i] == TrackKind::Audio) {
      const qsizetype k = out.audio.size();
      out.audio << (k < entries.audio.size() ? entries.audio[k]
                                             : QStringLiteral("ランゲージ ") + n + u',' + n);
    } else if (kinds[i] == TrackKind::Subtitle) {
      const qsizetype k = out.subtitles.size();
      out.subtitles << (k < entries.subtitles.size() ? entries.subtitles[k]
                                                     : QStringLiteral("サブタイトル ") + n + u',' + n);
    }
  }
  return out;
}

int TrackEntryStream(const QString &entry) {
  // The last comma counts, because the description before it has commas of its own.
  const qsizetype comma = entry.lastIndexOf(u',');
  if (comma < 0) return -1;
  const QString tail = entry.mid(comma + 1).trimmed();
  if (tail.isEmpty()) return -1;
  // Checked by hand since toInt would also accept a sign. Digits too large for an int still end as
  // -1 below.
  for (QChar c : tail)
    if (!isDigit(c)) return -1;
  bool ok = false;
  const int n = tail.toInt(&ok);
  return ok ? n : -1;
}

// Takes kbps as text and bits per second from the stream, and returns bits per second. A stream
// rate strictly between 1000 and 100000000 wins over the text, which covers the whole file: "3200"
// with 2500000 gives 2500000. "128" without a stream rate is lifted to the lower limit and gives
// 500000, as does an unreadable text.
int64_t SourceVideoBitrate(const QString &bitrateText, int64_t streamBitrate) {
  bool ok = false;
  int64_t kbps = bitrateText.toLongLong(&ok);
  if (!ok) kbps = 1;
  if (streamBitrate > 1000 && streamBitrate < 100000000) kbps = streamBitrate / 1000;
  return std::clamp<int64_t>(kbps, 500, 100000) * 1000;
}

// Attached pictures, such as the cover of a music file, are left out, so a song with a cover is
// handled as audio. The results are stream indexes in rising order.
std::vector<int> MovingVideoStreams(const media::FFDecoder &decoder) {
  std::vector<int> out;
  const std::vector<media::StreamFacts> facts = decoder.allStreamFacts();
  for (size_t i = 0; i < facts.size(); ++i)
    if (facts[i].kind == media::MediaKind::Video && !facts[i].attachedPicture) out.push_back(int(i));
  return out;
}

// An empty result means convertible. `movingVideo` must come from the same open decoder, as its
// numbers index the facts directly. Only the first stream of each kind needs a decoder, and one
// kind alone is enough.
QString UnconvertibleReason(const media::FFDecoder &decoder, const std::vector<int> &movingVideo) {
  const std::vector<media::StreamFacts> facts = decoder.allStreamFacts();
  const auto firstAudio = std::find_if(facts.begin(), facts.end(), [](const media::StreamFacts &f) {
    return f.kind == media::MediaKind::Audio;
  });
  if (movingVideo.empty() && firstAudio == facts.end()) return QStringLiteral("no video or audio stream");
  if (!movingVideo.empty() && !facts[size_t(movingVideo.front())].hasDecoder)
    return QStringLiteral("no decoder for the video stream (%1)")
        .arg(facts[size_t(movingVideo.front())].codecName);
  if (firstAudio != facts.end() && !firstAudio->hasDecoder)
    return QStringLiteral("no decoder for the audio stream (%1)").arg(firstAudio->codecName);
  return {};
}

void SetSourceFacts(TDVDItem &t, int width, int height, const media::VideoStreamInfo &video,
                    const media::AudioStreamInfo &audio) {
  t.S_WIDTH = width;
  t.S_HEIGHT = height;
  t.Title.Video.Width = width;
  t.Title.Video.Height = height;
  t.Title.Video.Aspect = 999;
  t.s_VideoEncoder = video.codecName.toLower();
  t.s_AudioEncoder = audio.codecName.toLower();
  t.s_Frame_Rate = video.frameRate.toDouble();
  t.s_Sample_Rate = audio.sampleRate;
  t.s_Audio_Bitrate = audio.bitRate;
  t.s_Channels = audio.channels;
  // An aspect of -1 or 0 counts as unknown and is replaced by width divided by height; with height
  // 0, as for audio alone, the text stays "0".
  QString aspect = FloatToDotStr(video.displayAspectRatio);
  if (aspect == QLatin1String("-1")) aspect = QStringLiteral("0");
  if (aspect == QLatin1String("0") && height != 0) aspect = FloatToDotStr(double(width) / height);
  t.s_AspectRatio = aspect;
}

// Keeps one element per stream, Other included, so that the index remains the stream number
// TrackLists relies on.
std::vector<TrackKind> StreamKinds(const media::FFDecoder &dec) {
  std::vector<TrackKind> kinds;
  for (int i = 0; i < dec.StreamCount(); ++i)
    kinds.push_back(dec.IsAudioStream(i)      ? TrackKind::Audio
                    : dec.IsSubtitleStream(i) ? TrackKind::Subtitle
                                              : TrackKind::Other);
  return kinds;
}

QImage MusicThumbnail() {
  const QImage music = Art::image(QStringLiteral("Image_music"));
  QImage out(ThumbnailWidth, ThumbnailHeight, QImage::Format_RGB32);
  out.fill(Qt::black);
  if (!music.isNull()) {
    QPainter p(&out);
    p.drawImage(0, 0, music);
  }
  return out;
}

// Turns first and fits afterwards, so the limits apply to the picture as shown. Larger pictures
// shrink with their proportions kept, smaller ones keep their size, and both are centred on black.
// A null frame gives a plain black thumbnail.
QImage MakeThumbnail(const QImage &frame, double angle) {
  QImage out(ThumbnailWidth, ThumbnailHeight, QImage::Format_RGB32);
  out.fill(Qt::black);
  if (frame.isNull()) return out;
  QImage picture = frame.convertToFormat(QImage::Format_RGB888);
  if (angle != 0) picture = picture.transformed(QTransform().rotate(angle), Qt::FastTransformation);
  const QSize fitted = picture.width() > ThumbnailWidth || picture.height() > ThumbnailHeight
                           ? picture.size().scaled(ThumbnailWidth, ThumbnailHeight, Qt::KeepAspectRatio)
                           : picture.size();
  const QImage scaled = fitted == picture.size()
                            ? picture
                            : picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QPainter p(&out);
  p.drawImage((ThumbnailWidth - scaled.width()) / 2, (ThumbnailHeight - scaled.height()) / 2, scaled);
  return out;
}

ProbeOutcome ProbeSourceFile(const QString &path, const QImage &music) {
  media::FFDecoder decoder;
  return ProbeSourceFile(decoder, path, music);
}

// The caller's decoder comes back closed on every path, because Closer runs at each return. The
// file has to stay open to the end of the function, as the track lists still ask the decoder about
// its streams.
ProbeOutcome ProbeSourceFile(media::FFDecoder &dec, const QString &path, const QImage &music) {
  ProbeOutcome out;
  struct Closer {
    media::FFDecoder &d;
    ~Closer() { d.CloseFile(); }
  } closer{dec};

  // Open, and one frame of video must decode; a lone still frame is not a video.
  if (!dec.LoadFile(path)) {
    out.reason = dec.LastErrMsg();
    return out;
  }
  const QString info = dec.FileInfoText();
  const InfoFacts facts = ParseInfoText(info);
  const std::vector<int> videoStreams = MovingVideoStreams(dec);
  // Asked before the test decode, so a missing decoder is reported by codec name and not as a
  // failed frame.
  if (const QString why = UnconvertibleReason(dec, videoStreams); !why.isEmpty()) {
    out.reason = why;
    return out;
  }
  if (!videoStreams.empty() && !dec.Decode(videoStreams.front())) {
    out.reason = QStringLiteral("no video frame could be decoded");
    return out;
  }
  // 40 ms is one frame at 25 frames per second.
  if (facts.durationText == QLatin1String("00:00:00.040")) {
    out.reason = QStringLiteral("a single still frame");
    return out;
  }

  // The main video stream: the first, or the last one of a "Main" profile.
  const int64_t fileSize = QFileInfo(path).size();
  // With stream 0 "h264 (High)" and stream 2 "h264 (Main)", stream 2 is chosen. Only the text up
  // to the first comma is searched, and the number must be among the moving video streams, so a
  // wrong number in the text cannot select a cover or an audio stream. -1 stands for a file
  // without moving video.
  int mainStream = videoStreams.empty() ? -1 : videoStreams.front();
  for (const InfoStream &s : facts.streams)
    if (std::find(videoStreams.begin(), videoStreams.end(), s.number) != videoStreams.end() &&
        s.kind == QLatin1String("Video") && upToComma(s.description, 1).contains(QLatin1String("(Main")))
      mainStream = s.number;

  auto task = std::make_shared<TDVDItem>();
  TDVDItem &t = *task;
  t.S_file = path;
  t.check = true;
  t.isDown = false;

  const media::VideoStreamInfo vsi =
      mainStream >= 0 ? dec.GetVideoStreamInfos(mainStream) : media::VideoStreamInfo();
  const media::AudioStreamInfo asi = dec.FirstAudioStreamInfo();
  t.Angle = mainStream >= 0 ? vsi.rotation : 0;

  const int64_t duration = GetDurationFromInfo(QStringLiteral("Duration: ") + facts.durationText,
                                               orMissing(dec.FileStreamInfo()), orMissing(vsi.duration));

  // The thumbnail frame: 2 % into the file, else the first frame of a fresh opening.
  const int frameStream = mainStream >= 0 ? mainStream : -1;
  if (mainStream >= 0) {
    // Times are in microseconds: for 90 seconds the target is 1800000, or 1.8 s.
    dec.Seek(std::llround(double(duration) * 0.02));
    dec.Decode(frameStream);
    // No picture after the seek: the file is opened again so that the decode further down starts
    // at the beginning. If that fails, the whole file is rejected.
    if (dec.pictureWidth() < 1) {
      dec.CloseFile();
      if (!dec.LoadFile(path)) {
        out.reason = dec.LastErrMsg();
        return out;
      }
    }
  }

  t.Size_s = facts.sizeText.toUpper();

  if (mainStream < 0) {
    t.ico = music.isNull() ? MusicThumbnail() : music;
  } else {
    dec.Decode(frameStream);
    // Fitted while it is converted (the box turned with the picture): no full-size copy of a frame.
    const bool turned = std::abs(std::remainder(double(t.Angle), 180.0)) > 45;
    // Angles of 90 and 270 leave remainders of 90 and -90 and swap the sides; 180 leaves 0 and
    // does not. Once MakeThumbnail has turned the picture, it fits the thumbnail.
    const QSize box =
        turned ? QSize(ThumbnailHeight, ThumbnailWidth) : QSize(ThumbnailWidth, ThumbnailHeight);
    t.ico = MakeThumbnail(dec.fittedPicture(box, QImage::Format_RGB32), double(t.Angle));
  }

  SetSourceFacts(t, vsi.width, vsi.height, vsi, asi);
  t.s_Video_Bitrate = SourceVideoBitrate(facts.bitrateText, vsi.bitRate);

  // Output name: the file name with every occurrence of its extension removed.
  const QFileInfo fi(path);
  const QString suffix = fi.suffix();
  t.outname = fi.fileName();
  // "clip.mkv.part.mkv" becomes "clip.part". The test for an empty suffix matters: for "clip." the
  // text to remove would be a lone dot, and every dot in the name would go.
  if (!suffix.isEmpty()) t.outname.remove(u'.' + suffix, Qt::CaseSensitive);
  // A name that is nothing but its extension, such as ".mkv", is kept whole.
  if (t.outname.isEmpty()) t.outname = fi.fileName();
  t.OUTPUT = t.outname;
  t.S_EXT = suffix.toUpper();

  // Track lists: one entry per stream of the kind, placeholders where the text gave no entry.
  TrackEntries entries = getlanguage(info);
  // Entries whose stream is not of their kind (a damaged text) are left out.
  entries.audio.removeIf([&](const QString &e) { return !dec.IsAudioStream(TrackEntryStream(e)); });
  entries.subtitles.removeIf([&](const QString &e) { return !dec.IsSubtitleStream(TrackEntryStream(e)); });
  const std::vector<TrackKind> kinds = StreamKinds(dec);
  const TrackEntries lists = TrackLists(entries, kinds);
  t.Audio_list = lists.audio;
  t.Subtitle_list = lists.subtitles;
  if (t.Audio_list.isEmpty()) t.Audio_list << NoTrackEntry;
  // Subtitles have NoTrackEntry in front at all times, audio only when it has no track. Index 0,
  // set below, therefore selects NoTrackEntry for subtitles but the first real track for audio,
  // which is the default stream when the text marks one.
  t.Subtitle_list.prepend(NoTrackEntry);
  t.Subtitle_list << AddSubtitleEntry;
  t.done = false;
  t.Audio_index = 0;
  t.Subtitle_index = 0;
  t.VideoStreamCount = int(videoStreams.size());
  t.AudioStreamCount = dec.AudioStreamCount();
  // The chosen main stream, which need not be the lowest-numbered one; -1 for audio alone.
  t.FirstVideoStream = mainStream;

  out.ok = true;
  out.source.task = task;
  out.source.duration = duration;
  out.source.fileSize = fileSize;
  return out;
}

// Needs the source of a successful probe, since the task is dereferenced at once. The defaults are
// applied first, the play time is set next, and CompleteNewTaskDefaults then works on a task whose
// FDuration is final.
CompressionState FinishProbedTask(ProbedSource &source, const NewTaskInputs &inputs) {
  TDVDItem &t = *source.task;
  ApplyNewTaskDefaults(t, inputs);

  t.length = FormatPlayTime(source.duration);
  // Read back from the formatted text so that the number matches the length shown; a negative
  // parse result becomes 0.
  t.FDuration = std::max<int64_t>(0, ParsePlayTime(t.length));

  // A duration too short to be true is estimated from the file size and the bitrates.
  if (t.FDuration <= 10000) {
    // Counts ten bits to the byte: 3000000 bits per second gives 0.3 megabytes per second. A file
    // of 30 MiB then lasts 30 / 0.3 = 100 seconds, stored as 100000000. The result is rounded to
    // whole seconds, and without a bitrate FDuration stays as parsed.
    const long double rate = static_cast<long double>(t.s_Video_Bitrate + t.s_Audio_Bitrate) / 1000 / 10000;
    if (rate > 0) {
      const long double mib = static_cast<long double>(source.fileSize) / 1024 / 1024;
      t.FDuration = static_cast<int64_t>(std::nearbyint(mib / rate)) * 1000000;
    }
  }
  return CompleteNewTaskDefaults(t, inputs);
}
