// The update site's reply: a version is readable exactly when it reads as one, a reply is newer
// only than what it compares above, and comparing is antisymmetric.
#include "FuzzSupport.h"

#include "core/UpdateCheck.h"

#include <QByteArray>

using namespace UpdateCheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
  const QString current = QString::fromLatin1(ProgramVersion);
  const Reply reply = readReply(body, current);
  FUZZ_CHECK(!reply.version.contains(u'\n') && !reply.headline.contains(u'\n'));
  const auto offered = parseVersion(reply.version);
  FUZZ_CHECK(reply.readable == offered.has_value());
  if (!offered) {
    FUZZ_CHECK(!reply.newer);
    return 0;
  }
  const auto mine = parseVersion(current);
  FUZZ_CHECK(mine.has_value());
  const int forward = compareVersions(*offered, *mine);
  const int backward = compareVersions(*mine, *offered);
  FUZZ_CHECK((forward > 0) == (backward < 0) && (forward == 0) == (backward == 0));
  FUZZ_CHECK(reply.newer == (forward > 0));
  FUZZ_CHECK(compareVersions(*offered, *offered) == 0);
  return 0;
}
