/*
 * Lets the user log in to an FTP server, browse its folders, queue local files and upload them one
 * by one. Session work goes to `m_worker` as two functions: one uses the session, the other takes
 * the result back into the dialog. An upload run is a chain of such calls: `FTPUPLOAD` logs in,
 * `uploadNext` picks an entry, `uploadEntry` sends it, and `afterTransfer` records the outcome and
 * returns to `uploadNext` until `endRun`. The queue is three parallel lists, `ListBox2`,
 * `ListBox3` and `UploadStatus`, which must change together. `UploadRunning` and `browsing()` keep
 * runs and browsing apart.
 */
#include "ui/upload/FtpUploadDialog.h"

#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "core/FtpWorker.h"
#include "core/SetupOptions.h"
#include "platform/Art.h"
#include "platform/IniFile.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"
#include "platform/ProtectedStore.h"
#include "ui/settings/DialogControls.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

using namespace dialog_controls;

TForm_Network *Form_Network = nullptr;

namespace {

// Width of the progress picture at 100 %: from x 8 it ends at 892, 8 pixels short of the 900-pixel
// window.
constexpr int ProgressWidth = 884;
const QString Title = QStringLiteral("ヒント");
constexpr int NameRole = Qt::UserRole;       // the exact remote name of a listing line
constexpr int FolderRole = Qt::UserRole + 1; // the line is a folder
constexpr int SizeRole = Qt::UserRole + 2;   // a file's size

// The hook is a function-local static: it is created at first use and shared by all dialogs.
TForm_Network::DialogHook &dialogHook() {
  static TForm_Network::DialogHook hook;
  return hook;
}

// The remote listing: folders as their text, files as the small picture, the name and the size.
class ListingDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, 14}; }
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(r, selected ? palette::accent : palette::ink);
    p->setFont(option.font);
    p->setPen(palette::text);
    if (index.data(FolderRole).toBool()) {
      p->drawText(QRect(r.left(), r.top(), 280, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                  index.data(Qt::DisplayRole).toString());
      return;
    }
    static const QImage file = Art::image(QStringLiteral("ftp_file"));
    p->drawImage(QPoint(r.left() + 1, r.top() + 1), file);
    const QRect nameBand(r.left() + 15, r.top(), 280 - 15, r.height());
    p->drawText(
        nameBand, Qt::AlignLeft | Qt::AlignVCenter,
        option.fontMetrics.elidedText(index.data(NameRole).toString(), Qt::ElideRight, nameBand.width()));
    const QString line = index.data(Qt::DisplayRole).toString();
    // Cuts the size out of the text made by `fileLine`: in "clip.avi size: 2048" the marker starts
    // at 9, and 9 + 6 = 15 is where "2048" begins. The last marker is taken because a file name
    // may itself contain "size:".
    const QString size = line.mid(line.lastIndexOf(QStringLiteral("size:")) + 6);
    p->drawText(QRect(r.left() + 300, r.top(), r.width() - 310, r.height()),
                Qt::AlignRight | Qt::AlignVCenter, size);
  }
};

// The queue: a row in the queue colours, the small picture, the name and the state picture.
class QueueDelegate : public QStyledItemDelegate {
public:
  // The states are read from the dialog's `UploadStatus`, not from the list items, so changing a
  // state repaints nothing by itself: the code that changes it must also update the viewport of
  // `ListBox2`.
  QueueDelegate(const TForm_Network &dialog, QObject *parent)
      : QStyledItemDelegate(parent), m_dialog(dialog) {}
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {100, 22}; }
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    // 0xC2B9B3 and 0xECAF24 in blue-green-red order.
    p->fillRect(r, selected ? QColor(0x24, 0xaf, 0xec) : QColor(0xb3, 0xb9, 0xc2));
    static const QImage file = Art::image(QStringLiteral("ftp_file"));
    p->drawImage(QPoint(r.left() + 8, r.top() + 6), file);
    p->setFont(option.font);
    p->setPen(palette::ink);
    const QRect nameBand(r.left() + 25, r.top(), r.width() - 25 - 150, r.height());
    // Elided in the middle, so that the start of a long name and its extension both stay readable.
    p->drawText(nameBand, Qt::AlignLeft | Qt::AlignVCenter,
                option.fontMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, nameBand.width()));
    const int row = index.row();
    // A row can exist before its state does, as `addToQueue` appends the name first and the state
    // last.
    if (row < 0 || row >= m_dialog.UploadStatus.size()) return;
    // Picture pairs (normal, selected) of each state.
    static const int first[] = {-1, 4, 2, 0, 6};
    const int state = m_dialog.UploadStatus[row];
    if (state <= 0 || state > 4) return;
    static const QImage strip = Art::image(QStringLiteral("ftp_states"));
    const int image = first[state] + (selected ? 1 : 0);
    // The strip holds pictures 83 pixels wide side by side. State 2 on a selected row gives
    // picture 2 + 1 = 3, cut out from x 3 * 83 = 249.
    p->drawImage(QPoint(r.left() + 760, r.top() + 1), strip, QRect(image * 83, 0, 83, 20));
  }

private:
  const TForm_Network &m_dialog;
};

// The order matters: `KroButton1Click` preselects entry 11, counted from zero, which is the one
// for all video files. A filter inserted before it shifts that choice.
QStringList openDialogFilters() {
  const QString video = QStringLiteral(
      "*.avi *.mpg *.mpeg *.m1v *.m2v *.mpe *.vob *.ts *.wmv *.asf *.wtv *.dvr-ms *.rm *.rmvb *.flv *.f4v "
      "*.mov *.qt *.mp4 *.m4v *.mkv *.webm *.3gp *.3g2 *.ogv *.mts *.m2ts");
  return {QStringLiteral("AVI (*.avi)"),
          QStringLiteral("MPEG (*.mpg *.mpeg *.m1v *.m2v *.mpe *.ts)"),
          QStringLiteral("Windows Media (*.wmv *.asf)"),
          QStringLiteral("DVD (*.vob)"),
          QStringLiteral("WTV (*.wtv)"),
          QStringLiteral("MicroSoft TV (*.dvr-ms)"),
          QStringLiteral("RealMedia (*.rm *.rmvb)"),
          QStringLiteral("Flash Video (*.flv *.f4v)"),
          QStringLiteral("QuickTime (*.mov *.qt *.mp4 *.m4v)"),
          QStringLiteral("Other Video Files (*.mkv *.webm *.3gp *.3g2 *.ogv *.mts *.m2ts)"),
          QStringLiteral(
              "All Supported Audio Files (*.mp3 *.aac *.m4a *.m4r *.wav *.wma *.ogg *.flac *.ac3 *.mp2)"),
          QStringLiteral("All Supported Video Files (") + video + u')',
          QStringLiteral("All Files (*)")};
}

// What one browsing step brings back to the dialog. `ok` and `connected` are separate because a
// step can fail on a live session: a folder that cannot be entered still leaves a listing to show.
struct Listing {
  bool ok = false;        // the step itself
  bool connected = false; // the session is logged in
  QString dir;
  std::vector<FtpEntry> entries;
};

} // namespace

TForm_Network::TForm_Network(const QString &settingsFile, QWidget *parent)
    : FramelessWindow(parent, true), m_settingsFile(settingsFile), m_worker(std::make_unique<FtpWorker>()) {
  setObjectName(QStringLiteral("Form_Network"));
  setWindowTitle(QStringLiteral("FTP"));
  setBackground(Art::image(QStringLiteral("ftp_back")));
  setFixedSize(900, 600);
  setPalette(palette::dialogPalette(palette()));
  // The dialog outlives its closing, so the queue and the typed fields are still there at the next
  // show.
  setAttribute(Qt::WA_DeleteOnClose, false);

  // Rows are 34 pixels apart: row 3 puts its field at y 57 + 3 * 34 = 159. `editLabel` uses the
  // same step, which keeps captions and fields level.
  const auto edit = [this](const char *name, int row) {
    auto *e = named(new QLineEdit(this), name, QRect(112, 57 + row * 34, 322, 24));
    e->setFont(uiFont());
    e->setFrame(false);
    return e;
  };
  const auto editLabel = [this](const char *name, int row) {
    auto *l = label(this, name, QString(), QRect(16, 56 + row * 34, 92, 26));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
  };
  LabeledEdit1 = edit("LabeledEdit1", 0);
  LabeledEdit2 = edit("LabeledEdit2", 1);
  LabeledEdit3 = edit("LabeledEdit3", 2);
  LabeledEdit4 = edit("LabeledEdit4", 3);
  LabeledEdit4->setEchoMode(QLineEdit::Password);
  LabeledEdit1Label = editLabel("LabeledEdit1Label", 0);
  LabeledEdit2Label = editLabel("LabeledEdit2Label", 1);
  LabeledEdit3Label = editLabel("LabeledEdit3Label", 2);
  LabeledEdit4Label = editLabel("LabeledEdit4Label", 3);

  Memo1 = named(new QPlainTextEdit(this), "Memo1", QRect(18, 196, 416, 56));
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 11));

  CheckBox_tls = named(new SkinCheckBox(this), "CheckBox_tls", QRect(16, 260, 20, 20));
  CheckBox_tls->setPicture(Art::image(QStringLiteral("check_box")));
  CheckBox_tls->setAccessibleName(QStringLiteral("Require FTPS (TLS)"));
  Label_tls = label(this, "Label_tls", QStringLiteral("Require FTPS (TLS)"), QRect(40, 260, 300, 20));

  Button3 =
      TKroButton::create(this, "Button3", "ftp_connect", QStringLiteral("サーバーに接続します"), {16, 286});
  CheckBox1 = named(new SkinCheckBox(this), "CheckBox1", QRect(226, 292, 20, 20));
  CheckBox1->setPicture(Art::image(QStringLiteral("check_box")));
  CheckBox1->setAccessibleName(QStringLiteral("Automatically upload after conversion progress completed."));
  Label2 = label(this, "Label2", QStringLiteral("Automatically upload after conversion progress completed."),
                 QRect(248, 284, 190, 36));
  Label2->setWordWrap(true);
  Label2->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 11));

  Edit1 = named(new QLineEdit(this), "Edit1", QRect(454, 57, 376, 24));
  Edit1->setReadOnly(true);
  Edit1->setFrame(false);
  Edit1->setFont(uiFont());
  Button4 = TKroButton::create(this, "Button4", "ftp_up", QStringLiteral("<--"), {840, 56});

  ListBox1 = named(new QListWidget(this), "ListBox1", QRect(454, 92, 428, 218));
  ListBox1->setFrameShape(QFrame::NoFrame);
  ListBox1->setItemDelegate(new ListingDelegate(ListBox1));
  ListBox1->setFont(Fonts::font(QStringLiteral("MS UI Gothic"), 11));
  ListBox1->setUniformItemSizes(true);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  DeleteFile1 = PopupMenu1->addAction(QStringLiteral("Delete File"));
  DeleteFile1->setObjectName(QStringLiteral("DeleteFile1"));
  // Mouse events of a list go to its viewport, so the filter has to sit there and not on
  // `ListBox1` itself.
  ListBox1->viewport()->installEventFilter(this);

  ListBox2 = named(new QListWidget(this), "ListBox2", QRect(18, 328, 864, 182));
  ListBox2->setFrameShape(QFrame::NoFrame);
  ListBox2->setItemDelegate(new QueueDelegate(*this, ListBox2));
  ListBox2->setFont(uiFont());
  ListBox2->setUniformItemSizes(true);
  // Never shown: it holds the full path of each queued file, in the same row as the bare name in
  // `ListBox2`.
  ListBox3 = named(new QListWidget(this), "ListBox3", QRect(0, 0, 10, 10));
  ListBox3->hide();

  KroButton1 = TKroButton::create(this, "KroButton1", "ftp_add", QStringLiteral("ファイルの追加"), {16, 520});
  KroButton3 =
      TKroButton::create(this, "KroButton3", "ftp_remove", QStringLiteral("ファイルの削除"), {136, 520});
  KroButton5 = TKroButton::create(this, "KroButton5", "ftp_clear", QStringLiteral("クリア"), {256, 520});
  KroButton4 =
      TKroButton::create(this, "KroButton4", "ftp_upload", QStringLiteral("アップロード"), {376, 520});
  OK_button = TKroButton::create(this, "OK_button", "ftp_ok", QStringLiteral("OK"), {774, 520});
  KroButton2 = TKroButton::create(this, "KroButton2", "ftp_close", QStringLiteral("閉じる"), {870, 11});

  Label1 = label(this, "Label1", QString(), QRect(16, 558, 600, 18));
  Label1->hide();
  // Starts with no width. Progress is shown by widening this label, which uncovers more of the
  // picture from the left; the alignment set below keeps the picture in place meanwhile.
  Image3 = named(new QLabel(this), "Image3", QRect(8, 580, 0, 8));
  Image3->setPixmap(QPixmap::fromImage(Art::image(QStringLiteral("ftp_progress"))));
  Image3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  ftp_timer = new QTimer(this);
  ftp_timer->setObjectName(QStringLiteral("ftp_timer"));
  ftp_timer->setInterval(200);
  Timer_run = new QTimer(this);
  Timer_run->setObjectName(QStringLiteral("Timer_run"));
  Timer_run->setInterval(500);
  Timer_run->setSingleShot(true);

  connect(Button3, &QAbstractButton::clicked, this, &TForm_Network::Button3Click);
  connect(Button4, &QAbstractButton::clicked, this, &TForm_Network::Button4Click);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *item) { ListBox1DblClick(ListBox1->row(item)); });
  connect(DeleteFile1, &QAction::triggered, this, &TForm_Network::DeleteFile1Click);
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm_Network::KroButton1Click);
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_Network::KroButton3Click);
  connect(KroButton5, &QAbstractButton::clicked, this, &TForm_Network::KroButton5Click);
  connect(KroButton4, &QAbstractButton::clicked, this, &TForm_Network::KroButton4Click);
  connect(OK_button, &QAbstractButton::clicked, this, &TForm_Network::OK_buttonClick);
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_Network::KroButton2Click);
  connect(ftp_timer, &QTimer::timeout, this, &TForm_Network::ftp_timerTimer);
  connect(Timer_run, &QTimer::timeout, this, &TForm_Network::Timer_runTimer);
  // Has to follow the creation of the controls, since it fills them.
  FormCreate();
}

TForm_Network::~TForm_Network() {
  // The worker's thread ends (its running call stopped) before the session and the dialog go.
  m_worker.reset();
}

QString TForm_Network::connectFailedText() { return QStringLiteral("FTPサービスの接続が失敗しました。"); }

QString TForm_Network::overwriteQuestion(const QString &path) {
  return path + QStringLiteral("\r\r") + QStringLiteral("同じ名前のファイルが既に存在します。 ") +
         QStringLiteral("\r\r") +
         QStringLiteral(
             "「はい」をクリックして、フォルダの中のファイルをアップロード＆置き換えます。或は、「いいえ」を"
             "クリックして、他のファイルをアップロードし続けます。");
}

QString TForm_Network::retryQuestion() {
  return QStringLiteral("一部のファイルのアップロードは失敗しました。もう一度アップロードしますか?");
}

QString TForm_Network::successText() {
  return QStringLiteral("おめでとう、すべてのファイルが正常にアップロードされます!");
}

QString TForm_Network::openFailedText(const QString &path) {
  return path + u'\r' + QStringLiteral("ファイルオープン失敗しました。");
}

QString TForm_Network::closeQuestion() { return QStringLiteral("アップロード中です。終了を確認しますか?"); }

// An empty hook brings back the real file dialog, because `KroButton1Click` tests the hook before
// calling it.
void TForm_Network::setDialogHook(DialogHook hook) { dialogHook() = std::move(hook); }

// Sets the captions and loads the stored account, folder and options into the controls. It runs
// once, from the constructor, so later changes to the settings file do not reach an existing
// dialog.
void TForm_Network::FormCreate() {
  LabeledEdit1Label->setText(QStringLiteral("ホスト名  "));
  LabeledEdit2Label->setText(QStringLiteral("ポート  "));
  LabeledEdit3Label->setText(QStringLiteral("ユーザー名  "));
  LabeledEdit4Label->setText(QStringLiteral("パスワード  "));
  Memo1->setPlainText(
      QStringLiteral("注意:\nアカウントを確認し、アップロードしたいターゲットフォルダを選択するために"
                     "あなたのFTP情報を入力してください。完了していたら、再び検証する必要がありません。"));
  setRoundedOutline(true);
  UploadStatus.clear();
  Edit1->clear();
  ListBox1->clear();

  const auto env = SetupOptions::Environment::current();
  const auto text = [&](const QString &key) {
    return SetupOptions::readValue(m_settingsFile, SetupOptions::keySpec(key, env)).toString();
  };
  LabeledEdit1->setText(text(SetupKey::FtpHostname));
  LabeledEdit2->setText(text(SetupKey::FtpPort));
  LabeledEdit3->setText(text(SetupKey::Ftpusername));
  Edit1->setText(text(SetupKey::FtpDir));
  CheckBox1->setChecked(
      SetupOptions::readValue(m_settingsFile, SetupOptions::keySpec(SetupKey::AutoFtp, env)).toBool());
  CheckBox_tls->setChecked(
      SetupOptions::readValue(m_settingsFile, SetupOptions::keySpec(SetupKey::FtpRequireTls, env)).toBool());
  const QString stored = text(SetupKey::Ftppassword);
  // A stored password that cannot be revealed leaves the field empty instead of showing its stored
  // form.
  LabeledEdit4->setText(ProtectedStore::reveal(stored).value_or(QString()));
  // A password in the earlier scrambled form is replaced by the protected form at once.
  if (ProtectedStore::isScrambled(stored)) {
    // If protecting fails, the earlier form stays in the file and the next dialog constructed
    // tries again.
    const QString protectedForm = ProtectedStore::protect(LabeledEdit4->text());
    if (!protectedForm.isNull())
      SetupOptions::writeText(m_settingsFile, SetupKey::Ftppassword, protectedForm);
  }
}

void TForm_Network::showEvent(QShowEvent *e) {
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. Resetting on those would wipe the listing of a live session.
  if (!e->spontaneous()) {
    FormShow();
    FormActivate();
  }
  FramelessWindow::showEvent(e);
}

void TForm_Network::FormShow() { centreOver(FramelessWindow::mainWindow()); }

// `FormClose` ended the session, so the old listing no longer belongs to a connection and is
// dropped. `Button4` is enabled again by a successful login in `Button3Click` or at the end of a
// run.
void TForm_Network::FormActivate() {
  Image3->resize(0, Image3->height());
  ListBox1->clear();
  Button4->setEnabled(false);
}

void TForm_Network::closeEvent(QCloseEvent *e) {
  FramelessWindow::closeEvent(e);
  FormClose();
}

void TForm_Network::FormClose() {
  // The connection ends once the worker's running call has returned.
  m_worker->run<bool>(
      this,
      [](FtpSession &s) {
        s.close();
        return true;
      },
      [](bool) {});
}

// Copies the account out of the fields, so the functions handed to the worker need not touch any
// widget. Host and port lose surrounding blanks; user name and password are kept exactly as typed,
// since a blank may belong to them.
FtpAccount TForm_Network::account() const {
  FtpAccount a;
  a.host = LabeledEdit1->text().trimmed();
  a.port = LabeledEdit2->text().trimmed();
  a.user = LabeledEdit3->text();
  a.password = LabeledEdit4->text();
  a.requireTls = CheckBox_tls->isChecked();
  return a;
}

QList<QWidget *> TForm_Network::runButtons() const {
  // The close button stays usable during a run.
  return {KroButton1, KroButton3, KroButton4, KroButton5, OK_button, Button3, Button4};
}

void TForm_Network::setButtons(const QList<QWidget *> &buttons, bool enabled) {
  for (QWidget *b : buttons)
    b->setEnabled(enabled);
}

// `ListingDelegate` takes this text apart again: the marker "size:" and the single blank after it
// must stay as they are, or its offset of 6 cuts in the wrong place.
QString TForm_Network::fileLine(const FtpEntry &entry) {
  return entry.name + QStringLiteral(" size: ") + QString::number(entry.size);
}

// Takes the entries by value because it sorts them. The sort goes by name alone and the two passes
// then separate the kinds: b.avi, folder Zoo, a.avi, folder alpha become <alpha>, <Zoo>, a.avi,
// b.avi. Names that differ only in case keep the server's order.
void TForm_Network::showListing(std::vector<FtpEntry> entries) {
  ListBox1->clear();
  // Folders first, then files, each by name as a file manager shows them.
  std::stable_sort(entries.begin(), entries.end(), [](const FtpEntry &x, const FtpEntry &y) {
    return QString::compare(x.name, y.name, Qt::CaseInsensitive) < 0;
  });
  for (const bool folders : {true, false})
    for (const FtpEntry &e : entries) {
      if (e.folder != folders) continue;
      auto *item = new QListWidgetItem(folders ? u'<' + e.name + u'>' : fileLine(e));
      // Commands to the server use this name; the visible text carries angle brackets or a size.
      item->setData(NameRole, e.name);
      item->setData(FolderRole, e.folder);
      item->setData(SizeRole, e.size);
      ListBox1->addItem(item);
    }
}

// Runs `step` on the session, lists the folder as it is afterwards, and hands the result of `step`
// to `after`. All browsing commands go through here, so each of them refreshes the folder and the
// listing. Callers check `UploadRunning` and `browsing()` themselves; `afterTransfer` calls it in
// the middle of a run on purpose.
void TForm_Network::browse(std::function<bool(FtpSession &)> step, std::function<void(bool)> after) {
  ++m_browseCalls;
  m_worker->run<Listing>(
      this,
      [step = std::move(step)](FtpSession &s) {
        Listing l;
        l.ok = step(s);
        l.connected = s.connected();
        if (l.connected) s.list(l.entries);
        l.dir = s.currentDir();
        return l;
      },
      [this, after = std::move(after)](Listing l) {
        // Counted down before `after` is called: `after` can lead through `uploadNext` and
        // `endRun` to a retry, and `FTPUPLOAD` returns at once while `browsing()` holds.
        --m_browseCalls;
        // Without a connection the old folder and lines stay, and the caller decides in `after`
        // what to show.
        if (l.connected) {
          Edit1->setText(l.dir);
          showListing(l.entries);
        }
        after(l.ok);
      });
}

void TForm_Network::Button3Click() {
  if (UploadRunning || browsing()) return;
  ListBox1->clear();
  // This line carries no name or folder data, which is how the double click, the popup menu and
  // the delete command know to ignore it.
  ListBox1->addItem(QStringLiteral("ローディング..."));
  // Override cursors form a stack, so this call needs exactly one restore; the result function
  // does it first, for success and failure alike.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Unlike `runButtons`, this list includes the closing button `KroButton2`, which is therefore
  // off during a login.
  const QList<QWidget *> buttons{Button3, Button4, OK_button, KroButton1, KroButton3, KroButton4, KroButton2};
  setButtons(buttons, false);
  const FtpAccount a = account();
  browse([a](FtpSession &s) { return s.connect(a); },
         [this, buttons](bool ok) {
           QApplication::restoreOverrideCursor();
           setButtons(buttons, true);
           if (ok) return;
           // Enabled together with the others just above, but without a session there is no folder
           // to go up from.
           Button4->setEnabled(false);
           ListBox1->clear();
           Prompt::system(Title, connectFailedText());
         });
}

void TForm_Network::ListBox1DblClick(int row) {
  QListWidgetItem *item = ListBox1->item(row);
  if (!item || !item->data(FolderRole).toBool() || UploadRunning || browsing()) return;
  const QString name = item->data(NameRole).toString();
  browse([name](FtpSession &s) { return s.changeDir(name); },
         [](bool ok) {
           if (!ok) QApplication::beep();
         });
}

void TForm_Network::Button4Click() {
  if (Edit1->text().isEmpty() || UploadRunning || browsing()) return;
  browse([](FtpSession &s) { return s.changeDirUp(); },
         [](bool ok) {
           if (!ok) QApplication::beep();
         });
}

void TForm_Network::DeleteFile1Click() {
  QListWidgetItem *item = ListBox1->currentItem();
  if (!item || item->data(FolderRole).toBool() || item->data(NameRole).isNull() || UploadRunning ||
      browsing())
    return;
  // The name as the server listed it, not as the line shows it.
  const QString name = item->data(NameRole).toString();
  browse([name](FtpSession &s) { return s.deleteFile(name); },
         [](bool ok) {
           if (!ok) QApplication::beep();
         });
}

bool TForm_Network::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto *me = static_cast<QMouseEvent *>(event);
    QListWidgetItem *item = ListBox1->itemAt(me->position().toPoint());
    // Acts on the release, when the press has already had its chance to select the line. The menu
    // opens only over a selected file, not over folders, empty space or the loading line.
    if (me->button() == Qt::RightButton && item && item->isSelected() && !item->data(FolderRole).toBool() &&
        !item->data(NameRole).isNull())
      PopupMenu1->popup(me->globalPosition().toPoint());
  }
  // The event is passed on, so the list still handles the click itself.
  return FramelessWindow::eventFilter(watched, event);
}

QStringList TForm_Network::queuedPaths() const {
  QStringList paths;
  for (int i = 0; i < ListBox3->count(); ++i)
    paths << ListBox3->item(i)->text();
  return paths;
}

// Appends to all three lists, so that one row number fits each of them. Duplicates are found by
// exact comparison: the same file written with another case or other separators counts as a new
// entry.
void TForm_Network::addToQueue(const QString &path) {
  if (queuedPaths().contains(path)) return;
  ListBox2->addItem(QFileInfo(path).fileName());
  ListBox3->addItem(path);
  UploadStatus.append(char(Idle));
}

// Sets every state to `Idle` and makes the number of states equal to the number of paths. Results
// of an earlier run are lost: with one file done and one failed, adding a third leaves three idle
// entries.
void TForm_Network::resetStates() {
  UploadStatus.fill(char(Idle), ListBox3->count());
  ListBox2->viewport()->update();
}

void TForm_Network::QueueUploadFile(const QString &path) {
  // A run addresses entries by row and keeps its progress in the states that `resetStates` would
  // overwrite, so the queue must not change under it.
  if (UploadRunning || queuedPaths().contains(path)) return;
  addToQueue(path);
  resetStates();
}

void TForm_Network::KroButton1Click() {
  if (UploadRunning) return;
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  const QStringList filters = openDialogFilters();
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[11]);
  QStringList files;
  if (dialogHook())
    files = dialogHook()(dialog);
  else if (dialog.exec() == QDialog::Accepted)
    files = dialog.selectedFiles();
  // A cancelled dialog leaves `files` empty: nothing is added, but the states are still reset.
  for (const QString &f : files)
    addToQueue(f);
  resetStates();
}

void TForm_Network::KroButton3Click() {
  const int row = ListBox2->currentRow();
  if (UploadRunning || row < 0 || row >= ListBox3->count()) return;
  // `takeItem` hands the item over to the caller, hence the delete. The same row goes from all
  // three lists, or names, paths and states would no longer match.
  delete ListBox2->takeItem(row);
  delete ListBox3->takeItem(row);
  UploadStatus.remove(row, 1);
  resetStates();
}

void TForm_Network::KroButton5Click() {
  if (UploadRunning) return;
  ListBox2->clear();
  ListBox3->clear();
  UploadStatus.clear();
}

void TForm_Network::KroButton4Click() {
  if (UploadRunning) return;
  // Marks everything as waiting, including files already done, so this button sends the whole
  // queue again. The retry in `endRun` calls `FTPUPLOAD` directly and thereby keeps the finished
  // ones out.
  UploadStatus.fill(char(Queued), ListBox3->count());
  ListBox2->viewport()->update();
  FTPUPLOAD();
}

void TForm_Network::Timer_runTimer() {
  Timer_run->stop();
  KroButton4Click();
}

bool TForm_Network::automaticUpload() const { return CheckBox1->isChecked(); }

void TForm_Network::startAutomaticUpload() {
  centreOver(FramelessWindow::mainWindow());
  // Started before the dialog is shown, so the upload begins by itself after half a second even if
  // `showModal` lasts until the dialog closes.
  Timer_run->start();
  showModal();
}

// Starts a run over the queue and returns at once; the rest happens in the result functions.
// Entries already marked `Done` are skipped later, so the caller decides through the states what
// is sent.
void TForm_Network::FTPUPLOAD() {
  if (UploadRunning || browsing()) return;
  // Running from here on: closing now asks first and stops what follows.
  UploadRunning = true;
  // Has to be cleared here, because `KroButton2Click` sets it on every close, even with no run
  // going on. Left set, it would end the new run before its first file.
  UploadStopRequested = false;
  m_failures = 0;
  m_entry = 0;
  setButtons(runButtons(), false);
  const FtpAccount a = account();
  const QString folder = Edit1->text();
  // A target folder that cannot be entered fails the run like a failed login: nothing may land
  // anywhere else.
  m_worker->run<bool>(
      this, [a, folder](FtpSession &s) { return s.connect(a) && (folder.isEmpty() || s.changeDir(folder)); },
      [this](bool ok) {
        if (!ok) {
          UploadRunning = false;
          setButtons(runButtons(), true);
          // No message when the user has already asked to stop and closed the dialog.
          if (!UploadStopRequested) Prompt::system(Title, connectFailedText());
          return;
        }
        ListBox2->viewport()->update();
        uploadNext();
      });
}

// Looks for the next entry to send, starting at `m_entry`, starts at most one transfer and
// returns. `m_entry` stays on that entry until its transfer is dealt with; the result functions
// then advance it and call this again. When nothing is left, or a stop was requested, the run ends
// here.
void TForm_Network::uploadNext() {
  for (; m_entry < ListBox3->count(); ++m_entry) {
    if (UploadStopRequested) break;
    // Matters for a retry: if the second of three files failed, the first and third are `Done` and
    // only the second is sent again.
    if (UploadStatus[m_entry] == char(Done)) continue;
    const QString path = ListBox3->item(m_entry)->text();
    QFile file(path);
    // Opened only to see whether the file can be read and how large it is; the upload itself is
    // given the path. An unreadable file counts as failed and the loop goes on with the next one.
    if (!file.open(QIODevice::ReadOnly)) {
      Prompt::system(Title, openFailedText(path));
      UploadStatus[m_entry] = char(Failed);
      ++m_failures;
      ListBox2->viewport()->update();
      continue;
    }
    UploadLocalSize = file.size(); // all 64 bits
    file.close();
    UploadStatus[m_entry] = char(Uploading);
    Image3->resize(0, Image3->height());
    ListBox2->viewport()->update();
    uploadEntry(m_entry);
    return;
  }
  endRun();
}

// Sends one entry in two worker calls: the first asks for the size of a remote file of the same
// name, the second uploads. Between them the user may be asked about replacing it, and a stop is
// checked both before and after that question.
void TForm_Network::uploadEntry(int index) {
  const QString path = ListBox3->item(index)->text();
  const QString name = QFileInfo(path).fileName();
  m_worker->run<qint64>(
      this, [name](FtpSession &s) { return s.remoteSize(name); },
      [this, index, path, name](qint64 remote) {
        if (UploadStopRequested) return afterTransfer(index, false, true);
        // A result of -2 fails the entry without a transfer; other negative results skip the
        // question and go on to the upload. With 1000 bytes here, a remote file of 400 bytes is
        // replaced without asking, while one of 1000 or more brings up the question.
        if (remote == -2) return afterTransfer(index, false, false);
        // The full sizes are compared: a remote file at least as large may be something else.
        if (remote >= 0 && remote >= UploadLocalSize && !Prompt::systemYesNo(Title, overwriteQuestion(path))) {
          // Counted as done, so that a retry after other failures does not ask about this file
          // again.
          UploadStatus[index] = char(Done); // skipped
          UploadLocalSize = 0;
          ++m_entry;
          return uploadNext();
        }
        // Every upload sends the whole file from its first byte, over whatever is there: nothing
        // counts as sent before the transfer.
        UploadRemoteOffset = 0;
        Label1->show();
        ftp_timer->start();
        ListBox2->viewport()->update();
        // The user may have closed the dialog while the question was open.
        if (UploadStopRequested) return afterTransfer(index, false, true);
        m_worker->run<std::pair<bool, bool>>(
            this,
            [path, name](FtpSession &s) {
              const bool ok = s.upload(path, name);
              // Read in the same worker call as the upload, so the answer belongs to this
              // transfer.
              return std::make_pair(ok, s.stopped());
            },
            [this, index](std::pair<bool, bool> r) { afterTransfer(index, r.first, r.second); });
      });
}

// Takes the outcome of one entry, also for entries that ended before any transfer. A stop ends the
// run here; otherwise the listing is refreshed and only then does the run move on, whether this
// file succeeded or not.
void TForm_Network::afterTransfer(int index, bool ok, bool stopped) {
  UploadStatus[index] = char(ok ? Done : Failed);
  // A stop is not a failure: it offers no retry.
  if (!ok && !stopped && !UploadStopRequested) ++m_failures;
  UploadRemoteOffset = 0;
  // Zero makes `ftp_timerTimer` return early, as the timer keeps ticking until the listing has
  // been refreshed.
  UploadLocalSize = 0;
  ListBox2->viewport()->update();
  if (UploadStopRequested || stopped) {
    // A stop reported by the session alone is recorded too, so that `endRun` shows neither the
    // retry question nor the success message.
    UploadStopRequested = true;
    return endRun();
  }
  // The listing shows what is there now.
  browse([](FtpSession &) { return true; },
         [this](bool) {
           ftp_timer->stop();
           Label1->hide();
           Image3->resize(0, Image3->height());
           ++m_entry;
           uploadNext();
         });
}

void TForm_Network::endRun() {
  setButtons(runButtons(), true);
  ftp_timer->stop();
  Label1->hide();
  Image3->resize(0, Image3->height());
  UploadLocalSize = 0;
  // Must be cleared before the retry question below: `FTPUPLOAD` returns at once while a run is
  // marked as going on.
  UploadRunning = false;
  // A stopped run is neither a success nor a failure to retry.
  if (UploadStopRequested) return;
  if (m_failures > 0) {
    if (Prompt::systemYesNo(Title, retryQuestion())) FTPUPLOAD();
    return;
  }
  Prompt::system(Title, successText());
}

void TForm_Network::ftp_timerTimer() {
  // Also covers an empty file, whose size of zero could not be divided by.
  if (UploadLocalSize == 0) return;
  const qint64 sent = m_worker->sent() + UploadRemoteOffset;
  // Multiplied before dividing, since this is whole-number arithmetic: 1,000,000 of 4,000,000
  // bytes gives 25, where dividing first would give 0.
  const qint64 percent = sent * 100 / UploadLocalSize;
  if (percent >= 0 && percent <= 100) {
    // The width comes from the exact ratio, not from the rounded-down percentage, so the bar moves
    // by single pixels instead of steps of nearly 9. A quarter sent gives 884 / 4 = 221 pixels.
    Image3->resize(int(qRound64(double(sent) / double(UploadLocalSize) * ProgressWidth)), Image3->height());
    Label1->setText(QStringLiteral("アップロード... ") + QString::number(percent) +
                    QStringLiteral(" % 完成しました。"));
  }
  // Repeats the stop at each tick while a transfer is being followed.
  if (UploadStopRequested) m_worker->stop();
}

void TForm_Network::KroButton2Click() {
  if (UploadRunning && !Prompt::systemYesNo(Title, closeQuestion())) return;
  // Two parts are needed: the flag keeps the chain from starting the next step, and `stop` ends
  // the call now running. The flag is set first, so the result function of that call already finds
  // it.
  UploadStopRequested = true;
  m_worker->stop();
  close();
}

void TForm_Network::OK_buttonClick() {
  SetupOptions::writeText(m_settingsFile, SetupKey::FtpHostname, LabeledEdit1->text());
  SetupOptions::writeText(m_settingsFile, SetupKey::FtpPort, LabeledEdit2->text());
  SetupOptions::writeText(m_settingsFile, SetupKey::Ftpusername, LabeledEdit3->text());
  // The folder last shown from the server is what the next dialog starts with and uploads into.
  SetupOptions::writeText(m_settingsFile, SetupKey::FtpDir, Edit1->text());
  SetupOptions::writeBool(m_settingsFile, SetupKey::AutoFtp, CheckBox1->isChecked());
  SetupOptions::writeBool(m_settingsFile, SetupKey::FtpRequireTls, CheckBox_tls->isChecked());
  // Never stored in the clear: when it cannot be protected, the stored one stays.
  const QString protectedForm = ProtectedStore::protect(LabeledEdit4->text());
  if (!protectedForm.isNull())
    SetupOptions::writeText(m_settingsFile, SetupKey::Ftppassword, protectedForm);
  else
    qWarning("FTP: the password could not be protected and was not stored");
  m_worker->stop();
  // Set before closing, so the result is in place when the dialog ends.
  setModalResult(1);
  close();
}
