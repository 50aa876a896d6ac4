#pragma once
// `DialogResponder`: the program's prompt responder, answering through the message box, rename
// prompt, name prompt, the system message box and the folder picker.
#include "platform/Prompt.h"

#include <functional>

class QMessageBox;

class DialogResponder : public Prompt::Responder {
public:
  // Tips and Rename use Form_Tips, SaveName Form_saveof; without the form the answer is a refusal.
  Prompt::Answer answer(const Prompt::Request &request) override;

  // Called with the system box just before it runs (tests close it from a timer).
  using SystemBoxHook = std::function<void(QMessageBox &)>;
  static void setSystemBoxHook(SystemBoxHook hook);
};

namespace PromptDialogs {
// Installs a DialogResponder as the program's responder.
void install();
} // namespace PromptDialogs
