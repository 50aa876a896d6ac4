#pragma once
// `VideoEncoderFamily`, `VbrQualityOption`: what the program's rules read from a
// video encoder's name. The catalogue names encoders ("libx264", "libvpx-vp9") while the rules are
// about the codec they make ("h264", "vp9"); the family is that codec.
#include <QString>

// The codec family of a video encoder name, in lower case: "libx264" and "x264" give "h264",
// "libx265" and "hevc" give "h265", "libvpx" gives "vp8", "libvpx-vp9" gives "vp9"; other encoders
// give the codec the linked libraries say they make ("libxvid": "mpeg4"); an unknown name gives
// itself in lower case.
QString VideoEncoderFamily(const QString &encoder);

// The option that carries the VBR quality to `encoder` (the encoder the output uses) for the
// quality list's item `index`: 0 best, 1 medium, 2 lowest (out-of-range items are clamped). Each
// encoder gets the scale it honours, so the ends of the list always differ.
struct VbrOption {
  QString name;  // "-qscale", "-crf"
  QString value; // "0.01"
};
VbrOption VbrQualityOption(const QString &encoder, int index);
