// The profile catalogue reader: a catalogue is read whole or refused whole, with the reason.
#include "FuzzSupport.h"

#include "core/FormatCatalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFile file(QStringLiteral(".dat"), data, size);
  const FormatCatalog::Result result = FormatCatalog::readFile(file.path());
  FUZZ_CHECK(result.ok || (result.formats.empty() && !result.error.isEmpty()));
  return 0;
}
