// The layer order read from the source tree: every include of every file under src/ goes down
// the layers, no layer below the windows sees a Qt Widgets header, nothing includes main/.
// The build already refuses most upward includes; this names the file and line, and also covers
// what the build cannot see: <QtWidgets/…> is found through Qt's shared include folder even by a
// layer that does not link Widgets.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct Include {
  QString file; // relative to the source root, "src/core/OptionBuilder.cpp"
  int line;
  QString name; // as written, without the quotes or brackets
  bool angled;
  QString layer() const { return file.section('/', 1, 1); }
  QString where() const {
    return QStringLiteral("%1:%2: #include %3%4%5")
        .arg(file)
        .arg(line)
        .arg(angled ? '<' : '"')
        .arg(name)
        .arg(angled ? '>' : '"');
  }
};

// Every include line of every .h and .cpp file under `root`/src.
std::vector<Include> scanIncludes(const QString &root) {
  static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
  std::vector<Include> out;
  QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString rel = QDir(root).relativeFilePath(path);
    int n = 0;
    while (!f.atEnd()) {
      ++n;
      const auto m = includeLine.match(QString::fromUtf8(f.readLine()));
      if (m.hasMatch()) out.push_back({rel, n, m.captured(2), m.captured(1) == QLatin1String("<")});
    }
  }
  return out;
}

const std::vector<Include> &sourceIncludes() {
  static const std::vector<Include> all = scanIncludes(QStringLiteral(VANTIRO_SOURCE_DIR));
  return all;
}

// Names a program includes to reach a Qt Widgets header: the files of the installed QtWidgets
// include folder, less the few that QtGui or QtCore hold under the same name (qaction.h and its
// like forward to QtGui). A fixed table stands in where the folder is not found.
QSet<QString> widgetsHeaderNames() {
  const QDir headers(QLibraryInfo::path(QLibraryInfo::HeadersPath));
  const QStringList widgets = QDir(headers.filePath(QStringLiteral("QtWidgets"))).entryList(QDir::Files);
  if (widgets.isEmpty())
    return {"QtWidgets",         "QWidget",      "qwidget.h",    "QApplication",
            "qapplication.h",    "QDialog",      "QLabel",       "QPushButton",
            "QAbstractButton",   "QMainWindow",  "QMenu",        "QComboBox",
            "QLineEdit",         "QCheckBox",    "QRadioButton", "QScrollBar",
            "QMessageBox",       "QFileDialog",  "QLayout",      "QBoxLayout",
            "QVBoxLayout",       "QHBoxLayout",  "QGridLayout",  "QStyle",
            "QStyleOption",      "QToolTip",     "QListWidget",  "QSpinBox",
            "QSlider",           "QProgressBar", "QGroupBox",    "QFrame",
            "QScrollArea",       "QTabWidget",   "QTextEdit",    "QPlainTextEdit",
            "QAccessibleWidget", "QGraphicsView"};
  QSet<QString> names(widgets.begin(), widgets.end());
  for (const char *other : {"QtGui", "QtCore"})
    for (const QString &name : QDir(headers.filePath(QLatin1String(other))).entryList(QDir::Files))
      names.remove(name);
  return names;
}

bool isWidgetsHeader(const Include &inc, const QSet<QString> &names) {
  return inc.name.startsWith(QLatin1String("QtWidgets/")) || names.contains(inc.name);
}

// The layers a layer's files may include, itself included; the same order the build links.
const std::map<QString, QSet<QString>> kMayInclude = {
    {"main", {"main", "ui", "core", "controls", "model", "pixels", "media", "platform"}},
    {"ui", {"ui", "core", "controls", "model", "pixels", "media", "platform"}},
    {"core", {"core", "model", "pixels", "media", "platform"}},
    {"controls", {"controls", "model", "pixels", "platform"}},
    {"model", {"model", "platform"}},
    {"pixels", {"pixels"}},
    {"media", {"media"}},
    {"platform", {"platform"}},
};

// The layer a quoted include reaches ("core/OptionBuilder.h" → core); empty for anything else.
QString includedLayer(const Include &inc) {
  if (inc.angled) return {};
  const QString first = inc.name.section('/', 0, 0);
  return kMayInclude.count(first) && inc.name.contains('/') ? first : QString();
}

QString report(const QStringList &faults) { return faults.join('\n'); }

TEST(Layering, TheScanReadsEveryLayer) {
  QSet<QString> seen;
  for (const Include &inc : sourceIncludes())
    seen.insert(inc.layer());
  for (const auto &[layer, allowed] : kMayInclude)
    EXPECT_TRUE(seen.contains(layer)) << "no include read in src/" << layer.toStdString();
  for (const QString &layer : seen)
    EXPECT_TRUE(kMayInclude.count(layer)) << "src/" << layer.toStdString() << " is no known layer";
}

TEST(Layering, TheWidgetsHeaderListKnowsTheWidgetsAndOnlyThem) {
  const QSet<QString> names = widgetsHeaderNames();
  for (const char *widget : {"QWidget", "QApplication", "QPushButton", "QtWidgets", "qwidget.h"})
    EXPECT_TRUE(names.contains(widget)) << widget;
  for (const char *notWidget : {"QImage", "QPainter", "QString", "QAction", "qaction.h", "QGuiApplication"})
    EXPECT_FALSE(names.contains(notWidget)) << notWidget;
}

TEST(Layering, NoWidgetsHeaderBelowTheWindows) {
  const QSet<QString> widgetLess = {"core", "model", "media", "platform", "pixels"};
  const QSet<QString> names = widgetsHeaderNames();
  QStringList faults;
  for (const Include &inc : sourceIncludes())
    if (widgetLess.contains(inc.layer()) && isWidgetsHeader(inc, names))
      faults << inc.where() +
                    QStringLiteral(" is a Qt Widgets header; src/%1 holds no widgets").arg(inc.layer());
  EXPECT_TRUE(faults.isEmpty()) << report(faults).toStdString();
}

TEST(Layering, NothingIncludesMain) {
  QStringList faults;
  for (const Include &inc : sourceIncludes())
    if (inc.layer() != QLatin1String("main") && includedLayer(inc) == QLatin1String("main"))
      faults << inc.where() + QStringLiteral(" reaches main/, which only the programs' entry points include");
  EXPECT_TRUE(faults.isEmpty()) << report(faults).toStdString();
}

TEST(Layering, IncludesGoDownTheLayers) {
  QStringList faults;
  for (const Include &inc : sourceIncludes()) {
    const QString target = includedLayer(inc);
    const auto allowed = kMayInclude.find(inc.layer());
    if (target.isEmpty() || allowed == kMayInclude.end() || allowed->second.contains(target)) continue;
    faults << inc.where() + QStringLiteral(" goes from %1 up to %2").arg(inc.layer(), target);
  }
  EXPECT_TRUE(faults.isEmpty()) << report(faults).toStdString();
}

// FFmpeg's own headers stay behind the media layer: only its .cpp files and src/media/internal/
// include them, and no other layer reaches into src/media/internal/.
TEST(Layering, FfmpegStaysInsideTheMediaLayer) {
  QStringList faults;
  for (const Include &inc : sourceIncludes()) {
    const bool inMedia = inc.layer() == QLatin1String("media");
    const bool internal = inc.file.startsWith(QLatin1String("src/media/internal/"));
    const QString lib = inc.name.section('/', 0, 0);
    const bool ffmpegHeader =
        lib.startsWith(QLatin1String("libav")) || lib.startsWith(QLatin1String("libsw"));
    if (inMedia && !internal && inc.file.endsWith(QLatin1String(".h")) && ffmpegHeader)
      faults << inc.where() + QStringLiteral(" shows FFmpeg in a media header outside src/media/internal/");
    if (!inMedia && !inc.angled && inc.name.startsWith(QLatin1String("media/internal/")))
      faults << inc.where() + QStringLiteral(" reaches into the media layer's internal headers");
  }
  EXPECT_TRUE(faults.isEmpty()) << report(faults).toStdString();
}

} // namespace
