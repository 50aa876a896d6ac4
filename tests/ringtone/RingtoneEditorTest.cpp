// Belvik's editor: opening and dropping, the handles and their times, the section loop and its
// colour, the pause fade and play ramp, and the level meter fed by the player's sound.
#include "RingtoneDriving.h"
#include "ScriptedPrompt.h"
#include "controls/ToggleButton.h"
#include "core/RingtoneEditing.h"

#include <QDir>
#include <QLabel>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace ringtonetest;

namespace {
constexpr int64_t Song = 65800000; // 65.8 s: one handle pixel is 0.1 s

std::shared_ptr<testsupport::ScriptedPrompt> installPrompt() {
  auto prompt = std::make_shared<testsupport::ScriptedPrompt>();
  Prompt::install(prompt);
  return prompt;
}

QColor textColour(const QLabel *label) { return label->palette().color(QPalette::WindowText); }

// Drops `paths` on the window as the window system delivers a drop.
void dropOn(QWidget &window, const QStringList &paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString &p : paths)
    urls << QUrl::fromLocalFile(p);
  mime.setUrls(urls);
  QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
}
} // namespace

TEST(RingtoneEditor, OpeningAFileShowsItAndPlaysIt) {
  auto prompt = installPrompt();
  Editor e(Phone::IPhone);
  const QString song = stereoWav(65.8);
  ASSERT_TRUE(e.open(song));
  TfrmRing &w = e.window;
  EXPECT_EQ(w.SourceFile, song);
  EXPECT_EQ(w.TotalDuration, Song);
  EXPECT_EQ(w.SectionStart, 0);
  EXPECT_EQ(w.SectionEnd, Song);
  EXPECT_EQ(w.SectionLength, Song);
  EXPECT_EQ(w.Label1->text(), QStringLiteral("00:01:05.800"));
  EXPECT_EQ(w.Label3->text(), QStringLiteral("Section : 00:01:05.800"));
  EXPECT_EQ(textColour(w.Label3), QColor(Qt::red)); // an iPhone ringtone is at most 40 s
  for (QWidget *c : std::initializer_list<QWidget *>{w.SAVE_BUTTON, w.pause_button, w.phone_check,
                                                     w.sms_check, w.KroButton_start, w.KroButton_end})
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  EXPECT_TRUE(w.PLAY_BUTTON->isHidden());
  EXPECT_TRUE(w.playing());
  EXPECT_FALSE(w.PaintBox1->isHidden());
  EXPECT_EQ(w.player().AudioVolume(), 128);
  EXPECT_FALSE(w.player().videoEnabled());
  EXPECT_EQ(w.SavedVolume, 128);
  EXPECT_EQ(prompt->count(), 0);
  // The position runs and is shown with its milliseconds.
  ASSERT_TRUE(testsupport::waitFor([&] { return w.player().CurrentPTS() > 300000; }, 10000));
  ASSERT_TRUE(
      testsupport::waitFor([&] { return w.lblStatus->text() != QStringLiteral("00:00:00:000"); }, 5000));
  EXPECT_TRUE(w.lblStatus->text().contains('.')) << w.lblStatus->text().toStdString();
  EXPECT_GT(w.Image_process->width(), 0);
  EXPECT_LE(w.Image_process->width(), 658);

  // A cancelled dialog changes nothing.
  TfrmRing::setDialogHook([](QFileDialog &) { return QString(); });
  testsupport::click(*w.ADD_BUTTON);
  EXPECT_EQ(w.SourceFile, song);
  EXPECT_TRUE(w.player().isOpen());
  EXPECT_EQ(TfrmRing::openFilters().size(), 12);
  EXPECT_EQ(w.OpenDialog1().nameFilters(), TfrmRing::openFilters());
  EXPECT_TRUE(TfrmRing::openFilters()[5].startsWith(QStringLiteral("Apple Ringtome (*.m4r)")));
}

// Files the player can't cut a section from: a file without a known length (no division by zero,
// no endless seeking) and one that is no media at all.
TEST(RingtoneEditor, UnplayableOrLengthlessFilesLeaveTheWindowWithoutAFile) {
  const QString noLength = testsupport::makeOnce(clipFolder(), QStringLiteral("no-length.mkv"),
                                                 {"-f", "lavfi", "-i", "sine=f=440:d=2", "-c:a", "flac", "-f",
                                                  "matroska", "-write_crc32", "0", "-cues_to_front", "0",
                                                  "-reserve_index_space", "0", "-live", "1"});
  const QString text = clipFolder() + QStringLiteral("/notes.mp3");
  ASSERT_TRUE(testsupport::writeFile(text, "not a song at all\n"));
  for (const QString &bad : {noLength, text}) {
    SCOPED_TRACE(bad.toStdString());
    auto prompt = installPrompt();
    Editor e(Phone::IPhone);
    ASSERT_TRUE(e.open(stereoWav(3))); // a good file first: the bad one must undo it
    TfrmRing &w = e.window;
    TfrmRing::setDialogHook([bad](QFileDialog &) { return bad; });
    testsupport::click(*w.ADD_BUTTON);
    TfrmRing::setDialogHook({});
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->requests()[0].kind, Prompt::Kind::System);
    EXPECT_FALSE(prompt->requests()[0].text.isEmpty());
    EXPECT_TRUE(w.SourceFile.isEmpty());
    EXPECT_EQ(w.TotalDuration, 0);
    EXPECT_FALSE(w.player().isOpen());
    EXPECT_FALSE(w.SAVE_BUTTON->isEnabled());
    EXPECT_FALSE(w.KroButton_start->isEnabled());
    EXPECT_FALSE(w.PLAY_BUTTON->isHidden());
    EXPECT_TRUE(w.PaintBox1->isHidden());
    EXPECT_EQ(w.lblStatus->text(), QStringLiteral("00:00:00:000"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("00:00:00:000"));
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Section : 00:00:00:000"));
    EXPECT_EQ(w.Image_process->width(), 0);
    // Late events of the closed file change nothing, and nothing seeks.
    testsupport::waitFor([] { return false; }, 300);
    EXPECT_EQ(w.lblStatus->text(), QStringLiteral("00:00:00:000"));
    EXPECT_TRUE(w.ADD_BUTTON->isEnabled());
  }
}

TEST(RingtoneEditor, HandlesGiveTheirTimesAndKeepTheirDistance) {
  auto prompt = installPrompt();
  Editor e(Phone::Android);
  ASSERT_TRUE(e.open(stereoWav(65.8)));
  TfrmRing &w = e.window;
  const struct {
    bool start;
    int dx;
    int startLeft, endLeft;
    int64_t sectionStart, sectionEnd;
  } steps[] = {
      {true, 100, 151, 729, 10000000, Song},        // 100 pixels right: 10 s
      {true, -1000, 51, 729, 0, Song},              // back to the track's start
      {false, -1000, 51, 72, 0, 100000},            // the end stops 21 pixels after the start
      {true, 300, 51, 72, 0, 100000},               // the start can't pass the end
      {false, 400, 51, 472, 0, 40100000},           // (472 - 71) * 0.1 s
      {true, 380, 431, 472, 38000000, 40100000},    // (431 - 51) * 0.1 s
      {true, 40, 451, 472, 40000000, 40100000},     // pushed against the end: 21 pixels before it
      {false, -1000, 451, 472, 40000000, 40100000}, // the end can't pass the start
      {false, 1000, 451, 729, 40000000, Song},      // back to the track's end
      {true, -1000, 51, 729, 0, Song},
  };
  for (const auto &s : steps) {
    e.drag(s.start ? w.KroButton_start : w.KroButton_end, s.dx);
    SCOPED_TRACE(testing::Message() << (s.start ? "start " : "end ") << s.dx);
    EXPECT_EQ(w.KroButton_start->x(), s.startLeft);
    EXPECT_EQ(w.KroButton_end->x(), s.endLeft);
    EXPECT_GE(w.KroButton_end->x() - w.KroButton_start->x(), 21);
    EXPECT_EQ(w.SectionStart, s.sectionStart);
    EXPECT_EQ(w.SectionEnd, s.sectionEnd);
    EXPECT_EQ(w.SectionLength, s.sectionEnd - s.sectionStart);
    EXPECT_EQ(w.Label3->text(), RingtoneEditing::sectionText(s.sectionEnd - s.sectionStart));
    EXPECT_FALSE(w.HandleDragging);
  }
  // The start handle shows its place in the played bar while dragged, and restarts play from the
  // section's start when let go.
  e.drag(w.KroButton_start, 100);
  EXPECT_EQ(w.Image_process->width(), 100);
  EXPECT_TRUE(w.playing());
  EXPECT_FALSE(w.player().isPaused());
  ASSERT_TRUE(testsupport::waitFor([&] { return w.player().CurrentPTS() >= 10000000; }, 5000));
  EXPECT_LT(w.player().CurrentPTS(), 15000000);
  // Android: the section's colour is never changed.
  EXPECT_EQ(textColour(w.Label3), QColor(Qt::black));
}

TEST(RingtoneEditor, SectionTurnsRedPastThePhonesLimit) {
  auto prompt = installPrompt();
  Editor e(Phone::IPhone);
  ASSERT_TRUE(e.open(stereoWav(65.8)));
  TfrmRing &w = e.window;
  EXPECT_EQ(textColour(w.Label3), QColor(Qt::red)); // 65.8 s ringtone
  const struct {
    bool ringtone;
    int endDx; // from the previous place of the end handle
    int64_t length;
    QColor colour;
  } cases[] = {
      {true, -258, 40000000, Qt::black},                                     // 471: exactly 40 s
      {true, 1, 40100000, Qt::red},      {false, -151, 25000000, Qt::black}, // message tone: 25 s
      {false, 1, 25100000, Qt::red},     {true, 0, 25100000, Qt::black},     // a ringtone of 25.1 s
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.length);
    if (c.ringtone != w.phone_check->Down()) testsupport::click(*(c.ringtone ? w.phone_check : w.sms_check));
    EXPECT_EQ(w.phone_check->Down(), c.ringtone);
    EXPECT_EQ(w.sms_check->Down(), !c.ringtone); // exactly one kind is down
    e.drag(w.KroButton_end, c.endDx);
    EXPECT_EQ(w.SectionLength, c.length);
    EXPECT_EQ(textColour(w.Label3), c.colour);
  }
  // Changing the kind alone does not recolour: only a handle or a new file does.
  testsupport::click(*w.sms_check);
  EXPECT_EQ(textColour(w.Label3), QColor(Qt::black));
  e.drag(w.KroButton_end, 0);
  EXPECT_EQ(textColour(w.Label3), QColor(Qt::red));
}

TEST(RingtoneEditor, SectionPlaysInALoop) {
  auto prompt = installPrompt();
  Editor e(Phone::Android);
  ASSERT_TRUE(e.open(stereoWav(65.8)));
  TfrmRing &w = e.window;
  e.drag(w.KroButton_start, 100);          // 10 s
  e.drag(w.KroButton_end, 71 + 115 - 729); // 11.5 s
  ASSERT_EQ(w.SectionStart, 10000000);
  ASSERT_EQ(w.SectionEnd, 11500000);
  std::vector<int64_t> positions;
  QObject::connect(&w.player(), &media::FFPlayer::position, &w,
                   [&](qint64 pts) { positions.push_back(pts); });
  // Past the end twice: each time the next position is back at the start.
  int loops = 0;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        loops = 0;
        for (size_t i = 1; i < positions.size(); ++i)
          if (positions[i - 1] >= 11500000 && positions[i] < 11000000) ++loops;
        return loops >= 2;
      },
      15000))
      << positions.size() << " positions";
  // Positions the player reported before it reached the dragged start may still be queued.
  const auto first = std::find_if(positions.begin(), positions.end(),
                                  [](int64_t p) { return p >= 9900000 && p < 11500000; });
  ASSERT_NE(first, positions.end());
  for (auto p = first; p != positions.end(); ++p) {
    EXPECT_GE(*p, 9900000) << *p;
    EXPECT_LT(*p, 12500000) << *p; // never runs far past the end
  }
}

TEST(RingtoneEditor, EndOfTheFileGoesBackToTheSectionStart) {
  auto prompt = installPrompt();
  Editor e(Phone::Android);
  ASSERT_TRUE(e.open(stereoWav(3)));
  TfrmRing &w = e.window;
  e.drag(w.KroButton_start, 329); // the second half: 1.5 s to the end
  ASSERT_EQ(w.SectionStart, 1500000);
  ASSERT_EQ(w.SectionEnd, 3000000);
  std::vector<int64_t> positions;
  QObject::connect(&w.player(), &media::FFPlayer::position, &w,
                   [&](qint64 pts) { positions.push_back(pts); });
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        for (size_t i = 1; i < positions.size(); ++i)
          if (positions[i - 1] >= 2500000 && positions[i] < 2000000) return true;
        return false;
      },
      15000));
  // And it goes on playing from there.
  const size_t wrapped = positions.size();
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return positions.size() > wrapped + 3 && positions.back() > 1700000; }, 5000));
  EXPECT_FALSE(w.player().isPaused());
}

TEST(RingtoneEditor, PauseFadesOutAndPlayRampsBackUp) {
  auto prompt = installPrompt();
  Editor e(Phone::IPhone);
  ASSERT_TRUE(e.open(stereoWav(65.8)));
  TfrmRing &w = e.window;
  // Stepped by hand: each step is one tick of the fade's timer.
  auto run = [&](QWidget *button) {
    testsupport::click(*button);
    w.fadeTimer()->stop();
    std::vector<int> volumes;
    while (w.fading()) {
      w.stepFade();
      volumes.push_back(w.player().AudioVolume());
    }
    return volumes;
  };
  const std::vector<int> down = run(w.pause_button);
  EXPECT_EQ(down, (std::vector<int>{118, 108, 98, 88, 78, 68, 58, 48, 38, 28, 18, 10}));
  EXPECT_EQ(w.SavedVolume, 128);
  EXPECT_TRUE(w.player().isPaused());
  EXPECT_FALSE(w.PLAY_BUTTON->isHidden());
  EXPECT_TRUE(w.PaintBox1->isHidden());

  const std::vector<int> up = run(w.PLAY_BUTTON);
  std::vector<int> expected;
  for (int v = 5; v < 128; v += 5)
    expected.push_back(v);
  expected.push_back(128);
  EXPECT_EQ(up, expected);
  EXPECT_FALSE(w.player().isPaused());
  EXPECT_FALSE(w.player().Mute());
  EXPECT_TRUE(w.PLAY_BUTTON->isHidden());
  EXPECT_FALSE(w.PaintBox1->isHidden());

  // From a quiet volume the pause comes at once; the ramp climbs back to that volume only.
  w.player().setAudioVolume(7);
  EXPECT_TRUE(run(w.pause_button).empty());
  EXPECT_TRUE(w.player().isPaused());
  EXPECT_EQ(w.SavedVolume, 7);
  EXPECT_EQ(run(w.PLAY_BUTTON), (std::vector<int>{5, 7}));
  // The timer runs a fade by itself too.
  testsupport::click(*w.pause_button);
  ASSERT_TRUE(testsupport::waitFor([&] { return !w.fading(); }, 3000));
  EXPECT_TRUE(w.player().isPaused());
}

TEST(RingtoneEditor, MeterIsComputedOnTheSoundThreadAndPaintedOnTheGuiThread) {
  auto prompt = installPrompt();
  Editor e(Phone::IPhone);
  TfrmRing &w = e.window;
  std::vector<int16_t> buffer;
  for (int i = 0; i < 1024; ++i) {
    buffer.push_back(int16_t(i == 500 ? 16339 : 100));
    buffer.push_back(0);
  }
  const int paintsBefore = w.meterPaints();
  std::thread sound([&] {
    w.FFPlayerAudioHook(buffer.data(), int(buffer.size() * 2), 44100, 2);
    w.FFPlayerAudioHook(buffer.data(), int(buffer.size() * 2), 44100, 2); // skipped: still busy
  });
  sound.join();
  // The sound thread touched no widget: the text and picture come with the GUI thread's turn.
  EXPECT_TRUE(w.meterBusy());
  EXPECT_TRUE(w.Label5->text().isEmpty());
  EXPECT_EQ(w.meterPaints(), paintsBefore);
  ASSERT_TRUE(testsupport::waitFor([&] { return !w.meterBusy(); }, 2000));
  EXPECT_EQ(w.meterPaints(), paintsBefore + 1);
  EXPECT_EQ(w.Label5->text(), QStringLiteral("16339"));
  EXPECT_EQ(w.meterPicture().leftBar, QRect(200, 0, 200, 7));
  EXPECT_EQ(w.meterPicture().leftColour, QColor(110, 165, 202));
  const QImage strip = w.PaintBox1->grab().toImage();
  EXPECT_EQ(strip.pixelColor(300, 3), QColor(110, 165, 202));
  EXPECT_EQ(strip.pixelColor(100, 3), QColor(0, 100, 150));

  // Playing: the player's own sound reaches the meter (the left tone is at half scale).
  ASSERT_TRUE(e.open(stereoWav(65.8)));
  ASSERT_TRUE(testsupport::waitFor([&] { return w.meterPaints() > paintsBefore + 5; }, 10000));
  const int left = w.Label5->text().toInt();
  EXPECT_GT(left, 15000);
  EXPECT_LT(left, 17500);
  EXPECT_NEAR(w.meterPicture().leftBar.width(), 200, 15);
  EXPECT_NEAR(w.meterPicture().rightBar.width(), 100, 10);
}

TEST(RingtoneEditor, DropOpensTheFirstFileWithItsWholePath) {
  auto prompt = installPrompt();
  Editor e(Phone::Android);
  TfrmRing &w = e.window;
  // A path far longer than 255 characters, each folder name a legal length.
  QString deep = clipFolder();
  while (deep.size() < 400)
    deep += QStringLiteral("/a-folder-with-a-long-name-of-fifty-characters-xxxx");
  ASSERT_TRUE(QDir().mkpath(deep));
  const QString longPath = deep + QStringLiteral("/song.wav");
  ASSERT_TRUE(QFile::copy(stereoWav(3), longPath));
  dropOn(w, {longPath, stereoWav(65.8)});
  ASSERT_TRUE(testsupport::waitFor([&] { return w.TotalDuration > 0; }, 10000));
  EXPECT_EQ(w.SourceFile, longPath);
  EXPECT_EQ(w.player().fileName(), longPath);
  EXPECT_EQ(w.TotalDuration, 3000000);
  EXPECT_FALSE(w.FileDropped);
  EXPECT_EQ(prompt->count(), 0);

  // While the window takes no new file (saving turns the open button off) a drop is ignored.
  w.ADD_BUTTON->setEnabled(false);
  dropOn(w, {stereoWav(65.8)});
  testsupport::waitFor([] { return false; }, 200);
  EXPECT_EQ(w.SourceFile, longPath);
  EXPECT_EQ(w.TotalDuration, 3000000);
  EXPECT_FALSE(w.FileDropped);
}
