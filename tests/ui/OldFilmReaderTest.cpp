// The shipped old-film clip: read picture by picture, looped, blended into converted frames.
#include "core/OldFilmReader.h"

#include "ConvertFixtures.h"
#include "FfmpegTool.h"
#include "FreshHome.h"
#include "ScopedProgramFolder.h"
#include "ScriptedPrompt.h"
#include "core/ConversionRun.h"
#include "media/FFEncoder.h"
#include "model/TaskList.h"
#include "platform/ProgramFolder.h"
#include "ui/mainwindow/MainWindowRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts warnings while alive.
struct WarningCounter {
  static inline int count = 0;
  QtMessageHandler previous;
  WarningCounter() {
    count = 0;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
      if (type == QtWarningMsg) ++count;
    });
  }
  ~WarningCounter() { qInstallMessageHandler(previous); }
};

std::vector<QImage> readAll(OldFilmReader &clip) {
  std::vector<QImage> v;
  while (v.size() < 1000 && clip.decode())
    v.push_back(clip.picture());
  return v;
}

double meanLevel(const QImage &img) {
  const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
  double sum = 0;
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x)
      sum += g.constScanLine(y)[x];
  return sum / (g.width() * g.height());
}

} // namespace

TEST(OldFilmClipFile, ShippedClipGivesFilmPicturesAndRewinds) {
  const std::shared_ptr<OldFilmReader> clip = OldFilmReader::openShipped();
  ASSERT_NE(clip, nullptr) << qPrintable(OldFilmReader::shippedPath());
  EXPECT_FALSE(clip->atEnd());
  const std::vector<QImage> first = readAll(*clip);
  ASSERT_GE(first.size(), 20u); // a second or more of pictures
  EXPECT_LE(first.size(), 200u);
  EXPECT_TRUE(clip->atEnd());
  EXPECT_FALSE(clip->decode()); // nothing more until rewound

  int differing = 0;
  for (size_t i = 0; i < first.size(); ++i) {
    const QImage &p = first[i];
    ASSERT_EQ(p.size(), QSize(320, 240)) << i;
    // A light ground (it multiplies the frame, so it must not blacken it) with dark marks on it.
    const double level = meanLevel(p);
    EXPECT_GT(level, 170) << i;
    EXPECT_LT(level, 250) << i;
    if (i > 0 && p != first[i - 1]) ++differing;
  }
  EXPECT_EQ(differing, int(first.size()) - 1); // dust and flicker change every picture

  clip->rewind();
  EXPECT_FALSE(clip->atEnd());
  const std::vector<QImage> again = readAll(*clip);
  ASSERT_EQ(again.size(), first.size());
  EXPECT_EQ(again.front(), first.front());
  EXPECT_EQ(again.back(), first.back());
}

TEST(OldFilmClipFile, OverlayAdvancesTwoPicturesAndLoopsAtTheEnd) {
  const std::shared_ptr<OldFilmReader> clip = OldFilmReader::openShipped();
  ASSERT_NE(clip, nullptr);
  const std::vector<QImage> all = readAll(*clip);
  ASSERT_GE(all.size(), 4u);
  clip->rewind();
  const size_t n = all.size();
  // Pictures 1, 3, 5, ...: one dropped, one shown; a clip at its end starts again with its first picture.
  size_t next = 0;
  std::vector<size_t> shown;
  for (size_t call = 0; call < n + 3; ++call) {
    if (next < n) ++next; // dropped
    if (next >= n) next = 0;
    shown.push_back(next++);
  }
  EXPECT_EQ(shown[0], 1u);
  EXPECT_NE(std::find(shown.begin(), shown.end(), 0u), shown.end()); // the loop is part of the run
  for (size_t call = 0; call < shown.size(); ++call) {
    const QImage got = nextOldFilmPicture(*clip);
    ASSERT_FALSE(got.isNull()) << call;
    EXPECT_TRUE(got == all[shown[call]]) << "call " << call << " expected picture " << shown[call];
  }
}

TEST(OldFilmClipFile, MissingOrBrokenClipGivesNoPictureAndAWarning) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/Data"));
  testsupport::ScopedProgramFolder folder(dir.path() + '/');
  {
    WarningCounter warnings;
    EXPECT_EQ(OldFilmReader::openShipped(), nullptr);
    EXPECT_GE(WarningCounter::count, 1);
  }
  for (const QByteArray &content : {QByteArray("RIFF\x10\0\0\0AVI junk", 16), QByteArray(4096, '\x5a')}) {
    QFile f(dir.path() + "/Data/oldfilm.dat");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    WarningCounter warnings;
    EXPECT_EQ(OldFilmReader::openShipped(), nullptr);
    EXPECT_GE(WarningCounter::count, 1);
  }
  // A reader that never opened yields nothing and does not loop for ever.
  OldFilmReader closed;
  EXPECT_FALSE(closed.decode());
  EXPECT_TRUE(closed.atEnd());
  closed.rewind();
  EXPECT_TRUE(nextOldFilmPicture(closed).isNull());
}

TEST(OldFilmClipFile, MainWindowRunKeepsOneClipAndGoesWithoutWhenMissing) {
  testsupport::FreshHome home;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  {
    THaldorin w;
    ASSERT_TRUE(w.FormCreate());
    auto *control = w.runControl();
    ASSERT_NE(control, nullptr);
    const std::shared_ptr<OldFilmClip> clip = control->oldFilmClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->decode());
    EXPECT_EQ(clip->picture().size(), QSize(320, 240));
    EXPECT_EQ(control->oldFilmClip(), clip); // the same clip, its position kept for the next run
  }
  {
    THaldorin w;
    ASSERT_TRUE(w.FormCreate());
    auto *control = w.runControl();
    ASSERT_NE(control, nullptr);
    QTemporaryDir empty; // the clip is looked for when a run first asks for it
    testsupport::ScopedProgramFolder folder(empty.path() + '/');
    WarningCounter warnings;
    EXPECT_EQ(control->oldFilmClip(), nullptr);
    EXPECT_GE(WarningCounter::count, 1);
  }
}

namespace {

// A host that hands the run a given clip.
struct ClipHost : ConversionHost {
  std::shared_ptr<OldFilmClip> clip;
  std::shared_ptr<OldFilmClip> oldFilmClip() override { return clip; }
};

using testsupport::greyFrames;

// Mean of the four 24 x 24 corners of frame `index` (160 x 120).
double cornerMean(const QByteArray &frames, int index) {
  const int w = 160, h = 120, s = 24;
  const uchar *f = reinterpret_cast<const uchar *>(frames.constData()) + size_t(index) * w * h;
  double sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((x < s || x >= w - s) && (y < s || y >= h - s)) sum += f[y * w + x];
  return sum / (4 * s * s);
}

} // namespace

TEST(OldFilmClipFile, ConvertedOldFilmFramesCarryTheClip) {
  QTemporaryDir out;
  testsupport::ScopedPrompt prompt{Prompt::Answer{2, false, {}}};
  const TFormat avi = convtest::profileByExtension(".avi");
  ASSERT_FALSE(avi.Format.isEmpty());
  const QString src = convtest::makeClip(out.path() + "/src", "film", 0.4, false);
  ASSERT_FALSE(src.isEmpty());

  // The same old-film task converted without a clip and with the shipped one.
  QByteArray frames[2];
  for (int withClip = 0; withClip < 2; ++withClip) {
    ::TaskList list;
    media::FFEncoder encoder;
    ClipHost host;
    if (withClip) host.clip = OldFilmReader::openShipped();
    PDVDItem t = convtest::taskFor(src, avi);
    ASSERT_TRUE(t);
    t->x1 = 0, t->x2 = 160, t->y1 = 0, t->y2 = 120;
    t->OLD = 10;
    list.append(t);
    ConversionRun run(list, encoder, host);
    RunSettings s;
    s.options.outputFolder = out.path() + QStringLiteral("/out%1/").arg(withClip);
    ASSERT_TRUE(QDir().mkpath(s.options.outputFolder));
    s.options.dataFolder = out.path() + "/data/";
    s.completionIndex = 2;
    ASSERT_EQ(run.start(s), ConversionRun::StartResult::Started);
    QElapsedTimer timer;
    timer.start();
    while (run.running() && timer.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(run.running());
    ASSERT_EQ(run.jobs().size(), 1u);
    ASSERT_EQ(run.jobs()[0].State, JobState::Finished);
    frames[withClip] = greyFrames(run.jobs()[0].OutputFile);
  }
  const int frameBytes = 160 * 120;
  ASSERT_EQ(frames[0].size(), frames[1].size());
  ASSERT_GE(frames[0].size() / frameBytes, 5);
  // The clip's darker gate corners show in every frame.
  for (int i = 0; i < frames[0].size() / frameBytes; ++i)
    EXPECT_LT(cornerMean(frames[1], i), cornerMean(frames[0], i) - 8) << "frame " << i;
}
