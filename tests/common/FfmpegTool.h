#pragma once
// The ffmpeg program as the tests' maker of small media files and reader of decoded frames.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

// `args` after "-hide_banner -nostdin -v error -y": errors only, never a question, files overwritten.
QStringList ffmpegArguments(const QStringList &args);
// Runs the ffmpeg program with `args`; false when it fails (its messages then go to the test log,
// and always to `output` when given).
bool ffmpeg(const QStringList &args, QString *output = nullptr);
// `folder`/`name`, made by ffmpeg from `args` followed by the file's path, unless it exists already;
// empty on failure. A half-written file never takes the name.
QString makeOnce(const QString &folder, const QString &name, const QStringList &args);

// A lavfi input: the testsrc2 pattern at 25 fps.
QStringList testPattern(double seconds, int width = 160, int height = 120);
// A lavfi input: a 44.1 kHz sine tone.
QStringList sineTone(int frequency, double seconds);
// H.264 output options, fastest preset, 4:2:0.
QStringList x264Fast();

// The decoded frames of `file` as 8-bit grey pixels, one after another; `frames` 0 reads them all.
QByteArray greyFrames(const QString &file, int frames = 0);
// The same in `pixelFormat` ("rgb24"), through the ffmpeg program's `filter` when one is given.
QByteArray rawFrames(const QString &file, const QString &pixelFormat, int frames = 0,
                     const QString &filter = QString());

// What ffprobe reports of `file`: its "streams" and "format" as JSON; an empty object when it fails.
QJsonObject probeMedia(const QString &file);
// The reports of many files, a few probed side by side; in the order of `files`.
std::vector<QJsonObject> probeMedia(const QStringList &files);

} // namespace testsupport
