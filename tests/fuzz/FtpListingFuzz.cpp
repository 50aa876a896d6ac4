// The FTP folder listing, in both forms a server may send: every entry has a name that is no line
// of its own, never "." or "..", and a size that reads as one.
#include "FuzzSupport.h"

#include "platform/FtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
  for (const bool facts : {true, false}) {
    for (const FtpEntry &entry : FtpSession::parseListing(body, facts)) {
      FUZZ_CHECK(!entry.name.isEmpty() && !entry.name.contains(u'\n'));
      FUZZ_CHECK(entry.name != QStringLiteral(".") && entry.name != QStringLiteral(".."));
      FUZZ_CHECK(entry.size >= 0);
    }
  }
  return 0;
}
