#include "core/MediaFileFilters.h"

namespace MediaFileFilters {

const QString &videoPatterns() {
  static const QString video =
      QStringLiteral("*.webm;*.divx;*.avi;*.mp4;*.mpg;*.mpeg;*.vob;*.3gp;*.3g2;*.wmv;*.asf;*.rm;*.rmvb;*.dat;"
                     "*.mov;*.flv;*.f4v;"
                     "*.dvr-ms;*.h.264;*.mts;*.m2ts;*.m2t;*.tp;*.trp;*.ts;*.mkv;*.tivo;*.mka;*.m4v;");
  return video;
}

const QString &audioPatterns() {
  static const QString audio = QStringLiteral("*.mp3;*.wav;*.mod;*.tod;*.m4a;*.m4b;*.m4p;*.m4r;*.wma;*.aac;*."
                                              "ac3;*.ogg;*.aif;*.aiff;*.mpa;*.flac;*.au;"
                                              "*.cue;*.dv;*.nsv;*.ra;*.ram;*.aa;*.aax;*.amr;*.mp2;*.ape;");
  return audio;
}

const QString &allPatterns() {
  static const QString all = QStringLiteral("*.wtv;*.ogv;*.mxf;*.vro;") + videoPatterns() + audioPatterns();
  return all;
}

QStringList nameFilters(const std::vector<FileFilter> &filters) {
  QStringList out;
  for (const FileFilter &f : filters) {
    QStringList patterns = f.patterns.split(';', Qt::SkipEmptyParts);
    for (QString &p : patterns)
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    // Qt reads the patterns from the last parentheses; the dialogs hide them
    // (HideNameFilterDetails) so the description shows as written.
    out << f.description + QStringLiteral(" (") + patterns.join(' ') + ')';
  }
  return out;
}

} // namespace MediaFileFilters
