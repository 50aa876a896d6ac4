#pragma once
// `Prompt`: every modal question, notice and dialog result goes through here. The program
// installs the real responder (its own message box and dialogs); tests install a scripted one.
#include <QString>
#include <memory>

namespace Prompt {

enum class Kind {
  Tips,     // the program's message box; tag 0 OK, 1 OK/Cancel, 2 OK/Cancel + delete-source box
  Rename,   // the message box as a one-line rename prompt
  SaveName, // the profile-name prompt
  System,   // the system's message box (title + text); tag 0 OK, 1 OK with a warning icon, 2 Yes/No
  Folder,   // the folder picker
};

struct Request {
  Kind kind = Kind::Tips;
  int tag = 0;   // Tips / Rename / System: the box's layout
  QString title; // System / Folder
  QString text;  // the message, or the proposed name / initial folder
};

struct Answer {
  int code = 1;         // Tips/Rename: 2 = OK, 1 = refused; SaveName: 1 = OK, 2 = Cancel; System: 1,
                        // or 2 = Yes for tag 2
  bool checked = false; // Tips tag 2: the delete-source box
  QString text;         // Rename / SaveName: the name; Folder: the chosen path ("" = cancelled)
};

class Responder {
public:
  virtual ~Responder() = default;
  virtual Answer answer(const Request &request) = 0;
};

// Installs the responder used from now on; returns the previous one.
std::shared_ptr<Responder> install(std::shared_ptr<Responder> responder);
std::shared_ptr<Responder> current();

Answer ask(const Request &request);
// Conveniences for the common cases.
int tips(int tag, const QString &text); // 2 = OK, 1 = refused
void system(const QString &title, const QString &text);
void systemWarning(const QString &title, const QString &text);
bool systemYesNo(const QString &title, const QString &text); // true for Yes
QString selectFolder(const QString &title, const QString &initial);

} // namespace Prompt
