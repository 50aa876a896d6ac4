#include "platform/Fonts.h"

#include <QFontDatabase>

namespace {
// Faces that carry Japanese text in the windows; the rest are Latin faces.
const char *const kJapaneseFaces[] = {"MS UI Gothic",    "MS Gothic", "MS PGothic", "ＭＳ ゴシック",
                                      "ＭＳ Ｐゴシック", "Meiryo",    "Meiryo UI",  "Yu Gothic"};
const char *const kLatinFaces[] = {
    "MS Sans Serif", "Microsoft Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2", "Arial", "Tahoma", "Verdana",
    "Segoe UI"};

const char *const kJapanesePreferred[] = {"Noto Sans CJK JP", "Noto Sans JP", "IPAGothic",
                                          "IPAPGothic",       "VL Gothic",    "TakaoPGothic"};
const char *const kLatinPreferred[] = {"Noto Sans", "DejaVu Sans", "Liberation Sans", "FreeSans"};

QStringList installed(const char *const *names, size_t count) {
  const QStringList families = QFontDatabase::families();
  QStringList out;
  for (size_t i = 0; i < count; ++i) {
    const QString n = QString::fromUtf8(names[i]);
    if (families.contains(n, Qt::CaseInsensitive)) out << n;
  }
  return out;
}

QStringList japaneseFamilies() {
  QStringList out = installed(kJapanesePreferred, std::size(kJapanesePreferred));
  if (out.isEmpty()) {
    // Any family that says it writes Japanese, when none of the known ones is here.
    const QStringList any = QFontDatabase::families(QFontDatabase::Japanese);
    if (!any.isEmpty()) out << any.first();
  }
  return out;
}

template <size_t N> bool listed(const char *const (&faces)[N], const QString &face) {
  for (const char *f : faces)
    if (QString::fromUtf8(f).compare(face, Qt::CaseInsensitive) == 0) return true;
  return false;
}
} // namespace

namespace Fonts {

QStringList substitutesFor(const QString &windowsFace) {
  const QStringList latin = installed(kLatinPreferred, std::size(kLatinPreferred));
  const QStringList japanese = japaneseFamilies();
  // Japanese faces take a CJK font first; Latin faces keep one behind them so Japanese text
  // in a Latin face still finds its glyphs.
  if (listed(kJapaneseFaces, windowsFace)) return japanese + latin;
  if (listed(kLatinFaces, windowsFace)) return latin + japanese;
  return {};
}

void install() {
  for (const char *f : kJapaneseFaces) {
    const QString face = QString::fromUtf8(f);
    QFont::removeSubstitutions(face);
    QFont::insertSubstitutions(face, substitutesFor(face));
  }
  for (const char *f : kLatinFaces) {
    const QString face = QString::fromUtf8(f);
    QFont::removeSubstitutions(face);
    QFont::insertSubstitutions(face, substitutesFor(face));
  }
}

QFont font(const QString &face, int pixelHeight, bool bold) {
  QFont f(face);
  if (pixelHeight > 0) f.setPixelSize(pixelHeight);
  f.setBold(bold);
  return f;
}

} // namespace Fonts
