#pragma once
// `TSubFont`, `TMySub`, `TMySubStyle`: the subtitle cues of a task, their fonts and the ASS styles read with
// them.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The font of a subtitle cue or style: face, size in points, colour, bold/italic/underline.
// A fresh one has no face of its own (the default face is used), 8 points, black.
struct TSubFont {
  QString Name;
  int Size = 8;
  QColor Color = QColor(0, 0, 0);
  bool Bold = false, Italic = false, Underline = false;

  QFont toQFont() const {
    QFont f;
    if (!Name.isEmpty()) f.setFamily(Name);
    if (Size > 0) f.setPointSize(Size);
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setUnderline(Underline);
    return f;
  }
};

// One subtitle cue of a task.
struct TMySub {
  QString Style;     // ASS style name without a leading "*"; empty for SRT
  int64_t Start = 0; // microseconds
  int64_t Ends = 0;  // microseconds
  TSubFont Font;     // owned by the cue
  int Alignment = 0; // numeric-keypad layout 1..9
  int scale = 0;     // the script's PlayResY, 0 when absent
  QString Text;      // lines separated by CR LF, tags removed
};

// One ASS style, used while a subtitle file is read.
struct TMySubStyle {
  QString name;
  TSubFont Style;    // the style's font
  int Alignment = 0; // numeric-keypad layout 1..9
};

// The cues of one subtitle file, sorted by start; never changed once made.
using TMySubList = std::vector<TMySub>;
using SubCues = std::shared_ptr<const TMySubList>;

// A task's cue list. Reading a new file swaps in a whole new list while the player's and the encoder's
// threads may still be drawing from the old one: each reader takes its own reference with load(), so
// the list it holds lives until it lets go.
class SharedSubCues {
public:
  SharedSubCues() = default;
  SharedSubCues(const SharedSubCues &other) : m_cues(other.load()) {}
  SharedSubCues &operator=(const SharedSubCues &other) {
    if (this != &other) store(other.load());
    return *this;
  }
  SubCues load() const {
    std::lock_guard lock(m_mutex);
    return m_cues;
  }
  void store(SubCues cues) {
    {
      std::lock_guard lock(m_mutex);
      m_cues.swap(cues);
    }
    // the old list, when this was its last reference, is freed here, outside the lock
  }
  // No list at all (nothing read yet, or released).
  bool missing() const { return !load(); }

private:
  mutable std::mutex m_mutex;
  SubCues m_cues;
};
