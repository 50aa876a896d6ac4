// The settings file reader: every listed name reads back, and a written value reads back while the
// file's other values stay as they were.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

#include <utility>
#include <vector>

namespace {
QString trimmedBlanks(QString s) {
  while (!s.isEmpty() && (s.front() == u' ' || s.front() == u'\t'))
    s.remove(0, 1);
  while (!s.isEmpty() && (s.back() == u' ' || s.back() == u'\t'))
    s.chop(1);
  return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzFile file(QStringLiteral(".ini"), data, size);
  IniFile ini(file.path());
  // Every call reads the file again: a few names per input keep the runs quick, and the fuzzer
  // moves the names it wants to the front.
  constexpr int Names = 4;
  const QString key = QStringLiteral("FuzzKey");
  std::vector<std::pair<QString, QString>> others;
  std::vector<QString> otherValues;
  const QStringList sections = ini.sections().mid(0, Names);
  for (const QString &section : sections) {
    FUZZ_CHECK(ini.sectionExists(section));
    for (const QString &name : ini.keys(section).mid(0, Names)) {
      FUZZ_CHECK(ini.valueExists(section, name));
      ini.readInteger(section, name);
      ini.readFloat(section, name);
      ini.readBool(section, name);
      if (name.compare(key, Qt::CaseInsensitive) != 0) {
        others.emplace_back(section, name);
        otherValues.push_back(ini.readString(section, name));
      }
    }
  }
  const QString section = sections.isEmpty() ? QStringLiteral("Fuzz") : sections.first();
  const QString value = fuzzText(data, std::min<size_t>(size, 40));
  if (!ini.writeString(section, key, value)) return 0;
  FUZZ_CHECK(ini.readString(section, key) == trimmedBlanks(value));
  for (size_t i = 0; i < others.size(); ++i)
    FUZZ_CHECK(ini.readString(others[i].first, others[i].second) == otherValues[i]);
  return 0;
}
