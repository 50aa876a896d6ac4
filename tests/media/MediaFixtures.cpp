// Small media files made at test time with the ffmpeg program.
#include "MediaFixtures.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/crc.h>
}

namespace fixtures {

// Builds the media files the tests read, on first request, and keeps each path in a function-local
// static. Most fixtures hand an ffmpeg argument list to make, which puts the result in the one
// shared temporary folder. Others take such a file and change its bytes through derived, or are
// muxed directly with libavformat. Fixtures build on one another, so asking for one first creates
// what it needs. An empty path from a failed step is kept by the static as well, so it is not
// tried again in the same run.
QString dir() {
  // Qt replaces the X's with random characters, so test programs running at once get separate
  // folders.
  static QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/vantiro-media-XXXXXX"));
  return temp.path();
}

QByteArray ffprobeJson(const QString &file) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"),
          {"-v", "error", "-print_format", "json", "-show_streams", "-show_format", "-count_frames", file});
  // One check covers a program that did not start, a run of more than two minutes (120000 ms) and
  // a non-zero exit. Counting frames makes ffprobe decode the streams, so it takes longer than
  // reading headers.
  if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
  return p.readAllStandardOutput();
}

namespace {
QString make(const QString &name, const QStringList &args) {
  return testsupport::makeOnce(dir(), name, args);
}

// Put before kSine, this becomes ffmpeg's input 0 and the tone input 1; the -map values in
// multiTrackMkv count on that order.
const QStringList kVideo = testsupport::testPattern(2);
const QStringList kSine = testsupport::sineTone(440, 2);
} // namespace

QString clipMp4() {
  // Video ends up as stream 0 and audio as stream 1, the order writeDvdSubtitleMkv relies on when
  // it copies the streams.
  static const QString path =
      make(QStringLiteral("clip.mp4"), kVideo + kSine +
                                           QStringList{"-ac", "2", "-c:v", "libx264", "-preset", "ultrafast",
                                                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k"});
  return path;
}

QString multiTrackMkv() {
  static const QString path = [] {
    // The subtitle text must be on disk before ffmpeg runs, as it is input 3, after the picture
    // and the two tones. The order of the -map options then sets the output streams: video 0, the
    // 440 Hz track 1, the 880 Hz track 2, subtitle 3. Moving the default mark to the second audio
    // track keeps "default" and "first" apart.
    const QString srt =
        writeFile(QStringLiteral("subs.srt"), "1\n00:00:00,200 --> 00:00:01,000\nこんにちは\n\n"
                                              "2\n00:00:01,200 --> 00:00:01,800\nSecond\n\n");
    return make(QStringLiteral("multi.mkv"),
                kVideo + kSine +
                    QStringList{"-f",
                                "lavfi",
                                "-i",
                                "sine=frequency=880:sample_rate=48000:duration=2",
                                "-i",
                                srt,
                                "-map",
                                "0:v",
                                "-map",
                                "1:a",
                                "-map",
                                "2:a",
                                "-map",
                                "3:s",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-c:a",
                                "aac",
                                "-b:a",
                                "64k",
                                "-c:s",
                                "srt",
                                "-metadata:s:a:0",
                                "language=eng",
                                "-metadata:s:a:0",
                                "title=Commentary",
                                "-metadata:s:a:1",
                                "language=jpn",
                                "-metadata:s:s:0",
                                "language=jpn",
                                "-metadata:s:s:0",
                                "title=Japanese",
                                "-disposition:a:0",
                                "0",
                                "-disposition:a:1",
                                "default"});
  }();
  return path;
}

QString rotatedMp4() {
  static const QString path = [] {
    // Encoded once, then copied in a second run, so the rotated file differs in its container data
    // and not in its coded pictures.
    const QString plain = make(QStringLiteral("plain-for-rotation.mp4"),
                               QStringList{"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25:duration=1",
                                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    // The muxer's "rotate" tag is counter-clockwise in its matrix: 270 gives a quarter turn clockwise.
    return make(QStringLiteral("rotated.mp4"),
                QStringList{"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=270"});
  }();
  return path;
}

QString audioMp3() {
  static const QString path =
      make(QStringLiteral("audio.mp3"), kSine + QStringList{"-ac", "2", "-c:a", "libmp3lame", "-b:a", "96k"});
  return path;
}

QString coverArtMp3() {
  // Mapping the sound before the picture makes the cover stream 1. The sound packets are copied
  // from audioMp3, not encoded again.
  static const QString path =
      make(QStringLiteral("cover.mp3"),
           QStringList{"-i", audioMp3(), "-f", "lavfi", "-i", "color=c=red:s=64x48:d=0.04", "-frames:v", "1",
                       "-map", "0:a", "-map", "1:v", "-c:a", "copy", "-c:v", "png", "-disposition:v:0",
                       "attached_pic"});
  return path;
}

namespace {
// 25 fps for 2 s gives N from 0 to 49, so luma runs from 16 to 212 and stays inside the 16 to 235
// video range. Chroma 128 is neutral grey.
const QStringList kCounting{"-f", "lavfi", "-i",
                            "color=c=black:s=160x120:r=25:d=2,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128"};
} // namespace

QString countingMp4() {
  // Quantiser 0 is lossless in x264, so (luma - 16) / 4 gives the frame number exactly: luma 116
  // is frame 25, the first of the second key frame interval.
  static const QString path =
      make(QStringLiteral("counting.mp4"),
           kCounting + kSine +
               QStringList{"-ac", "2", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "25",
                           "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k"});
  return path;
}

// b-adapt=0 stops x264 from choosing the number of B-frames itself, so -bf 3 gives fixed runs of
// three. Frames shown as 0 1 2 3 4 are decoded as 0 4 2 1 3. Frame 0 and six groups of four fill
// the 25-frame interval exactly.
QString countingBFramesMp4() {
  // Lossless coding takes no B-frames; at quantiser 4 each flat grey still decodes to its own level.
  static const QString path =
      make(QStringLiteral("counting-bframes.mp4"),
           kCounting + kSine + QStringList{"-ac",          "2",
                                           "-c:v",         "libx264",
                                           "-preset",      "medium",
                                           "-qp",          "4",
                                           "-g",           "25",
                                           "-bf",          "3",
                                           "-x264-params", "b-pyramid=normal:b-adapt=0",
                                           "-pix_fmt",     "yuv420p",
                                           "-c:a",         "aac",
                                           "-b:a",         "64k"});
  return path;
}

// The packets are copied, so this file and audioOnlyM4a carry the same coded data as clipMp4.
QString videoOnlyMp4() {
  static const QString path =
      make(QStringLiteral("video-only.mp4"), {"-i", clipMp4(), "-an", "-c:v", "copy"});
  return path;
}

QString audioOnlyM4a() {
  static const QString path =
      make(QStringLiteral("audio-only.m4a"), {"-i", clipMp4(), "-vn", "-c:a", "copy"});
  return path;
}

namespace {
// An MPEG-1 video elementary stream packed into an MPEG-1 program stream: one pack header and one
// video packet per 2000 bytes, the packets flagged as carrying no time stamp.
QByteArray programStreamWithoutTimes(const QByteArray &video) {
  static const char pack[] = {0, 0, 1, char(0xBA), 0x21, 0, 1, 0, 1, char(0x80), 0x1B, char(0x83)};
  QByteArray out;
  // Chunks are cut by byte count, not at picture borders, and mid() shortens the last one: 4500
  // bytes give 2000, 2000 and 500. Empty input leaves just the end code.
  for (qsizetype at = 0; at < video.size(); at += 2000) {
    const QByteArray payload = video.mid(at, 2000);
    // The length field also counts the flag byte written after it: a full chunk gives 2001, stored
    // high byte first as 07 D1.
    const qsizetype length = payload.size() + 1;
    out.append(pack, sizeof pack);
    // The explicit size is needed because the literal starts with zero bytes, where a plain C
    // string would end.
    out.append(QByteArray::fromRawData("\0\0\1\xE0", 4));
    out.append(char(length >> 8)).append(char(length & 0xFF));
    out.append(char(0x0F)); // no stuffing, no PTS or DTS
    out.append(payload);
  }
  out.append(QByteArray::fromRawData("\0\0\1\xB9", 4)); // end code
  return out;
}

// Lowers the end time (granule position) of Ogg page `page` by `samples`, with its checksum renewed.
bool lowerOggPageEnd(QByteArray &ogg, int page, int64_t samples) {
  qsizetype at = 0;
  for (int i = 0; at + 27 <= ogg.size(); ++i) {
    // Pages lie back to back, so a missing mark means the walk has lost its place.
    if (ogg.mid(at, 4) != "OggS") return false;
    // An Ogg page header has 27 fixed bytes, the last of them the number of entries in the length
    // table that follows. The page size is 27, plus the table, plus the sum of its entries:
    // lengths 255, 255 and 10 give 27 + 3 + 520 = 550.
    const int segments = uint8_t(ogg[at + 26]);
    qsizetype size = 27 + segments;
    for (int s = 0; s < segments && at + 27 + s < ogg.size(); ++s)
      size += uint8_t(ogg[at + 27 + s]);
    if (i == page) {
      auto *p = reinterpret_cast<uint8_t *>(ogg.data() + at);
      int64_t granule = 0;
      // The position is stored low byte first from offset 6, so reading starts at the highest
      // byte.
      for (int b = 7; b >= 0; --b)
        granule = (granule << 8) | p[6 + b];
      granule -= samples;
      // Shifting an unsigned copy keeps the bit pattern even if the position has become negative.
      for (int b = 0; b < 8; ++b)
        p[6 + b] = uint8_t(uint64_t(granule) >> (8 * b));
      // Ogg computes the checksum with its own field set to zero. With the old sum left in, a
      // reader that verifies pages would drop this one.
      memset(p + 22, 0, 4);
      const uint32_t crc = av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0, p, size_t(size));
      for (int b = 0; b < 4; ++b)
        p[22 + b] = uint8_t(crc >> (24 - 8 * b)); // stored as av_crc gives it, high byte first
      return true;
    }
    at += size;
  }
  // The file has fewer pages than asked for; derived turns this into an empty path.
  return false;
}

// Works on a copy in memory, so the source fixture stays as it was. The new file is written after
// `change` has succeeded; an unreadable or empty source, or a refusal, creates nothing and gives
// an empty path.
QString derived(const QString &name, const QString &source, const std::function<bool(QByteArray &)> &change) {
  const QString path = dir() + u'/' + name;
  if (QFile::exists(path)) return path;
  QByteArray bytes = testsupport::readFile(source);
  if (bytes.isEmpty() || !change(bytes)) return QString();
  return writeFile(name, bytes);
}
} // namespace

QString mpeg1WithoutTimestamps() {
  static const QString path = [] {
    // 0.8 s at 30 fps makes the 24 frames. The raw mpeg1video format writes no container, which
    // programStreamWithoutTimes needs, since it adds its own.
    const QString video = make(QStringLiteral("mpeg1-30fps.m1v"),
                               {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=0.8", "-c:v",
                                "mpeg1video", "-f", "mpeg1video"});
    return derived(QStringLiteral("mpeg1-no-times.mpg"), video, [](QByteArray &bytes) {
      bytes = programStreamWithoutTimes(bytes);
      return true;
    });
  }();
  return path;
}

namespace {
// The list ends with an output option, so callers may append codec options but not another input:
// -ac would then apply to that input.
const QStringList kStereoTone{"-f",  "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5",
                              "-ac", "2"};
}

QString wavWithoutLayout() {
  static const QString path =
      make(QStringLiteral("no-layout.wav"), kStereoTone + QStringList{"-c:a", "pcm_s16le"});
  return path;
}

QString aiffWithoutLayout() {
  static const QString path =
      make(QStringLiteral("no-layout.aiff"), kStereoTone + QStringList{"-c:a", "pcm_s16be"});
  return path;
}

QString vorbisWithBackwardStep() {
  static const QString path = [] {
    // The page duration is in microseconds, so pages of about 100 ms are requested and one second
    // gives enough of them to reach index 4.
    const QString whole = make(QStringLiteral("vorbis-pages.ogg"),
                               {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1", "-c:a",
                                "libvorbis", "-page_duration", "100000"});
    // Pages count from 0, so 4 is the fifth. 400 samples at 8000 per second move its end back by
    // 50 ms while the pages after it keep their times.
    return derived(QStringLiteral("vorbis-backward.ogg"), whole,
                   [](QByteArray &bytes) { return lowerOggPageEnd(bytes, 4, 400); });
  }();
  return path;
}

namespace {
// 100 ms of 8 kHz mono in a WAV of `codec`, cut after its first 45 samples (5.6 ms).
QString cutWavOf(const QString &name, const char *codec, int sampleBytes) {
  const QString whole =
      make(QStringLiteral("whole-") + name,
           {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.1", "-c:a", codec});
  return derived(name, whole, [sampleBytes](QByteArray &bytes) {
    // The first occurrence of these letters is taken as the chunk's start, so nothing earlier in
    // the header may contain them.
    const qsizetype data = bytes.indexOf("data");
    if (data < 0) return false;
    // The 8 bytes are the chunk's name and size, left untouched so that the header still promises
    // all 800 samples. 45 samples keep 180 bytes of float data or 90 of 16-bit data; sampleBytes
    // must therefore match `codec`.
    bytes.truncate(data + 8 + 45 * sampleBytes);
    return true;
  });
}
} // namespace

QString cutWav() {
  // Float samples: the header then carries the sample count as well as the data size.
  static const QString path = cutWavOf(QStringLiteral("cut-float.wav"), "pcm_f32le", 4);
  return path;
}

QString cutPcmWav() {
  static const QString path = cutWavOf(QStringLiteral("cut-pcm.wav"), "pcm_s16le", 2);
  return path;
}

QString unevenWebm() {
  // Without -shortest ffmpeg runs on to the end of the longer input, so the video continues for a
  // second after the sound stops.
  static const QString path =
      make(QStringLiteral("uneven.webm"),
           {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=2", "-f", "lavfi", "-i",
            "sine=sample_rate=8000:duration=1", "-c:v", "libvpx", "-c:a", "libvorbis"});
  return path;
}

QString cutWebm() {
  static const QString path = [] {
    const QString whole =
        make(QStringLiteral("whole.webm"),
             {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=2", "-f", "lavfi", "-i",
              "sine=sample_rate=8000:duration=2", "-c:v", "libvpx", "-b:v", "400k", "-c:a", "libvorbis"});
    return derived(QStringLiteral("cut.webm"), whole, [](QByteArray &bytes) {
      // The start of the file, with its track headers, survives; whatever the muxer wrote last is
      // lost, and the cut can fall inside a packet.
      bytes.truncate(bytes.size() / 2);
      return true;
    });
  }();
  return path;
}

namespace {
// The clip remuxed into Matroska with a DVD subtitle stream (stream 1) between video and audio:
// a red box with a white frame from 0.5 s to 1.5 s.
bool writeDvdSubtitleMkv(const QString &source, const QString &target) {
  // `ok` carries success through the function: after a failure the later library calls are skipped
  // and control still reaches the single cleanup at the end. The pointers start as null so that
  // the cleanup can handle whatever was not created.
  AVFormatContext *in = nullptr;
  if (avformat_open_input(&in, source.toUtf8().constData(), nullptr, nullptr) < 0) return false;
  // The copying below takes stream 0 as video and stream 1 as audio, so another stream count is
  // refused.
  bool ok = avformat_find_stream_info(in, nullptr) >= 0 && in->nb_streams == 2;
  AVFormatContext *out = nullptr;
  ok = ok && avformat_alloc_output_context2(&out, nullptr, "matroska", target.toUtf8().constData()) >= 0;
  // Creation order sets the stream numbers: video 0, subtitle 1, audio 2.
  AVStream *video = ok ? avformat_new_stream(out, nullptr) : nullptr;
  AVStream *sub = ok ? avformat_new_stream(out, nullptr) : nullptr;
  AVStream *audio = ok ? avformat_new_stream(out, nullptr) : nullptr;
  ok = ok && video && sub && audio;
  ok = ok && avcodec_parameters_copy(video->codecpar, in->streams[0]->codecpar) >= 0 &&
       avcodec_parameters_copy(audio->codecpar, in->streams[1]->codecpar) >= 0;
  if (ok) {
    // A tag taken from MP4 may not be valid in Matroska; zero lets the muxer choose.
    video->codecpar->codec_tag = 0;
    audio->codecpar->codec_tag = 0;
    video->time_base = in->streams[0]->time_base;
    audio->time_base = in->streams[1]->time_base;
  }
  const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
  AVCodecContext *enc = ok && codec ? avcodec_alloc_context3(codec) : nullptr;
  ok = ok && enc;
  if (ok) {
    enc->width = 160;
    enc->height = 120;
    enc->time_base = AVRational{1, 1000};
    // Parameters are copied after opening, because opening the encoder fills in the extradata the
    // track header needs.
    ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(sub->codecpar, enc) >= 0;
    sub->time_base = AVRational{1, 1000};
  }
  if (ok && !(out->oformat->flags & AVFMT_NOFILE))
    ok = avio_open(&out->pb, target.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0;
  // Writing the header may change the streams' time bases, so packets are rescaled to the values
  // found afterwards.
  ok = ok && avformat_write_header(out, nullptr) >= 0;

  if (ok) {
    // One subtitle picture.
    const int w = 80, h = 20;
    // Pixels are palette indexes: 2 (red) fills the box, then 1 (white) is drawn over the outer
    // rows and columns. The last row starts at 19 * 80 = 1520.
    std::vector<uint8_t> pixels(size_t(w * h), 2);
    for (int x = 0; x < w; ++x)
      pixels[size_t(x)] = pixels[size_t((h - 1) * w + x)] = 1;
    for (int y = 0; y < h; ++y)
      pixels[size_t(y * w)] = pixels[size_t(y * w + w - 1)] = 1;
    uint32_t palette[4] = {0x00000000u, 0xffffffffu, 0xffff0000u, 0xff000000u};
    AVSubtitleRect rect{};
    rect.x = 40;
    rect.y = 80;
    rect.w = w;
    rect.h = h;
    rect.nb_colors = 4;
    rect.type = SUBTITLE_BITMAP;
    rect.data[0] = pixels.data();
    rect.linesize[0] = w;
    rect.data[1] = reinterpret_cast<uint8_t *>(palette);
    // Four palette entries of 4 bytes each.
    rect.linesize[1] = 16;
    AVSubtitleRect *rects[1] = {&rect};
    // The structure points at local arrays, so it must not go to avsubtitle_free, which would try
    // to free them.
    AVSubtitle subtitle{};
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    subtitle.start_display_time = 0;
    subtitle.end_display_time = 1000;
    // This time is in microseconds, while the display times are milliseconds counted from it: 0.5
    // s to 1.5 s.
    subtitle.pts = 500000;
    std::vector<uint8_t> buf(65536);
    const int size = avcodec_encode_subtitle(enc, buf.data(), int(buf.size()), &subtitle);
    ok = size > 0;
    AVPacket *pkt = av_packet_alloc();
    if (ok) {
      av_new_packet(pkt, size);
      memcpy(pkt->data, buf.data(), size_t(size));
      // Not rescaled, so these values count on the subtitle stream keeping its 1/1000 time base.
      pkt->pts = pkt->dts = 500;
      pkt->duration = 1000;
      pkt->stream_index = 1;
      pkt->flags |= AV_PKT_FLAG_KEY;
      // The muxer takes over the packet's data and leaves `pkt` blank, ready for the read loop.
      // Interleaving sorts this early packet in among the others by time.
      ok = av_interleaved_write_frame(out, pkt) >= 0;
    }
    while (ok && av_read_frame(in, pkt) >= 0) {
      const int index = pkt->stream_index == 0 ? 0 : 2;
      // Must come before stream_index is overwritten, because the source time base is looked up by
      // the old number. From 1/12800 to 1/1000, a time of 512 becomes 40.
      av_packet_rescale_ts(pkt, in->streams[pkt->stream_index]->time_base, out->streams[index]->time_base);
      pkt->stream_index = index;
      // The byte position belonged to the source file; -1 marks it as unknown.
      pkt->pos = -1;
      ok = av_interleaved_write_frame(out, pkt) >= 0;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    ok = ok && av_write_trailer(out) >= 0;
  }
  avcodec_free_context(&enc);
  // Closed before the context is freed, since the context holds the only pointer to the open file.
  if (out && out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  avformat_close_input(&in);
  return ok;
}
} // namespace

QString dvdSubtitleMkv() {
  static const QString path = [] {
    const QString target = dir() + QStringLiteral("/dvdsub.mkv");
    if (!writeDvdSubtitleMkv(clipMp4(), target)) {
      qWarning("fixture dvdsub.mkv failed");
      return QString();
    }
    return target;
  }();
  return path;
}

// An existing file of that name is replaced. The QFile closes on return, so the bytes are flushed
// before the caller uses the path.
QString writeFile(const QString &name, const QByteArray &bytes) {
  const QString path = dir() + u'/' + name;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QString();
  f.write(bytes);
  return path;
}

// Everything below the folder is deleted first, so `name` must not be empty: that would clear the
// whole fixture folder.
QString freshFolder(const QString &name) {
  const QString path = dir() + u'/' + name;
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// Returns bare names, not paths, and leaves subfolders out; a folder that does not exist gives an
// empty list.
QStringList filesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace fixtures
