#pragma once
// Damaged media files made at test time from small files the ffmpeg program makes: cut copies,
// noise under a media name, and a file whose headers promise a huge frame.
#include <QString>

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

} // namespace testsupport
