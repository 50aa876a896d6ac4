#pragma once
// Small source files for the probe and add tests, made at test time with the ffmpeg program.
#include <QString>
#include <QStringList>

namespace probefixtures {

// Folder of the generated files (removed at exit).
QString dir();
// Runs the ffmpeg program with these arguments; false when it fails.
bool ffmpeg(const QStringList &args);

// 2 s of 160x120 video (H.264) with two audio tracks (stream 1 "eng", stream 2 "jpn" marked
// default) and a subtitle stream (stream 3, untagged, titled with control characters), in Matroska.
QString multiTrackMkv();
// 2 s mono MP3 without video.
QString audioMp3();
// 1 s of 160x120 video, blue with a red top-left quarter, whose display matrix turns it a quarter
// clockwise (shown upright as 120x160).
QString rotatedMp4();
// What the ffmpeg program shows of rotatedMp4's first frame after its own turning.
QString rotatedUprightPng();
// 1 s of video and eleven audio tracks (streams 1..11, stream 11 tagged "ger").
QString manyTracksMkv();
// A single frame of video (duration 00:00:00.040).
QString stillMp4();
// The first 20,000 bytes of an MP4 whose index is at its end.
QString truncatedMp4();
// A text file.
QString textFile();
// A copy of `source` under another name in the fixture folder.
QString copyAs(const QString &source, const QString &name);

} // namespace probefixtures
