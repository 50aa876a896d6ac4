/*
 * Checks how questions to the user are answered with no responder installed and with a scripted
 * one. Calls such as tips() and selectFolder() become a Request for the current responder, and its
 * Answer supplies the returned code or text. The responder and Qt's message handler are shared by
 * the whole process, so scope guards install them and put the previous ones back.
 */
#include "platform/Prompt.h"
#include "ScriptedPrompt.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
// Qt takes a plain function pointer as message handler, which can carry no state, so the collected
// warnings sit in a static that the handler and the tests share.
QStringList &captured() {
  static QStringList l;
  return l;
}
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg) {
  if (type == QtWarningMsg) captured() << msg;
}

// Removes any responder for the scope and collects warnings.
struct NoResponder {
  // Both installers return what they replace, and the members keep it for the destructor. The list
  // is cleared because warnings from an earlier guard would still be in the static.
  NoResponder() : previous(Prompt::install(nullptr)), handler(qInstallMessageHandler(captureWarnings)) {
    captured().clear();
  }
  ~NoResponder() {
    qInstallMessageHandler(handler);
    Prompt::install(previous);
  }
  std::shared_ptr<Prompt::Responder> previous;
  QtMessageHandler handler;
};
} // namespace

TEST(Prompt, WithoutResponderEveryKindGetsItsRefusalAndAWarning) {
  struct Case {
    Prompt::Kind kind;
    int code;
  };
  // The refusal code depends on the kind: SaveName refuses with 2, the others here with 1.
  const Case cases[] = {{Prompt::Kind::Tips, 1},
                        {Prompt::Kind::Rename, 1},
                        {Prompt::Kind::System, 1},
                        {Prompt::Kind::SaveName, 2},
                        {Prompt::Kind::Folder, 1}};
  NoResponder none;
  for (const Case &c : cases) {
    // Cleared on each round, so the size check below counts the warnings of one ask().
    captured().clear();
    Prompt::Request r;
    r.kind = c.kind;
    r.tag = 1;
    r.text = QStringLiteral("変換を停止しますか? %1").arg(int(c.kind));
    const Prompt::Answer a = Prompt::ask(r);
    EXPECT_EQ(a.code, c.code) << int(c.kind);
    EXPECT_TRUE(a.text.isEmpty());
    EXPECT_FALSE(a.checked);
    ASSERT_EQ(captured().size(), 1);
    EXPECT_TRUE(captured().first().contains(r.text)) << qPrintable(captured().first());
  }
  EXPECT_EQ(Prompt::tips(1, QStringLiteral("x")), 1);
  EXPECT_EQ(Prompt::selectFolder(QStringLiteral("t"), QStringLiteral("/tmp")), QString());
}

TEST(Prompt, ScriptedResponderRecordsRequestsAndAnswersInOrder) {
  Prompt::Answer fallback;
  fallback.code = 7;
  testsupport::ScopedPrompt prompt(fallback);
  // Two answers are queued for four calls: tips() takes code 2, selectFolder() takes the path, and
  // the last two calls find the queue empty.
  prompt->queueCode(2, true);
  prompt->queueText(QStringLiteral("/home/u/Videos"), 1);

  EXPECT_EQ(Prompt::tips(2, QStringLiteral("A\rB")), 2);
  EXPECT_EQ(Prompt::selectFolder(QStringLiteral("出力フォルダ"), QStringLiteral("/init")),
            QStringLiteral("/home/u/Videos"));
  Prompt::system(QStringLiteral("Title"), QStringLiteral("Body"));
  EXPECT_EQ(Prompt::tips(0, QStringLiteral("last")), 7); // queue empty: fallback

  const auto reqs = prompt->requests();
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].kind, Prompt::Kind::Tips);
  EXPECT_EQ(reqs[0].tag, 2);
  EXPECT_EQ(reqs[0].text, QStringLiteral("A\rB"));
  EXPECT_EQ(reqs[1].kind, Prompt::Kind::Folder);
  EXPECT_EQ(reqs[1].title, QStringLiteral("出力フォルダ"));
  EXPECT_EQ(reqs[1].text, QStringLiteral("/init"));
  EXPECT_EQ(reqs[2].kind, Prompt::Kind::System);
  EXPECT_EQ(reqs[2].title, QStringLiteral("Title"));
  EXPECT_EQ(reqs[2].text, QStringLiteral("Body"));
  EXPECT_EQ(prompt->texts(), QStringList({QStringLiteral("A\rB"), QStringLiteral("/init"),
                                          QStringLiteral("Body"), QStringLiteral("last")}));
  EXPECT_EQ(prompt->last().text, QStringLiteral("last"));
}

TEST(Prompt, QueuedCheckedStateReachesTheCaller) {
  testsupport::ScopedPrompt prompt;
  prompt->queueCode(2, true);
  Prompt::Request r;
  r.tag = 2;
  const Prompt::Answer a = Prompt::ask(r);
  EXPECT_EQ(a.code, 2);
  EXPECT_TRUE(a.checked);
  EXPECT_EQ(prompt->pending(), 0);
}

TEST(Prompt, GuardsNestAndRestoreThePreviousResponder) {
  // Removes the responder first, so the null checks hold whatever was installed before.
  NoResponder none;
  EXPECT_EQ(Prompt::current(), nullptr);
  {
    testsupport::ScopedPrompt outer;
    const auto outerPtr = Prompt::current();
    EXPECT_EQ(outerPtr, outer.get());
    {
      testsupport::ScopedPrompt inner;
      EXPECT_EQ(Prompt::current(), inner.get());
      Prompt::tips(0, QStringLiteral("inner"));
      EXPECT_EQ(inner->count(), 1);
    }
    EXPECT_EQ(Prompt::current(), outerPtr);
    // The question asked in the inner scope went to the inner responder and was not passed
    // outwards.
    EXPECT_EQ(outer->count(), 0);
  }
  EXPECT_EQ(Prompt::current(), nullptr);
}
