#pragma once
// What every fuzz target shares: the input as text, as lines or as a file, and a check that stops
// the run (libFuzzer then keeps the input that broke the rule).
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// The input read as UTF-8, as the programs read the texts they are given.
QString fuzzText(const uint8_t *data, size_t size);
// The input's lines, split at each line feed (a carriage return stays in its line).
QStringList fuzzLines(const uint8_t *data, size_t size);

// A new file of this run's temporary folder holding the input; removed with the object.
class FuzzFile {
public:
  FuzzFile(const QString &suffix, const uint8_t *data, size_t size);
  ~FuzzFile();
  FuzzFile(const FuzzFile &) = delete;
  FuzzFile &operator=(const FuzzFile &) = delete;
  const QString &path() const { return m_path; }

private:
  QString m_path;
};

[[noreturn]] void fuzzFail(const char *rule, const char *file, int line);

// Stops the run when the rule does not hold.
#define FUZZ_CHECK(rule) ((rule) ? void() : fuzzFail(#rule, __FILE__, __LINE__))
