/*
 * Plays generated silent WAV files and judges CompletionSound by the clock and by the futures that
 * play returns, which give true for a sound played out and false for a file that cannot be played.
 * The sound lengths are chosen so that a blocked caller, a dropped sound or a wrong order becomes
 * visible in time.
 */
#include "platform/CompletionSound.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// A 16-bit mono PCM WAV of `ms` milliseconds of silence at 8 kHz.
QByteArray silentWav(int ms) {
  // Two bytes per sample: 600 ms take 8000 * 2 * 600 / 1000 = 9600 bytes.
  const quint32 rate = 8000, dataBytes = rate * 2 * ms / 1000;
  QByteArray w;
  auto u32 = [&w](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    w.append(b, 4);
  };
  auto u16 = [&w](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    w.append(b, 2);
  };
  w.append("RIFF");
  // Counts what follows this field: 4 bytes for WAVE, 24 for the format chunk, 8 for the data
  // chunk's header, then the samples.
  u32(36 + dataBytes);
  w.append("WAVE");
  w.append("fmt ");
  // The format chunk's 16 bytes, in fixed order: PCM, one channel, sample rate, bytes per second,
  // bytes per frame, bits per sample.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  w.append("data");
  u32(dataBytes);
  w.append(QByteArray(int(dataBytes), '\0'));
  return w;
}

bool ready(const std::shared_future<bool> &f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

TEST(CompletionSound, PlaysWithoutTheCallerWaiting) {
  QTemporaryDir dir;
  const QString file = dir.filePath("chime.wav");
  ASSERT_TRUE(testsupport::writeFile(file, silentWav(600)));

  QElapsedTimer clock;
  // Started before play, so the first check covers the call itself and the last one the whole 600
  // ms sound, with 100 ms of slack.
  clock.start();
  const std::shared_future<bool> played = CompletionSound::play(file);
  EXPECT_LT(clock.elapsed(), 100); // the call returns at once
  EXPECT_FALSE(ready(played));     // while the sound still plays
  ASSERT_EQ(played.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(played.get());
  EXPECT_GE(clock.elapsed(), 500); // it was really played out, not dropped
  EXPECT_TRUE(CompletionSound::waitForIdle(5000));
}

TEST(CompletionSound, ShippedChimeIsTheDefault) {
  EXPECT_EQ(CompletionSound::defaultFile(), QStringLiteral(VANTIRO_BIN_DIR "/Complete.wav"));
  ASSERT_TRUE(QFileInfo::exists(CompletionSound::defaultFile()));
  const auto played = CompletionSound::play(QString());
  ASSERT_EQ(played.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(played.get());
}

TEST(CompletionSound, BadFilesFailQuietly) {
  QTemporaryDir dir;
  const QString notWav = dir.filePath("notes.wav");
  ASSERT_TRUE(testsupport::writeFile(notWav, "RIFF....WAVEnot really"));
  const QString truncated = dir.filePath("cut.wav");
  // The full header takes 44 bytes, so 30 end inside the format chunk and no data chunk follows.
  ASSERT_TRUE(testsupport::writeFile(truncated, silentWav(200).left(30)));
  const QString cases[] = {dir.filePath("missing.wav"), notWav, truncated, dir.path()};
  for (const QString &file : cases) {
    const auto played = CompletionSound::play(file);
    ASSERT_EQ(played.wait_for(std::chrono::seconds(10)), std::future_status::ready) << qPrintable(file);
    EXPECT_FALSE(played.get()) << qPrintable(file);
  }
  EXPECT_TRUE(CompletionSound::waitForIdle(5000));
}

TEST(CompletionSound, SoundsPlayInTurnAndWaitingDuplicatesJoin) {
  QTemporaryDir dir;
  const QString first = dir.filePath("first.wav"), second = dir.filePath("second.wav");
  ASSERT_TRUE(testsupport::writeFile(first, silentWav(400)));
  ASSERT_TRUE(testsupport::writeFile(second, silentWav(400)));

  const auto a = CompletionSound::play(first);
  const auto b1 = CompletionSound::play(second); // waits behind the first
  // Must be asked for while the first sound still runs; once the second has started there would be
  // no waiting request to join.
  const auto b2 = CompletionSound::play(second); // joins the waiting one
  const auto b3 = CompletionSound::play(second);
  // Waits for b1 alone: had b2 or b3 been queued as sounds of their own, they would need another
  // 400 ms and not be ready below.
  ASSERT_EQ(b1.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  EXPECT_TRUE(ready(a));  // in turn: the first had ended before the second
  EXPECT_TRUE(ready(b2)); // one sound for the three requests, not three in a row
  EXPECT_TRUE(ready(b3));
  EXPECT_TRUE(a.get() && b1.get() && b2.get() && b3.get());
  EXPECT_TRUE(CompletionSound::waitForIdle(10000));
}
