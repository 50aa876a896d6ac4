// Logger: FFmpeg's log lines reach the logger's thread queued, whole, with their level.
#include "media/FFLogger.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

using namespace media;

namespace {
// Text sent through av_log on a worker thread, or through post, has to reach a slot on
// FFLogger::log as whole lines, filtered by level, and not before processEvents runs. The
// connected lambda collects the lines, and worker.join() comes before the first look at them, so
// the vector needs no lock.
struct Line {
  int level;
  QString text;
};

void logFrom(int level, const char *text) { av_log(nullptr, level, "%s", text); }
} // namespace

TEST(FFLogger, LinesArriveQueuedWholeAndFilteredByLevel) {
  FFLogger logger;
  std::vector<Line> lines;
  QObject::connect(&logger, &FFLogger::log, [&](int level, const QString &text) {
    lines.push_back({level, text});
  });
  EXPECT_EQ(logger.logLevel(), FFLogger::Info);

  // The first text has no line break, so it is held and joined with the second; the "\r\n" of the
  // last call is stripped too.
  std::thread worker([] {
    logFrom(AV_LOG_INFO, "first part, ");
    logFrom(AV_LOG_ERROR, "second part\n");
    logFrom(AV_LOG_VERBOSE, "too chatty\n");
    av_log(nullptr, AV_LOG_WARNING, "number %d\r\n", 42);
  });
  worker.join();
  // Nothing is delivered until the logger's thread runs its events.
  EXPECT_TRUE(lines.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "first part, second part");
  EXPECT_EQ(lines[0].level, AV_LOG_ERROR); // the most severe part decides
  EXPECT_EQ(lines[1].text, "number 42");
  EXPECT_EQ(lines[1].level, AV_LOG_WARNING);

  lines.clear();
  logger.setLogLevel(FFLogger::Error);
  logFrom(AV_LOG_WARNING, "a warning\n");
  FFLogger::post(AV_LOG_ERROR, QStringLiteral("Error opening encoder ü"));
  QCoreApplication::processEvents();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, QStringLiteral("Error opening encoder ü"));
}

TEST(FFLogger, LoggerDestroyedWithLinesPendingIsSafe) {
  int delivered = 0;
  {
    FFLogger logger;
    QObject::connect(&logger, &FFLogger::log, [&](int, const QString &) { ++delivered; });
    // The logger leaves its scope before events run, so the queued line must vanish with it.
    logFrom(AV_LOG_ERROR, "pending\n");
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(delivered, 0);
}
