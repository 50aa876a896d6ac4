// Shared test entry: Qt offscreen, the build's program folder, no real windows blocking.
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("SDL_AUDIODRIVER", "dummy");
  // Tests never reach the internet: the update site is a closed local port unless a test sets its
  // own local server, and local addresses never go through a proxy.
  if (!qEnvironmentVariableIsSet("VANTIRO_UPDATE_HOST")) qputenv("VANTIRO_UPDATE_HOST", "http://127.0.0.1:1");
  qputenv("NO_PROXY", "127.0.0.1,localhost");
  qputenv("no_proxy", "127.0.0.1,localhost");
  QApplication app(argc, argv);
  ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
