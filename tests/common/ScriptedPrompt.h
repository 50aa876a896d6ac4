#pragma once
// A prompt responder for tests: records every request and answers from a queue.
#include "platform/Prompt.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

namespace testsupport {

class ScriptedPrompt : public Prompt::Responder {
public:
  explicit ScriptedPrompt(Prompt::Answer fallback = {}) : m_fallback(std::move(fallback)) {}

  // Answers given in order; once the queue is empty every request gets the fallback.
  void queue(const Prompt::Answer &a) {
    QMutexLocker lock(&m_mutex);
    m_queue.push_back(a);
  }
  void queueCode(int code, bool checked = false) {
    Prompt::Answer a;
    a.code = code;
    a.checked = checked;
    queue(a);
  }
  void queueText(const QString &text, int code) {
    Prompt::Answer a;
    a.code = code;
    a.text = text;
    queue(a);
  }
  void setFallback(const Prompt::Answer &a) {
    QMutexLocker lock(&m_mutex);
    m_fallback = a;
  }
  int pending() const {
    QMutexLocker lock(&m_mutex);
    return int(m_queue.size());
  }

  std::vector<Prompt::Request> requests() const {
    QMutexLocker lock(&m_mutex);
    return m_requests;
  }
  int count() const {
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
  }
  // The texts of every request so far, in order.
  QStringList texts() const {
    QMutexLocker lock(&m_mutex);
    QStringList out;
    for (const auto &r : m_requests)
      out << r.text;
    return out;
  }
  // The last request; a default one when nothing was asked.
  Prompt::Request last() const {
    QMutexLocker lock(&m_mutex);
    return m_requests.empty() ? Prompt::Request{} : m_requests.back();
  }
  void clearRequests() {
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
  }

  Prompt::Answer answer(const Prompt::Request &request) override {
    QMutexLocker lock(&m_mutex);
    m_requests.push_back(request);
    if (m_queue.empty()) return m_fallback;
    Prompt::Answer a = m_queue.front();
    m_queue.pop_front();
    return a;
  }

private:
  mutable QMutex m_mutex;
  Prompt::Answer m_fallback;
  std::deque<Prompt::Answer> m_queue;
  std::vector<Prompt::Request> m_requests;
};

// Installs a responder for the scope and puts the previous one back afterwards.
class PromptGuard {
public:
  explicit PromptGuard(std::shared_ptr<Prompt::Responder> responder)
      : m_previous(Prompt::install(std::move(responder))) {}
  ~PromptGuard() { Prompt::install(m_previous); }
  PromptGuard(const PromptGuard &) = delete;
  PromptGuard &operator=(const PromptGuard &) = delete;

private:
  std::shared_ptr<Prompt::Responder> m_previous;
};

// The usual case: a fresh scripted responder installed for the scope.
//   testsupport::ScopedPrompt prompt;  prompt->queueCode(2);  ...  prompt->texts()
class ScopedPrompt {
public:
  explicit ScopedPrompt(Prompt::Answer fallback = {})
      : m_prompt(std::make_shared<ScriptedPrompt>(std::move(fallback))), m_guard(m_prompt) {}
  ScriptedPrompt *operator->() const { return m_prompt.get(); }
  ScriptedPrompt &operator*() const { return *m_prompt; }
  std::shared_ptr<ScriptedPrompt> get() const { return m_prompt; }

private:
  std::shared_ptr<ScriptedPrompt> m_prompt;
  PromptGuard m_guard;
};

} // namespace testsupport
