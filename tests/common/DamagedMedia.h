#pragma once
// Damaged media files made at test time from small files the ffmpeg program makes: cut copies,
// noise under a media name, a file whose headers promise a huge frame, and the table made of them.
#include <QString>

#include <vector>

namespace testsupport {

// The first `fraction` of `file`'s bytes as `folder`/`name`; empty on failure.
QString cutCopy(const QString &file, double fraction, const QString &folder, const QString &name);
// `bytes` bytes of noise (always the same) as `folder`/`name`; empty on failure.
QString noiseFile(const QString &folder, const QString &name, int bytes);
// A one-frame MJPEG AVI of 64 x 48 whose stream header and JPEG frame header promise `width` x
// `height` (a damaged header). Empty on failure.
QString promisingAvi(const QString &folder, const QString &name, int width, int height);
// A real one-frame MJPEG AVI of `width` x `height` (black, about 1.5 MB at 16000 x 16000): small on
// disk, hundreds of megabytes once decoded. Made once per folder; empty on failure.
QString hugeFrameAvi(const QString &folder, int width, int height);

// What a damaged file of the table must come to.
enum class DamagedOutcome {
  Refused,  // cannot be opened or converted: a message, no output
  Converts, // a whole file under a misleading name: converted like any other
  Either,   // the start of a file that holds whole frames: a message, or the part that is there
};

struct DamagedFile {
  QString label;
  QString path;
  DamagedOutcome outcome;
};

// The damaged-media table, made in `folder` from 1 s clips of each kind (made once per folder): MP4
// (index at the end), MKV, AVI, WAV and MP3 cut at 10, 50 and 90 %, an empty file, noise under a
// media name, a header promising 16000 x 16000, and whole files under a wrong extension. Empty on
// failure.
std::vector<DamagedFile> damagedFiles(const QString &folder);

} // namespace testsupport
