#pragma once
// `FFDecoder`: opens a media file, gives its stream facts and decodes its video frames.
#include "media/MediaTypes.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// One stream of the open file. A number the stream does not have or the file does not give is -1.
struct StreamFacts {
  MediaKind kind = MediaKind::Unknown;
  QString codecName;        // short codec name ("h264", "aac", "subrip"); empty for a missing stream
  bool hasDecoder = false;  // the libraries can decode it
  int width = -1;           // video only
  int height = -1;          // video only
  Rational frameRate{0, 1}; // video only: the rate the libraries guess for the stream; 0/1 when unknown
  int sampleRate = -1;      // audio only
  int channels = -1;        // audio only
  int64_t bitRate = -1;     // bit/s
  QString language;         // the language tag, reduced to letters, digits, '-' and '_'
  QString title;            // the "title" metadata as one clean line
  bool isDefault = false;   // marked as the default stream of its kind
  // A still picture carried as a video stream (an audio file's cover). Its kind stays Video.
  bool attachedPicture = false;
  int64_t duration = kNoTime; // microseconds
};

// The open file as a whole.
struct FileFacts {
  int64_t duration = kNoTime; // microseconds
  int64_t bitRate = -1;       // bit/s over the whole file
  int64_t size = -1;          // bytes on disk
};

// A video stream's facts as the probe and the information window read them, with the
// picture's aspect and turn.
struct VideoStreamInfo {
  QString codecName;    // short codec name ("h264"); empty for a missing stream
  int64_t bitRate = -1; // bit/s, -1 when unknown
  int width = -1;
  int height = -1;
  double displayAspectRatio = -1; // 0 when the file gives no sample aspect ratio
  double sampleAspectRatio = -1;  // 0 when unknown
  Rational frameRate{0, 1};
  int64_t duration = -1; // microseconds; kNoTime when the stream gives none
  double rotation = 0;   // clockwise degrees from the display matrix, normalised
};

// An audio stream's facts as the probe and the information window read them.
struct AudioStreamInfo {
  QString codecName;
  int64_t bitRate = -1;
  int channels = -1;
  int sampleRate = -1;
  int64_t duration = -1;
};

// A bitrate as a file gives it, in bit/s; -1 (unknown) for a rate no real stream has: zero or less,
// or above 1 Gbit/s (a damaged or made-up header field).
int64_t KnownBitRate(int64_t bitsPerSecond);

class FFDecoder {
public:
  FFDecoder();
  ~FFDecoder();
  FFDecoder(const FFDecoder &) = delete;
  FFDecoder &operator=(const FFDecoder &) = delete;

  // Opens a local file and finds its streams; false (with LastErrMsg) when it cannot.
  bool LoadFile(const QString &path);
  // Demuxers refused by LoadFile besides the playlist and network formats (for example "image2",
  // whose name patterns could read other files of the folder).
  void setRefusedFormats(const QStringList &names);
  void CloseFile();
  bool isOpen() const;
  QString fileName() const;
  QString LastErrMsg() const;

  // The information text (lines end with CR LF).
  QString FileInfoText() const;
  // Duration of the file in microseconds, kNoTime when unknown.
  int64_t FileStreamInfo() const;

  int StreamCount() const;
  int VideoStreamCount() const;
  int AudioStreamCount() const;
  int SubtitleStreamCount() const;
  int FirstVideoStreamIndex() const; // -1 when none
  int FirstAudioStreamIndex() const; // -1 when none
  bool IsVideoStream(int index) const;
  bool IsAudioStream(int index) const;
  bool IsSubtitleStream(int index) const;
  QString streamLanguage(int index) const;
  QString streamTitle(int index) const;

  // The typed facts of one stream (a missing index gives kind Unknown and -1 numbers), of every
  // stream in file order, and of the file. Only the parsers made for the information text read it.
  StreamFacts streamFacts(int index) const;
  std::vector<StreamFacts> allStreamFacts() const;
  FileFacts fileFacts() const;

  // index -1: the first video stream. A missing stream gives -1 numbers, aspect -1 and rate 0/1.
  VideoStreamInfo GetVideoStreamInfos(int index = -1) const;
  VideoStreamInfo FirstVideoStreamInfo() const { return GetVideoStreamInfos(-1); }
  AudioStreamInfo GetAudioStreamInfos(int index = -1) const;
  AudioStreamInfo FirstAudioStreamInfo() const { return GetAudioStreamInfos(-1); }

  // Decodes the next frame of a stream (-1: the first video stream, else the first audio stream).
  // False at the end of the file or on a decoding failure.
  bool Decode(int streamIndex = -1);
  bool Eof() const;
  // Positions the next Decode at or just before `microseconds` (from the start of the file).
  bool Seek(int64_t microseconds);

  // The last decoded video frame; width 0 when none was decoded.
  int pictureWidth() const;
  int pictureHeight() const;
  int64_t pictureTime() const; // microseconds from the start of the file, kNoTime when none
  // Colour depth of CopyToBitmap: 32 gives Format_RGB32, 24 gives Format_RGB888.
  void setBitmapBitsPixel(int bits);
  int bitmapBitsPixel() const;
  bool CopyToBitmap(QImage *image) const;
  QImage picture(QImage::Format format) const;
  // The same written into `image`, whose memory is used again when it has the picture's size and
  // format and nothing else shares it (playback converts a picture per frame without new memory).
  // RGB32, ARGB32, RGB888 and BGR888 only; false when there is no picture.
  bool pictureInto(QImage &image, QImage::Format format) const;
  // The same at `size` (scaled as it is converted, no copy at the frame's own size).
  bool pictureInto(QImage &image, QImage::Format format, QSize size) const;
  // The last decoded frame fitted into `box` with its aspect (never enlarged), scaled as it is
  // converted: a thumbnail of a huge frame costs no full-size picture. RGB32, ARGB32, RGB888 and
  // BGR888 only; null when there is no picture.
  QImage fittedPicture(QSize box, QImage::Format format) const;

private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

} // namespace media
