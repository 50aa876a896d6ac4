// Encoder: tasks, events, stream selection and the main conversion paths.
#include "media/FFEncoder.h"
#include "EncoderSupport.h"
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace media;
using namespace enctest;

// Takes one task through a whole run, then compares the recorded events and the probed output file
// with the options. The figures rest on a source of two seconds at 25 frames a second.
TEST(FFEncoder, ConvertsAClipAndReportsProgressAndTheEnd) {
  const QString out = fixtures::dir() + QStringLiteral("/enc-basic.mkv");
  QFile::remove(out);
  FFEncoder enc;
  enc.setPreviewBitmap(true);
  ASSERT_EQ(enc.AddTask(fixtures::clipMp4()), 0) << enc.LastErrMsg().toStdString();
  ASSERT_EQ(enc.SetOutput(0, out, QStringLiteral("-c:v libx264 -c:a ac3 -s 128x96 -r 15 -b:a 96k"), 7), 0)
      << enc.LastErrMsg().toStdString();
  EXPECT_EQ(enc.outputTag(0), 7);
  const RunLog log = runToEnd(enc, 2);
  ASSERT_FALSE(log.timedOut);
  // One termination belongs to the task and a closing one, with task -1, marks the end of the run.
  // That is why one task gives two entries, in this order.
  ASSERT_EQ(log.terminations.size(), 2u);
  EXPECT_EQ(log.terminations[0].task, 0);
  EXPECT_TRUE(log.terminations[0].finished) << log.terminations[0].message.toStdString();
  EXPECT_FALSE(log.terminations[0].exception);
  EXPECT_EQ(log.terminations[1].task, -1);
  EXPECT_GT(log.progressEvents, 0);
  // Progress counts in microseconds, so 2e6 is two seconds. The last reported position gets twice
  // the tolerance of the total.
  EXPECT_NEAR(double(log.lastTotal), 2e6, 0.1e6);
  EXPECT_NEAR(double(log.lastCurrent), 2e6, 0.2e6);
  EXPECT_GE(log.previews, 1);
  EXPECT_FALSE(enc.isWorking());

  const QJsonArray streams = probeStreams(out);
  ASSERT_EQ(streams.size(), 2);
  EXPECT_EQ(streams[0].toObject().value("codec_name").toString(), "h264");
  EXPECT_EQ(streams[0].toObject().value("width").toInt(), 128);
  EXPECT_EQ(streams[0].toObject().value("height").toInt(), 96);
  EXPECT_EQ(streams[0].toObject().value("avg_frame_rate").toString(), "15/1");
  // Matroska takes frames at their own times: 15 of 25 a second, a little late, as FFmpeg's tool does.
  EXPECT_EQ(streams[0].toObject().value("nb_read_frames").toString(), "32");
  EXPECT_EQ(streams[1].toObject().value("codec_name").toString(), "ac3");
  // The options name no -ar, so the encoder settles on this rate itself.
  EXPECT_EQ(streams[1].toObject().value("sample_rate").toString(), "44100");
}
