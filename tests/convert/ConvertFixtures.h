#pragma once
// Tiny generated clips and tasks made from them the way adding a file makes them.
#include "model/MyType.h"

#include <QString>
#include <vector>

namespace convtest {

// The shipped catalogue's profiles.
const std::vector<TFormat> &catalogue();
// The first profile writing `extension` (".avi"); an empty profile when there is none.
TFormat profileByExtension(const QString &extension);
// `folder`/`name`.mkv: testsrc2 (160x120 unless asked) at 25 fps (MPEG-4 part 2), with a 44.1 kHz stereo sine
// when `audio`; made with the ffmpeg program. Empty on failure.
QString makeClip(const QString &folder, const QString &name, double seconds, bool audio, int width = 160,
                 int height = 120);
// A probed task of `file` with `profile`'s output settings, active.
PDVDItem taskFor(const QString &file, const TFormat &profile);

} // namespace convtest
