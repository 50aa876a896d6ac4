// The option text tokenizer and parsers: tokens joined for a log or the engine split back into the
// same tokens, and a refused text always says so with an error.
#include "FuzzSupport.h"

#include "media/OptionText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString text = fuzzText(data, size);
  const QStringList tokens = media::tokenizeOptions(text);
  for (const QString &token : tokens)
    FUZZ_CHECK(!token.contains(u'"'));
  FUZZ_CHECK(media::tokenizeOptions(media::joinOptionTokens(tokens)) == tokens);

  media::InputOptions input;
  QString error;
  if (!media::parseInputOptions(tokens, &input, &error)) FUZZ_CHECK(error.contains(QStringLiteral("Error")));
  for (const auto norm : {media::TargetNorm::Unknown, media::TargetNorm::Pal}) {
    media::OutputOptions output;
    error.clear();
    if (!media::parseOutputOptions(tokens, &output, &error, norm))
      FUZZ_CHECK(error.contains(QStringLiteral("Error")));
  }
  return 0;
}
