#pragma once
// `palette`: the product's one palette, shared by the picture generator and the windows.
#include <QColor>
#include <QPalette>

namespace palette {
inline const QColor ink(0x1d, 0x24, 0x33);      // darkest background
inline const QColor panel(0x26, 0x2f, 0x42);    // window bodies
inline const QColor panelHi(0x33, 0x3f, 0x58);  // raised surfaces
inline const QColor line(0x44, 0x52, 0x70);     // hairlines and borders
inline const QColor text(0xe8, 0xed, 0xf5);     // main text
inline const QColor textDim(0x9a, 0xa6, 0xbd);  // secondary text
inline const QColor accent(0x2e, 0x9c, 0xf0);   // the product's blue
inline const QColor accentHi(0x5c, 0xb6, 0xff); // hover
inline const QColor accentLo(0x1c, 0x6f, 0xb3); // pressed
inline const QColor disabled(0x5a, 0x62, 0x72); // disabled surfaces
inline const QColor danger(0xe0, 0x4f, 0x5f);   // close and stop
inline const QColor ok(0x3c, 0xc4, 0x7c);       // done marks

// `pal` with the roles a dialog's standard widgets (labels, edits, lists, sliders) draw with.
inline QPalette dialogPalette(QPalette pal) {
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::ButtonText, text);
  pal.setColor(QPalette::Base, ink);
  pal.setColor(QPalette::Window, panel);
  pal.setColor(QPalette::Button, panelHi);
  pal.setColor(QPalette::Highlight, accent);
  pal.setColor(QPalette::HighlightedText, text);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  pal.setColor(QPalette::Disabled, QPalette::Text, disabled);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  pal.setColor(QPalette::Disabled, QPalette::Base, panel);
  return pal;
}
} // namespace palette
