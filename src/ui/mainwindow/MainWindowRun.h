#pragma once
// `MainWindowRun`: the main window's run control: its start and cancel buttons read the options a
// run needs from the windows, run the conversion and show its progress and end in the main window.
#include "core/ConversionRun.h"
#include "ui/mainwindow/MainWindow.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class EmbeddedSubtitleLoader;

class MainWindowRun : public QObject, public ConversionHost {
  Q_OBJECT
public:
  explicit MainWindowRun(THaldorin &window);
  ~MainWindowRun() override;

  void run_buttonClick();
  void cancel_buttonClick();

  // The run of the last start (null before the first).
  ConversionRun *run() const { return m_run.get(); }
  // A start is extracting the tasks' chosen subtitle streams; its jobs are built when that ends.
  bool preparing() const;
  // The settings a start reads from the options dialog and the main window.
  RunSettings currentSettings() const;
  // The size estimate's stream-copy rule: the option builder's, with the settings of a start now.
  bool videoIsCopied(TDVDItem &task) const;

  QTimer *Timer1 = nullptr;      // the progress tick, 1000 ms
  QTimer *Timer_close = nullptr; // closes the main window, 1000 ms

  // ConversionHost.
  void showRunning() override;
  void runEnded() override;
  void repaintList() override;
  void outputFinished(const QString &file) override;
  void uploadOutputs() override;
  void playCompletionSound() override;
  void closeSoon() override;
  void powerOff(bool reboot) override;
  void showEndNotice(const QString &text) override;
  void openOutput(const QString &lastFile) override;
  bool endTipsAsk() const override;
  bool gpuHint() const override;
  // The program folder's old-film clip, opened at the first run that asks and kept (with its position)
  // for later runs; none when it cannot be read.
  std::shared_ptr<OldFilmClip> oldFilmClip() override;

  // Saved Enabled states of the main window's direct child controls while a run is prepared or running.
  std::vector<std::pair<QPointer<QWidget>, bool>> ControlEnabledBackup;
  void disableControls();
  void restoreControls();

private:
  // Builds the jobs and starts the encoder once the subtitles are there and no join of downloaded
  // parts runs.
  void startJobs();
  bool m_waitingForJoin = false; // the start waits for a join of downloaded parts to end
  void subtitlesLoaded(bool ok, const QString &error);
  void hideSubtitleWait();

  THaldorin &m_window;
  std::unique_ptr<ConversionRun> m_run;
  std::unique_ptr<EmbeddedSubtitleLoader> m_subtitles; // extracts off the GUI thread
  std::shared_ptr<OldFilmClip> m_oldFilm;
  QTimer *m_showNotice = nullptr;    // shows the end notice once the run's end is painted, 20 ms
  QTimer *m_releaseMemory = nullptr; // gives a run's freed memory back once idle, 5 s
  QPointer<QWidget> m_noticeToShow;
};
