/*
 * Tests the wait box: its fixed layout, the GIF animation tied to its visibility, a missing or
 * damaged GIF, and its placement over the main window. Frames are advanced by calling Timer1Timer
 * directly, so no test waits for the 100 ms timer. The program folder, the message handler and the
 * main window are process-wide, so what a test changes there is put back before it ends.
 */
#include "controls/BusyBox.h"
#include "TestSupport.h"
#include "platform/ProgramFolder.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Collects warnings for the scope.
struct WarningCatcher {
  // The message handler is a plain function pointer and its lambda can capture nothing, so the
  // list is static. It is shared by all catchers, and each new one empties it.
  static QStringList &caught() {
    static QStringList c;
    return c;
  }
  QtMessageHandler previous;
  WarningCatcher() {
    caught().clear();
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
      if (type == QtWarningMsg) caught() << msg;
    });
  }
  ~WarningCatcher() { qInstallMessageHandler(previous); }
};

// Points the program folder elsewhere for the scope.
struct FolderOverride {
  explicit FolderOverride(const QString &folder) { ProgramFolder::setOverride(folder); }
  // Goes back to the build's folder, not to an earlier override, so these guards do not nest.
  ~FolderOverride() { ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR)); }
};

QImage shown(const TForm_wait &w) { return w.image_gif->pixmap().toImage(); }
} // namespace

TEST(BusyBox, BoxLooksAsLaidOut) {
  TForm_wait w;
  EXPECT_EQ(w.size(), QSize(358, 85));
  EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(w.roundedOutline());
  // 230/255 is about 0.902; the tolerance leaves room for rounding to steps of 1/255.
  EXPECT_NEAR(w.windowOpacity(), 230.0 / 255.0, 0.01);
  EXPECT_EQ(w.image_gif->geometry(), QRect(11, 54, 331, 10));
  EXPECT_EQ(w.image_gif->objectName(), QStringLiteral("image_gif"));
  EXPECT_EQ(w.Label1->pos(), QPoint(63, 32));
  EXPECT_EQ(w.Label1->text(), QStringLiteral("やく30秒かかります."));
  EXPECT_EQ(w.Timer1->interval(), 100);
  EXPECT_FALSE(w.Timer1->isActive());
}

TEST(BusyBox, AnimatesLoadGifWhileShown) {
  TForm_wait w;
  ASSERT_GT(w.frameCount(), 1) << "Load.gif from the program folder";
  EXPECT_EQ(w.currentFrame(), 0);
  const QImage first = shown(w);
  EXPECT_EQ(first.size(), QSize(331, 10));
  w.show();
  EXPECT_TRUE(w.Timer1->isActive());
  w.Timer1Timer();
  EXPECT_EQ(w.currentFrame(), 1);
  EXPECT_NE(shown(w), first);
  // Frame 1 is already showing, so frameCount() - 1 more ticks lead back to 0: with four frames,
  // 2, 3, 0.
  for (int i = 1; i < w.frameCount(); ++i)
    w.Timer1Timer();
  EXPECT_EQ(w.currentFrame(), 0); // wraps round
  EXPECT_EQ(shown(w), first);
  w.close();
  EXPECT_FALSE(w.Timer1->isActive());
  w.show();
  EXPECT_TRUE(w.Timer1->isActive());
  w.hide();
  EXPECT_FALSE(w.Timer1->isActive());
}

TEST(BusyBox, MissingOrBrokenGifMeansNoAnimationAndAWarning) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The null array stands for no file at all. It must come first, because both passes use the same
  // folder and the second leaves a file there.
  for (const QByteArray &content : {QByteArray(), QByteArray("GIF89a broken")}) {
    if (!content.isNull()) {
      ASSERT_TRUE(testsupport::writeFile(dir.filePath("Load.gif"), content));
    }
    // The folder and the catcher must be in place before the box is built, as the frame count and
    // the warning are checked straight after.
    FolderOverride folder(dir.path());
    WarningCatcher warnings;
    TForm_wait w;
    EXPECT_EQ(w.frameCount(), 0);
    EXPECT_FALSE(WarningCatcher::caught().filter(QStringLiteral("Load.gif")).isEmpty());
    w.show();
    EXPECT_FALSE(w.Timer1->isActive());
    w.Timer1Timer(); // harmless
    EXPECT_EQ(w.currentFrame(), 0);
    w.hide();
  }
}

TEST(BusyBox, CentresOnlyOverAShownMainWindow) {
  QWidget main;
  main.setGeometry(200, 100, 700, 500);
  FramelessWindow::setMainWindow(&main);
  TForm_wait w;
  w.move(5, 7);
  w.show(); // main window hidden: stays put
  EXPECT_EQ(w.pos(), QPoint(5, 7));
  w.hide();
  main.show();
  w.show();
  const QRect outer = main.frameGeometry();
  // 179 and 42 are half of the box's 358 by 85, rounded down. With a frame equal to the geometry
  // set above, the box lands at 200 + 350 - 179 = 371 and 100 + 250 - 42 = 308.
  EXPECT_EQ(w.pos(), QPoint(outer.left() + outer.width() / 2 - 179, outer.top() + outer.height() / 2 - 42));
  w.hide();
  // `main` is a local widget, so it is unregistered before it goes out of scope.
  FramelessWindow::setMainWindow(nullptr);
}
