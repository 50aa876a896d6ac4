// The codec family of an encoder name and the VBR quality option.
#include "core/EncoderFamily.h"

#include <gtest/gtest.h>

// Matching ignores case, as LIBX264 and VP9 show, and libvpx-vp9 must be told apart from plain
// libvpx, so a bare prefix test would give vp8 for both. An unknown name such as vp or -1 comes
// back as it was given, and so does the empty text.
TEST(EncoderFamily, CatalogueNamesGiveTheCodecTheyMake) {
  const struct {
    const char *encoder, *family;
  } cases[] = {
      {"libx264", "h264"},
      {"LIBX264", "h264"},
      {"x264", "h264"},
      {"h264", "h264"},
      {"libx265", "h265"},
      {"hevc", "h265"},
      {"libvpx", "vp8"},
      {"libvpx-vp9", "vp9"},
      {"VP9", "vp9"},
      {"libxvid", "mpeg4"},
      {"MPEG4", "mpeg4"},
      {"libtheora", "theora"},
      {"libsvtav1", "av1"},
      {"mpeg2video", "mpeg2video"},
      {"vp", "vp"},
      {"-1", "-1"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(VideoEncoderFamily(QString::fromLatin1(c.encoder)), QString::fromLatin1(c.family)) << c.encoder;
}

// The index picks one of three steps and is held at the nearest end: -1 gives the 0.01 of index 0,
// and 7 gives the 100 of index 2. The numbers rise with the index except for libtheora, whose
// qscale grows with quality.
TEST(EncoderFamily, VbrQualityFollowsTheEncodersOwnScale) {
  const struct {
    const char *encoder;
    int index;
    const char *name, *value;
  } cases[] = {
      {"mpeg4", 0, "-qscale", "0.01"},  {"mpeg4", 1, "-qscale", "4"},      {"MPEG4", 2, "-qscale", "100"},
      {"libxvid", 2, "-qscale", "100"}, {"libtheora", 0, "-qscale", "10"}, {"libtheora", 2, "-qscale", "0"},
      {"libsvtav1", 0, "-crf", "10"},   {"libsvtav1", 2, "-crf", "63"},    {"mpeg4", -1, "-qscale", "0.01"},
      {"mpeg4", 7, "-qscale", "100"},
  };
  for (const auto &c : cases) {
    const VbrOption o = VbrQualityOption(QString::fromLatin1(c.encoder), c.index);
    EXPECT_EQ(o.name, QString::fromLatin1(c.name)) << c.encoder << " " << c.index;
    EXPECT_EQ(o.value, QString::fromLatin1(c.value)) << c.encoder << " " << c.index;
  }
}
