#include <QElapsedTimer>
// The splash: fade-in, hold, fade-out and the clicks that skip ahead, stepped tick by tick.
#include "TestSupport.h"
#include "ui/notices/SplashWindow.h"
#include "platform/ProgramFolder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// A splash that is showing, with every drawn alpha recorded.
struct ShownSplash {
  TLOGO_FLASH splash;
  std::vector<int> drawn;
  ShownSplash() {
    QObject::connect(&splash, &TLOGO_FLASH::drawn, [this](int a) { drawn.push_back(a); });
    splash.show();
  }
  // One tick of the fade timer, as its timeout would run it.
  void tick() {
    ASSERT_TRUE(splash.Timer1->isActive());
    splash.Timer1Timer();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i)
      tick();
  }
  bool fadingIn() const { return splash.Timer1->isActive() && !splash.FadingOut; }
  bool holding() const { return splash.Timer2->isActive() && !splash.Timer1->isActive(); }
  bool fadingOut() const { return splash.Timer1->isActive() && splash.FadingOut; }
};

std::vector<int> range(int from, int to, int step) {
  std::vector<int> v;
  for (int a = from; step > 0 ? a <= to : a >= to; a += step)
    v.push_back(a);
  return v;
}
} // namespace

TEST(SplashWindow, CreationState) {
  TLOGO_FLASH splash;
  EXPECT_EQ(splash.objectName(), "LOGO_FLASH");
  EXPECT_EQ(splash.size(), QSize(420, 160));
  EXPECT_EQ(splash.Timer1->interval(), 30);
  EXPECT_EQ(splash.Timer2->interval(), 2000);
  EXPECT_FALSE(splash.Timer1->isActive());
  EXPECT_FALSE(splash.Timer2->isActive());
  EXPECT_EQ(splash.PngPath, ProgramFolder::path() + "VXN.dll");
  EXPECT_TRUE(splash.testAttribute(Qt::WA_TranslucentBackground));
}

TEST(SplashWindow, WithoutClicksFadesInHoldsAndFadesOut) {
  ShownSplash s;
  EXPECT_TRUE(s.fadingIn());
  EXPECT_EQ(s.splash.Alpha, 0);
  // Fade-in: 0, 15, ... 255 in 18 ticks; the first frame is fully transparent.
  s.ticks(18);
  EXPECT_EQ(s.drawn, range(0, 255, 15));
  EXPECT_EQ(s.splash.drawnAlpha(), 255);
  // The 19th tick only switches to the hold.
  s.tick();
  EXPECT_EQ(s.drawn.size(), 18u);
  EXPECT_TRUE(s.holding());
  EXPECT_EQ(s.splash.Alpha, 255);
  // After the hold: 255, 245, ... 5 in 26 ticks, then the window closes.
  s.splash.Timer2Timer();
  EXPECT_TRUE(s.fadingOut());
  s.drawn.clear();
  s.ticks(25);
  EXPECT_TRUE(s.splash.isVisible());
  s.tick();
  EXPECT_EQ(s.drawn, range(255, 5, -10));
  EXPECT_FALSE(s.splash.isVisible());
  EXPECT_FALSE(s.splash.Timer1->isActive());
  EXPECT_FALSE(s.splash.Timer2->isActive());
}

TEST(SplashWindow, ClickDuringFadeInShowsTheWholePictureThenFadesOut) {
  ShownSplash s;
  s.ticks(3);
  s.splash.FormMouseDown();
  EXPECT_EQ(s.drawn.back(), 255); // drawn at once on the press
  EXPECT_TRUE(s.holding());
  const size_t count = s.drawn.size();
  s.splash.FormMouseUp();
  EXPECT_EQ(s.drawn.size(), count); // the release draws nothing
  EXPECT_TRUE(s.fadingOut());
  s.tick();
  EXPECT_EQ(s.drawn.back(), 255);
  s.tick();
  EXPECT_EQ(s.drawn.back(), 245);
}

TEST(SplashWindow, ClickDuringTheHoldStartsTheFadeOutAndDuringTheFadeOutDoesNothing) {
  ShownSplash s;
  s.ticks(19);
  ASSERT_TRUE(s.holding());
  s.splash.FormMouseDown();
  EXPECT_TRUE(s.fadingOut());
  s.ticks(4);
  const int alpha = s.splash.Alpha;
  const size_t count = s.drawn.size();
  s.splash.FormMouseDown();
  s.splash.FormMouseUp();
  EXPECT_TRUE(s.fadingOut());
  EXPECT_EQ(s.splash.Alpha, alpha);
  EXPECT_EQ(s.drawn.size(), count);
  // A release alone during the hold starts the fade-out as well.
  ShownSplash t;
  t.ticks(19);
  t.splash.FormMouseUp();
  EXPECT_TRUE(t.fadingOut());
}

TEST(SplashWindow, ShowPNGFormClampsAlphaAndCentresThePicture) {
  TLOGO_FLASH splash;
  std::vector<int> drawn;
  QObject::connect(&splash, &TLOGO_FLASH::drawn, [&](int a) { drawn.push_back(a); });
  for (int level : {-1, 0, 128, 255, 256, 1000})
    splash.ShowPNGForm(splash.PngPath, level);
  EXPECT_EQ(drawn, std::vector<int>({255, 0, 128, 255, 255, 255}));

  // The shipped picture: a PNG with an alpha channel whatever its name says.
  const QImage &picture = splash.picture();
  ASSERT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.hasAlphaChannel());
  EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 255);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(splash.size(), picture.size());
  EXPECT_EQ(splash.x(), screen.width() / 2 - picture.width() / 2);
  EXPECT_EQ(splash.y(), screen.height() / 2 - picture.height() / 2);
}

TEST(SplashWindow, MissingPictureKeepsTheTiming) {
  QTemporaryDir dir;
  ShownSplash s;
  s.splash.PngPath = dir.filePath("VXN.dll");
  s.ticks(19);
  EXPECT_TRUE(s.holding());
  EXPECT_TRUE(s.splash.picture().isNull());
  EXPECT_EQ(s.splash.size(), QSize(420, 160));
  s.splash.Timer2Timer();
  s.ticks(26);
  EXPECT_FALSE(s.splash.isVisible());
}

TEST(SplashWindow, RealTimersCloseTheSplash) {
  ShownSplash s;
  // Shorter intervals, same steps: 19 + 26 fade ticks and one hold.
  s.splash.Timer1->setInterval(1);
  s.splash.Timer2->setInterval(5);
  s.splash.Timer1->start();
  QElapsedTimer clock;
  clock.start();
  while (s.splash.isVisible() && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_FALSE(s.splash.isVisible());
  EXPECT_EQ(s.drawn.size(), 18u + 26u);
}
