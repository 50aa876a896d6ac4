// The outside encoding engine: takes ffmpeg command-line arguments, hands them to the system's
// ffmpeg program with local-files-only inputs and yadif for "-deinterlace", and ends with its exit
// status. ffmpeg replaces this process, so its "time=" progress lines and its exit status reach the
// caller unchanged, and a stop that kills this process group reaches it too.
#include "core/EngineCommand.h"

#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QFile::decodeName(argv[i]);
  const QStringList passed = EngineFfmpegArguments(arguments);

  std::vector<QByteArray> bytes{QByteArrayLiteral("ffmpeg")};
  for (const QString &a : passed)
    bytes.push_back(QFile::encodeName(a));
  std::vector<char *> args;
  for (QByteArray &b : bytes)
    args.push_back(b.data());
  args.push_back(nullptr);
  ::execvp("ffmpeg", args.data());
  std::fprintf(stderr, "QuorvaneEncodingEngine: cannot run ffmpeg: %s\n", std::strerror(errno));
  return 127;
}
