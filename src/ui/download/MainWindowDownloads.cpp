// The main window's download commands: the download dialog, the download folder and the
// download-complete notice.
#include "ui/download/DownloadDialog.h"
#include "ui/mainwindow/MainWindow.h"

#include "controls/PictureButton.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTimer>

void THaldorin::setupDownloadCommands() {
  // The timer is only prepared here, not started. The button and the menu action must exist by now
  // for the connections to be made.
  Timer_download = new QTimer(this);
  Timer_download->setObjectName(QStringLiteral("Timer_download"));
  Timer_download->setInterval(500);
  connect(Timer_download, &QTimer::timeout, this, &THaldorin::Timer_downloadTimer);
  connect(DOWNLOAD_VIDEO, &QAbstractButton::clicked, this, &THaldorin::DOWNLOAD_VIDEOClick);
  connect(OpenFileLocation2, &QAction::triggered, this, &THaldorin::OpenFileLocation2Click);
}

// The tag picks the wording of the next notice: 0 gives the text that also offers further
// conversion, any other value the text for a whole list.
void THaldorin::resetDownloads() { Timer_downloadTag = 0; }

void THaldorin::DOWNLOAD_VIDEOClick() {
  if (!Form_download) return;
  Form_download->centreOver(this);
  Form_download->showModal();
  // Once the dialog returns, the list is redrawn and both clear commands are enabled only if there
  // is a task to clear.
  repaintList();
  const bool any = TaskList && TaskList->count() >= 1;
  Clear_button->setEnabled(any);
  Clear1->setEnabled(any);
}

QString THaldorin::downloadFolder() const {
  // The fallback is joined without a separator, so DataFolder has to end in "/".
  const QString folder = Form_download ? Form_download->downloadFolder()
                                       : m_state.DataFolder + QStringLiteral("Download_Video/");
  // Creates the folder with any missing parents; an existing one is left as it is.
  QDir().mkpath(folder);
  return folder;
}

void THaldorin::OpenFileLocation2Click() { Shell::openFolder(downloadFolder()); }

void THaldorin::Timer_downloadTimer() {
  // Stopped first because the timer repeats: its 500 ms ticks would otherwise go on while the
  // message box waits and open further ones.
  Timer_download->stop();
  const QString text =
      Timer_downloadTag != 0
          ? QStringLiteral("リスト内のすべてのダウンロードが完了しました。 "
                           "[OK]をクリックして、ダウンロードしたファイルを探してください。")
          : QStringLiteral(
                "ダウンロードが完了したら、「OK」をクリックして、ダウンロードしたファイルを探してください。"
                "\r\n必要に応じて、プログラムでさらにフォーマット変換を行うには、[キャンセル]"
                "をクリックします。");
  Timer_downloadTag = 0;
  if (Prompt::tips(1, text) == 2) Shell::openFolder(downloadFolder());
}
