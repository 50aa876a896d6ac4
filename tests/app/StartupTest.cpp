// The main window's creation: catalogue failures end the start with code 003.
#include "app/Haldorin.h"
#include "platform/ProgramFolder.h"
#include "ScriptedPrompt.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Points the program folder elsewhere for a scope. The destructor sets the build's folder, not the
// previous value, so overrides do not nest.
struct FolderOverride {
  explicit FolderOverride(const QString &dir) { ProgramFolder::setOverride(dir); }
  ~FolderOverride() { ProgramFolder::setOverride(QStringLiteral(VANTIRO_BIN_DIR)); }
};
} // namespace

TEST(Startup, ShippedCatalogueIsReadAndCurrentProfileKept) {
  auto prompt = std::make_shared<testsupport::ScriptedPrompt>();
  testsupport::PromptGuard guard(prompt);
  // Set before the window is made, to show that FormCreate leaves the choice alone; the size check
  // below ensures that index 5 exists.
  CurrentFormat = 5;
  THaldorin w;
  ASSERT_TRUE(w.FormCreate());
  EXPECT_EQ(prompt->count(), 0);
  EXPECT_GT(Formats.size(), 5u);
  EXPECT_EQ(LastBuiltinFormat, int(Formats.size()) - 1);
  EXPECT_EQ(CurrentFormat, 5);
}

TEST(Startup, BadCatalogueShowsCode003AndStops) {
  struct Case {
    const char *name;
    // Null and empty differ here: QByteArray() writes no file, while QByteArray("") writes one of
    // zero bytes.
    QByteArray content; // null: no file at all
  };
  const Case cases[] = {
      {"missing", QByteArray()},
      {"empty", QByteArray("")},
      {"truncated", QByteArray("<Product>\n<Profile ID=\"1\" Format=\".mp4\" FourCC=\"MP4\" Icon=\"mp4\" "
                               "categoryid=\"2\">\n<Name>x</Name>\n")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    if (!c.content.isNull()) ASSERT_TRUE(testsupport::writeFile(dir.filePath("format.dat"), c.content));
    // Declared after the temporary folder and before the window, so the window goes first, then
    // the override, and the folder is deleted last.
    FolderOverride folder(dir.path());
    auto prompt = std::make_shared<testsupport::ScriptedPrompt>();
    testsupport::PromptGuard guard(prompt);
    THaldorin w;
    EXPECT_FALSE(w.FormCreate());
    // Exactly one message is expected, so a failure reported twice also fails the test.
    ASSERT_EQ(prompt->count(), 1);
    EXPECT_EQ(prompt->last().kind, Prompt::Kind::Tips);
    EXPECT_EQ(prompt->last().tag, 0);
    EXPECT_EQ(prompt->last().text, QString::fromUtf16(InitFailedText) + "003");
  }
}
