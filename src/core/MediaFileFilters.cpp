/*
 * Holds the file dialogs' format lists as semicolon-separated pattern strings and turns such lists
 * into the form Qt's file dialog reads. Each list is built on first use in a function-local static
 * and handed out by const reference, so callers share one copy. withDeviceFilters assembles a
 * dialog's entries in order, and nameFilters then converts them one by one.
 */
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
  // Joining adds no separator because the pieces end in ';' themselves. A video list without its
  // last ';' would fuse its final pattern with the first audio one.
  static const QString all = QStringLiteral("*.wtv;*.ogv;*.mxf;*.vro;") + videoPatterns() + audioPatterns();
  return all;
}

const std::vector<FileFilter> &deviceFilters() {
  static const std::vector<FileFilter> filters = {
      {QStringLiteral("Apple Video file (*.m4v)"), QStringLiteral("*.m4v")},
      {QStringLiteral("Apple Music files (*.m4a;*.m4b;*.m4p;*.m4r)"),
       QStringLiteral("*.m4a;*.m4b;*.m4p;*.m4r")},
      {QStringLiteral("Apple Ringtome (*.m4r)"), QStringLiteral("*.m4r")},
      {QStringLiteral("Quick Time files (*.mov)"), QStringLiteral("*.mov")},
      {QStringLiteral("Windows Media video (*.wmv;*.asf)"), QStringLiteral("*.wmv;*.asf")},
  };
  return filters;
}

std::vector<FileFilter> withDeviceFilters(std::vector<FileFilter> head, const std::vector<FileFilter> &tail) {
  head.insert(head.end(), deviceFilters().begin(), deviceFilters().end());
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

QStringList nameFilters(const std::vector<FileFilter> &filters) {
  QStringList out;
  for (const FileFilter &f : filters) {
    // Skipping empty parts drops the blank pattern a trailing ';' would leave: "*.mp3;*.wav;"
    // gives two patterns, shown as "(*.mp3 *.wav)".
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
