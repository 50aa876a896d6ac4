#pragma once
// `Belvik::run`: the ringtone program's start: its companion socket, the editor window, whose
// creation shows the phone choice, then the main loop until the program ends.

namespace Belvik {

// Everything after the application object exists: returns the process's exit code.
int run();

} // namespace Belvik
