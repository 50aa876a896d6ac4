#pragma once
// `openScreenCapture`: the screen-capture input ("-f gdigrab" with the input "desktop"). There is no
// screen to grab here: the layer gives an endless black picture of the asked size and rate, as a live capture
// would run.
#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// True for the capture's format name.
bool isScreenCaptureFormat(const QString &formatName);

// The capture's only input name.
QString screenCaptureInputName();

// Opens the capture. `options` are demuxer options: "video_size" (default 640x480) and "framerate"
// (default ntsc) are taken; the rest is left. Any input name but "desktop" is refused. Null with
// `error` (containing "Error") on failure. Close with closeInput().
AVFormatContext *openScreenCapture(const QString &inputName, AVDictionary **options, QString *error);

} // namespace media
