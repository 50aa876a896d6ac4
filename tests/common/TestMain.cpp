// Shared test entry: Qt offscreen, the build's program folder, no real windows blocking.
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  QApplication app(argc, argv);
  ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
