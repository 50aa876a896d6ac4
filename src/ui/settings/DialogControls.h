#pragma once
// `dialog_controls`: control makers shared by the settings dialogs (`TForm_Set`, `TForm_option`):
// the dialogs' font, a control named and placed in one call, a plain-text caption.
#include "platform/Fonts.h"

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QString>

namespace dialog_controls {

inline QFont uiFont() { return Fonts::font(QStringLiteral("MS UI Gothic"), 12); }

// `w` with its objectName and geometry set.
template <typename W> W *named(W *w, const char *name, QRect place) {
  w->setObjectName(QLatin1String(name));
  w->setGeometry(place);
  return w;
}

inline QLabel *label(QWidget *parent, const char *name, const QString &text, QRect place) {
  auto *l = named(new QLabel(text, parent), name, place);
  l->setTextFormat(Qt::PlainText);
  l->setFont(uiFont());
  return l;
}

} // namespace dialog_controls
