#pragma once
// `Startup::Forms`: the program's start: one running copy, every window created once in a fixed
// order, the splash, then the main window.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class SingleInstance;
class StopSignals;

namespace Startup {

// The single-copy notice, shown in the system box.
inline constexpr const char *SecondCopyTitle = "Tip";
inline constexpr const char *SecondCopyText =
    "Initializing, please wait a few seconds without double-click again....";

// Takes the program's lock; when another copy holds it, shows the notice and returns false.
bool claimSingleInstance(SingleInstance &instance);

// The 22 windows, owned from their creation to the end of the program.
class Forms {
public:
  Forms();
  ~Forms(); // destroys them in reverse order and clears their form variables
  Forms(const Forms &) = delete;
  Forms &operator=(const Forms &) = delete;

  // Creates the windows start-up needs, in order, and registers the makers of those it does not
  // show (made on first use, then kept like the others). False when the main window's creation
  // ended the program; the windows after it are created all the same.
  bool create();
  bool terminated() const { return m_terminated; }
  // The form variables in the order their windows were created.
  const QStringList &creationOrder() const { return m_order; }
  // The form variables whose windows are made on first use.
  const QStringList &onDemandForms() const { return m_onDemand; }

  // Centres the splash on the screen, shows it modally, then destroys it and clears LOGO_FLASH.
  // `whileShown` runs once the splash is showing (tests step its timers from there).
  void showSplash(const std::function<void()> &whileShown = {});

private:
  template <typename T, typename Make> void add(T *&variable, const char *name, Make make);
  template <typename T, typename Make> void addOnDemand(T *&variable, const char *name, Make make);
  struct Entry {
    std::unique_ptr<QWidget> window;
    std::function<void()> clear;
  };
  std::vector<Entry> m_entries;
  QStringList m_order;
  QStringList m_onDemand;
  std::vector<std::function<void()>> m_makerResets;
  bool m_terminated = false;
};

// At SIGTERM or SIGINT every event loop ends and `*stopping` is set: the program then ends as when
// its window closes, the conversions stopped as a cancel stops them.
void endOnStopSignals(StopSignals &watcher, bool *stopping);

// Everything after the application object exists: returns the process's exit code.
int run();

} // namespace Startup
