#pragma once
// `LibraryCheck`: start-up checks of the linked FFmpeg libraries: each library must be the major version the
// program was built against and must answer.
#include <QString>

namespace LibraryCheck {
// The encoder's libraries (avutil, avcodec, avformat, avfilter); false with the reason.
bool encoder(QString *why = nullptr);
// The player's libraries (avutil, avcodec, avformat, swscale, swresample).
bool player(QString *why = nullptr);
// Tests make one check fail: 1 the encoder's, 2 the player's, 0 none.
void setFailureForTests(int which);
} // namespace LibraryCheck
