/*
 * Compares the major version each linked FFmpeg library reports at run time with the one in the
 * headers the program was compiled with. The encoder and player checks each pass their own table
 * to check, which stops at the first mismatch; the encoder's then also looks for an AAC encoder
 * and an MP4 muxer. Both first read one process-wide switch, and a failure requested there returns
 * before a library is called. A reason is written only on failure, and only when why is not null.
 */
#include "media/LibraryCheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace LibraryCheck {
namespace {
// A local static handed out by reference, so that setFailureForTests can assign through it.
int &forcedFailure() {
  static int which = 0;
  return which;
}

struct Library {
  const char *name;
  // Holds the function, not its result, so a library is called only when check reaches its row.
  unsigned (*version)();
  unsigned builtMajor;
};

bool check(const Library *libs, int count, QString *why) {
  for (int i = 0; i < count; ++i) {
    const unsigned linked = libs[i].version();
    if (AV_VERSION_MAJOR(linked) != libs[i].builtMajor) {
      if (why)
        *why = QStringLiteral("%1 %2 is linked, %3 was expected")
                   .arg(QString::fromLatin1(libs[i].name))
                   .arg(AV_VERSION_MAJOR(linked))
                   .arg(libs[i].builtMajor);
      return false;
    }
  }
  return true;
}
} // namespace

bool encoder(QString *why) {
  if (forcedFailure() == 1) {
    if (why) *why = QStringLiteral("failure requested");
    return false;
  }
  static const Library libs[] = {
      {"libavutil", &avutil_version, LIBAVUTIL_VERSION_MAJOR},
      {"libavcodec", &avcodec_version, LIBAVCODEC_VERSION_MAJOR},
      {"libavformat", &avformat_version, LIBAVFORMAT_VERSION_MAJOR},
      {"libavfilter", &avfilter_version, LIBAVFILTER_VERSION_MAJOR},
  };
  if (!check(libs, int(std::size(libs)), why)) return false;
  // The encoders and muxers the catalogue needs most must be there.
  if (!avcodec_find_encoder(AV_CODEC_ID_AAC) || !av_guess_format("mp4", nullptr, nullptr)) {
    if (why) *why = QStringLiteral("the AAC encoder or the MP4 muxer is missing");
    return false;
  }
  return true;
}

bool player(QString *why) {
  if (forcedFailure() == 2) {
    if (why) *why = QStringLiteral("failure requested");
    return false;
  }
  static const Library libs[] = {
      {"libavutil", &avutil_version, LIBAVUTIL_VERSION_MAJOR},
      {"libavcodec", &avcodec_version, LIBAVCODEC_VERSION_MAJOR},
      {"libavformat", &avformat_version, LIBAVFORMAT_VERSION_MAJOR},
      {"libswscale", &swscale_version, LIBSWSCALE_VERSION_MAJOR},
      {"libswresample", &swresample_version, LIBSWRESAMPLE_VERSION_MAJOR},
  };
  return check(libs, int(std::size(libs)), why);
}

void setFailureForTests(int which) { forcedFailure() = which; }
} // namespace LibraryCheck
