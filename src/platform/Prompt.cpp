/*
 * Routes each question to the installed responder and hands back its answer. The helpers fill a
 * Request and pass it to ask(), which takes a counted reference under the mutex and calls the
 * responder with the mutex released, so a long dialog blocks neither install() nor current(). With
 * no responder the text goes to the log and the question counts as refused.
 */
#include "platform/Prompt.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

namespace {
QMutex &responderMutex() {
  static QMutex m;
  return m;
}
std::shared_ptr<Prompt::Responder> &installed() {
  static std::shared_ptr<Prompt::Responder> r;
  return r;
}

const char *kindName(Prompt::Kind kind) {
  switch (kind) {
  case Prompt::Kind::Tips:
    return "Tips";
  case Prompt::Kind::Rename:
    return "Rename";
  case Prompt::Kind::SaveName:
    return "SaveName";
  case Prompt::Kind::System:
    return "System";
  case Prompt::Kind::Folder:
    return "Folder";
  }
  return "?";
}

// What a question gets when nobody can answer it: the refusal of its kind.
Prompt::Answer refusal(Prompt::Kind kind) {
  Prompt::Answer a;
  // The codes run opposite ways: 2 is Cancel for SaveName, but OK or Yes for Tips, Rename and
  // System, where 1 refuses.
  a.code = kind == Prompt::Kind::SaveName ? 2 : 1;
  a.checked = false;
  return a;
}
} // namespace

namespace Prompt {

std::shared_ptr<Responder> install(std::shared_ptr<Responder> responder) {
  QMutexLocker lock(&responderMutex());
  // Moving out leaves the slot null, but the next line fills it before the lock is released.
  std::shared_ptr<Responder> previous = std::move(installed());
  installed() = std::move(responder);
  return previous;
}

std::shared_ptr<Responder> current() {
  QMutexLocker lock(&responderMutex());
  return installed();
}

Answer ask(const Request &request) {
  // Hold a reference so a responder replaced meanwhile stays alive for this answer.
  const std::shared_ptr<Responder> responder = current();
  if (!responder) {
    qWarning("Prompt (%s, no responder): %s %s", kindName(request.kind), qUtf8Printable(request.title),
             qUtf8Printable(request.text));
    return refusal(request.kind);
  }
  return responder->answer(request);
}

int tips(int tag, const QString &text) {
  Request r;
  r.kind = Kind::Tips;
  r.tag = tag;
  r.text = text;
  return ask(r).code;
}

namespace {
Answer askSystem(int tag, const QString &title, const QString &text) {
  Request r;
  r.kind = Kind::System;
  r.tag = tag;
  r.title = title;
  r.text = text;
  return ask(r);
}
} // namespace

void system(const QString &title, const QString &text) { askSystem(0, title, text); }
void systemWarning(const QString &title, const QString &text) { askSystem(1, title, text); }
// Without a responder the code is 1, so the answer is No.
bool systemYesNo(const QString &title, const QString &text) { return askSystem(2, title, text).code == 2; }

QString selectFolder(const QString &title, const QString &initial) {
  Request r;
  r.kind = Kind::Folder;
  r.title = title;
  r.text = initial;
  // A refusal leaves the text unset, so an absent responder reads as a cancelled picker.
  return ask(r).text;
}

} // namespace Prompt
