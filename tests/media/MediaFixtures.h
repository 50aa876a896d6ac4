#pragma once
// Small media files made at test time with the ffmpeg program, kept for the whole test run.
#include "FfmpegTool.h"

#include <QString>
#include <QStringList>

namespace fixtures {

// Folder of the generated files (a temporary folder removed at exit).
QString dir();
using testsupport::ffmpeg;
// Runs ffprobe and returns its JSON output (streams and format), empty on failure.
QByteArray ffprobeJson(const QString &file);

// 2 s, 160x120 testsrc2 at 25 fps (H.264) with a 44.1 kHz stereo sine (AAC).
QString clipMp4();
// 2 s video (H.264) with two audio tracks ("eng" titled "Commentary", then "jpn" marked default)
// and an SRT subtitle ("jpn", titled "Japanese"), in Matroska.
QString multiTrackMkv();
// 1 s video whose display matrix turns it a quarter clockwise.
QString rotatedMp4();
// 2 s stereo MP3 without video.
QString audioMp3();
// The stereo MP3 with a 64x48 PNG cover picture (stream 1, marked as attached picture).
QString coverArtMp3();
// 2 s video with a DVD subtitle stream (stream 1) showing a box from 0.5 s to 1.5 s, in Matroska.
QString dvdSubtitleMkv();

// 24 MPEG-1 frames at 30 fps, 64x48, in an MPEG program stream whose packets carry no timestamps.
QString mpeg1WithoutTimestamps();
// 0.5 s of 8 kHz stereo PCM in a plain WAV and in an AIFF header, neither naming a channel layout.
QString wavWithoutLayout();
QString aiffWithoutLayout();
// 1 s of 8 kHz mono Vorbis in Ogg whose fifth page's end time lies 50 ms early, so that the
// packets' times step backwards there.
QString vorbisWithBackwardStep();
// A WAV of float samples whose header (with a sample count) promises 100 ms but that holds 5.6 ms.
QString cutWav();
// A WAV of 16-bit samples whose data chunk promises 100 ms but that holds 5.6 ms.
QString cutPcmWav();
// A whole WebM whose sound (1 s) stops well before its video (2 s, 64x48 at 10 fps).
QString unevenWebm();
// A 2 s WebM (VP8 and Vorbis) cut off in the middle.
QString cutWebm();
// 2 s of 160x120 video at 25 fps whose frame N is a flat grey of luma 16 + 4 N (lossless H.264, a
// key frame every second), with a 44.1 kHz stereo sine (AAC): a picture tells which frame it is.
QString countingMp4();
// The same counting clip with B-frames: the pictures come in the order I B B B P B B B P ..., the middle
// B of each three a reference for the other two, so decoding order and showing order differ.
QString countingBFramesMp4();

// The clip's video alone (MP4) and its audio alone (M4A), as a split download leaves them.
QString videoOnlyMp4();
QString audioOnlyM4a();

// A file of `bytes` in the fixture folder.
QString writeFile(const QString &name, const QByteArray &bytes);
// An empty folder `name` in the fixture folder (emptied when it was there).
QString freshFolder(const QString &name);
// The files in `folder`, hidden ones too (a partial file or a finished-looking file left behind).
QStringList filesIn(const QString &folder);

} // namespace fixtures
