/*
 * Checks that readAtMost stops one byte past its limit, which lets a caller tell input of exactly
 * the limit from longer input. One test runs sizes around the limit through a QBuffer, the other
 * reads the output of a finished process.
 */
#include "platform/BoundedRead.h"

#include <QBuffer>
#include <QProcess>
#include <gtest/gtest.h>

TEST(BoundedRead, ReadsWholeFilesUpToTheLimitAndOneByteMoreBeyondIt) {
  constexpr qint64 Limit = 200'000; // more than one read chunk
  struct Case {
    qint64 size;
    qint64 expected;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{Limit - 1, Limit - 1}, Case{Limit, Limit},
                       Case{Limit + 1, Limit + 1}, Case{5 * Limit, Limit + 1}}) {
    QByteArray data(qsizetype(c.size), '\0');
    // The pattern repeats every 251 bytes, so a lost or repeated block of a power-of-two size
    // would show in the comparison.
    for (qsizetype i = 0; i < data.size(); ++i)
      data[i] = char(i * 7 % 251);
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const QByteArray read = readAtMost(buffer, Limit);
    EXPECT_EQ(read.size(), c.expected) << "size " << c.size;
    EXPECT_EQ(read, data.left(qsizetype(c.expected))) << "size " << c.size;
    EXPECT_LE(read.capacity(), qsizetype(std::min(c.size, Limit) + 1) * 2 + 64)
        << "memory follows what was read, size " << c.size;
  }
}

TEST(BoundedRead, ADeviceWithoutAKnownSizeIsReadToItsEnd) {
  QProcess printer;
  printer.start(QStringLiteral("head"),
                {QStringLiteral("-c"), QStringLiteral("150000"), QStringLiteral("/dev/zero")});
  ASSERT_TRUE(printer.waitForFinished(10000));
  EXPECT_EQ(readAtMost(printer, 100'000).size(), 100'001);
}
