#pragma once
// `TForm_download`: the download dialog: takes a web page's address, asks the
// downloader what the page offers, lists the formats and starts the download of
// the chosen one as a new task.
#include "controls/FramelessWindow.h"
#include "core/DownloadFormats.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPainter;
class ConsoleMemo;
class SkinComboBox;
class TKroButton;
class TMYPaintBox;
struct ProgramState;

class TForm_download : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm_download(ProgramState &state, QWidget *parent = nullptr);
  ~TForm_download() override;

  void FormCreate();
  void kwosys_maxClick();
  void Edit1MouseDown();
  void Edit1Exit();
  void ComboBox1DropDown();
  void ComboBox1Select(int index);
  void PaintBox1Paint(QPainter &p);
  void KroButton1Click(); // analyse the page
  void KroButton2Click(); // download the chosen format
  void KroButton3Click(); // choose the download folder
  void KroButton4Click(); // open the download folder

  // The download folder: Edit3's text, or the data folder's "Download_Video/"
  // when it is empty.
  QString downloadFolder() const;
  // Tells whether an analysis is running (its buttons are disabled meanwhile).
  bool analysing() const { return AnalyzeBusy.load() || m_analysing; }
  // A downloader run that has not ended after this long is ended (90 s; tests
  // shorten it).
  void setRunLimit(int ms) { m_runLimitMs = ms; }

  // The example address shown in grey while the box is empty.
  static QString exampleAddress();

  // Controls.
  QLabel *Label1 = nullptr;          // "URLの追加:"
  QLineEdit *Edit1 = nullptr;        // the page address
  TKroButton *KroButton1 = nullptr;  // analyse
  QLabel *Label2 = nullptr;          // "ビデオ画質:"
  SkinComboBox *ComboBox1 = nullptr; // the formats
  TMYPaintBox *PaintBox1 = nullptr;  // the analysis progress bar, under the format list
  TKroButton *KroButton2 = nullptr;  // download
  QLabel *Label3 = nullptr;          // "..に保存します"
  QLineEdit *Edit3 = nullptr;        // the download folder, read-only
  TKroButton *KroButton3 = nullptr;  // choose the download folder
  TKroButton *KroButton4 = nullptr;  // open the download folder
  TKroButton *kwosys_max = nullptr;  // close
  QLineEdit *Edit2 = nullptr;        // outside the visible area: takes the focus on opening
  ConsoleMemo *Memo2 = nullptr;      // the downloader's output, one line per line
  QImage Image1;                     // the progress bar's trough, 346 x 21
  QImage Image2;                     // its fill, 2 x 18
  QImage Image_video;                // stock thumbnail, 130 x 100
  QImage ImageEn1;                   // the page's thumbnail fitted into 130 x 100 (null when none)

  // The last analysis.
  std::vector<TMYVideoFormat> VideoFormatList;
  QStringList TitleLines;
  QString VideoTitle;
  bool ThumbnailLoaded = false;
  std::atomic<bool> AnalyzeBusy{false};
  std::atomic<bool> AnalyzeStop{false};
  int AnalyzeProgress = 0;
  QString AnalyzeCaption;

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // Runs the downloader with `arguments` until it ends (or is ended after the
  // run limit), letting window messages run meanwhile; its output is then in
  // Memo2. False when the dialog was closed meanwhile and the analysis is to be
  // dropped.
  bool runDownloader(const QStringList &arguments);
  void setProgress(int percent, const QString &caption);
  // Back to a state in which a new address can be analysed; `message` is shown
  // first when given.
  void analysisFailed(const QString &message);
  void setAnalysing(bool on);
  void loadThumbnail(const QString &file);

  ProgramState &m_state;
  int m_runLimitMs = 90'000;
  bool m_analysing = false;
  bool m_dropAnalysis = false; // the dialog was closed during an analysis
  QString m_analysedAddress;   // the address the listed formats belong to
};

extern TForm_download *Form_download;
