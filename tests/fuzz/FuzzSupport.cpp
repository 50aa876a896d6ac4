#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

QString fuzzText(const uint8_t *data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

QStringList fuzzLines(const uint8_t *data, size_t size) { return fuzzText(data, size).split(u'\n'); }

namespace {
// One folder per process (the workers of -jobs each have their own), removed at exit.
const QString &runFolder() {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vantiro-fuzz-XXXXXX"));
  static const QString path = folder.path();
  return path;
}
} // namespace

FuzzFile::FuzzFile(const QString &suffix, const uint8_t *data, size_t size) {
  // A fresh name each time: nothing read from an earlier input can stand in for this one.
  static quint64 counter = 0;
  m_path = runFolder() + QStringLiteral("/input%1%2").arg(++counter).arg(suffix);
  QFile f(m_path);
  if (!f.open(QIODevice::WriteOnly) ||
      f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(m_path));
    std::abort();
  }
}

FuzzFile::~FuzzFile() { QFile::remove(m_path); }

void fuzzFail(const char *rule, const char *file, int line) {
  std::fprintf(stderr, "%s:%d: rule broken: %s\n", file, line, rule);
  std::abort();
}
