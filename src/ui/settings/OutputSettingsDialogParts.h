#pragma once
// Pieces of `TForm_Set` (the output settings dialog) shared by its source files: the form's size and
// the rows the custom edits move to, the list texts made from task values and the fill-by-code scope.
#include "core/ProfileOffers.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace settings_dialog {

constexpr int formWidth = 750, formHeight = 455;
// Rows of the first two lines of lists; the custom edits and the VBR list take their list's place.
constexpr int row1 = 68, row2 = 111;

inline QString sizeText(int width, int height) {
  return QString::number(width) + u'*' + QString::number(height);
}

// Integer division truncating toward zero, as the bitrate texts are made.
inline QString kbpsText(int64_t bitrate) { return QString::number(bitrate / 1000) + QStringLiteral(" kbps"); }

// Sets SettingsUpdating for a scope and puts the previous value back.
class UpdatingScope {
public:
  explicit UpdatingScope(bool &flag) : m_flag(flag), m_was(flag) { flag = true; }
  ~UpdatingScope() { m_flag = m_was; }
  UpdatingScope(const UpdatingScope &) = delete;
  UpdatingScope &operator=(const UpdatingScope &) = delete;

private:
  bool &m_flag;
  bool m_was;
};

} // namespace settings_dialog
