/*
 * Runs the options dialog, whose controls are tied to the settings file: most handlers write their
 * value as soon as a control changes, so OK only has to close the window. Each time the dialog is
 * shown it takes a snapshot of control values, and cancelling sets the controls back to it, which
 * runs the same handlers and writes the old values again. The constructor must build the controls,
 * connect them and only then load the settings, because loading relies on the handlers to bring
 * dependent controls into line. The dialog also starts the update check and passes its result on.
 */
#include "ui/settings/OptionsDialog.h"

#include "ui/settings/DialogControls.h"

#include "controls/BusyBox.h"
#include "controls/OnDemandForm.h"
#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/SkinRadioButton.h"
#include "controls/ToggleButton.h"
#include "core/SetupOptions.h"
#include "core/UpdateCheck.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/ProgramFolder.h"
#include "platform/Prompt.h"
#include "ui/update/InfoWindows.h"
#include "ui/update/NewVersionWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>

using namespace dialog_controls;

TForm_option *Form_option = nullptr;

namespace {
constexpr int formWidth = 500, formHeight = 411;
constexpr int mrOk = 1, mrCancel = 2;

TForm_option::OpenDialogHook &openDialogHook() {
  static TForm_option::OpenDialogHook hook;
  return hook;
}

// A wrapped explanatory text in the secondary colour.
QLabel *note(QWidget *parent, const char *name, const QString &text, QRect place) {
  QLabel *l = label(parent, name, text, place);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, palette::textDim);
  l->setPalette(pal);
  return l;
}

SkinComboBox *list(QWidget *parent, const char *name, const QStringList &items, QRect place) {
  auto *c = named(new SkinComboBox(parent), name, place);
  c->setFont(uiFont());
  // Filling an empty combo box selects its first entry by itself. The blocker keeps that silent
  // and the index goes back to -1, so that a stored value of 0 still counts as a change later and
  // runs the list's handler.
  const QSignalBlocker quiet(c);
  c->addItems(items);
  c->setCurrentIndex(-1); // nothing chosen until the settings are read
  return c;
}

SkinCheckBox *check(QWidget *parent, const char *name, const QString &text, QRect place) {
  auto *b = named(new SkinCheckBox(text, parent), name, place);
  b->setFont(uiFont());
  return b;
}

QRadioButton *radio(QWidget *parent, const char *name, const QString &text, QRect place) {
  auto *r = named(new SkinRadioButton(text, parent), name, place);
  r->setFont(uiFont());
  return r;
}

TKroButton *pictureButton(QWidget *parent, const char *name, const char *picture, const QString &accessible,
                          QRect place) {
  auto *b = named(new TKroButton(parent), name, place);
  b->setPicture(Art::image(QLatin1String(picture)));
  b->setAccessibleName(accessible);
  b->setToolTip(accessible);
  return b;
}

TKroButton_trun *pageButton(QWidget *parent, const char *name, const char *picture, const QString &caption,
                            int top) {
  // The left column beside the pages: x 1 plus width 114 ends at 115, where PageControl1 begins.
  // The callers step `top` by 26, the button's height, so the buttons touch without overlapping.
  auto *b = named(new TKroButton_trun(parent), name, QRect(1, top, 114, 26));
  b->setPicture(Art::image(QLatin1String(picture)));
  b->setAccessibleName(caption);
  return b;
}

QWidget *page(QStackedWidget *pages, const char *name) {
  auto *w = new QWidget(pages);
  w->setObjectName(QLatin1String(name));
  w->setAutoFillBackground(false);
  // Pages are numbered in the order they are added, and showPage selects them by that number, so
  // the order of the calls in buildPages matters.
  pages->addWidget(w);
  return w;
}
} // namespace

// ---------------------------------------------------------------------------------------------

HiddenRadioGroup::HiddenRadioGroup(int count, QObject *parent) : QObject(parent), FCount(count) {}

// An index outside -1 to FCount - 1 is ignored, and so is the present one. Click therefore means a
// real change, whether it came from a radio button or from code; -1 stands for no choice.
void HiddenRadioGroup::setItemIndex(int index) {
  if (index < -1 || index >= FCount || index == FItemIndex) return;
  FItemIndex = index;
  emit Click();
}

// ---------------------------------------------------------------------------------------------

void TForm_option::setOpenDialogHook(OpenDialogHook hook) { openDialogHook() = std::move(hook); }

// Works in a fixed order: controls, default states, connections, then FormCreate. Loading before
// the connections exist would leave dependent controls, such as the sound path box, in the wrong
// enabled state.
TForm_option::TForm_option(const QString &settingsFile, QWidget *parent)
    : FramelessWindow(parent, true), m_settingsFile(settingsFile) {
  setObjectName(QStringLiteral("Form_option"));
  setWindowTitle(QStringLiteral("オプション"));
  setBackground(Art::image(QStringLiteral("option_back")));
  setFixedSize(formWidth, formHeight);
  setRoundedOutline(true);
  setDragBand(20);

  setPalette(palette::dialogPalette(palette()));

  KroButton1 = pictureButton(this, "KroButton1", "btn_close", QStringLiteral("閉じる"),
                             QRect(formWidth - 24 - 2, 1, 24, 24));
  KroButton2 = pictureButton(this, "KroButton2", "btn_ok", QStringLiteral("OK"), QRect(308, 379, 80, 23));
  KroButton3 =
      pictureButton(this, "KroButton3", "btn_cancel", QStringLiteral("キャンセル"), QRect(397, 379, 80, 23));
  KroButton4 =
      pictureButton(this, "KroButton4", "btn_default", QStringLiteral("初期設定"), QRect(19, 379, 80, 23));

  KroButton5 = pageButton(this, "KroButton5", "option_page_general", QStringLiteral("一般"), 28);
  KroButton6 = pageButton(this, "KroButton6", "option_page_convert", QStringLiteral("変換"), 54);
  KroButton7 = pageButton(this, "KroButton7", "option_page_download", QStringLiteral("ダウンロード"), 80);
  KroButton9 = pageButton(this, "KroButton9", "option_page_hd", QStringLiteral("HD設定"), 106);

  // Spans x 115 to 499 and y 28 to 367, which leaves one pixel at the right of the 500 wide form
  // and a gap above the bottom buttons at 379.
  PageControl1 = named(new QStackedWidget(this), "PageControl1", QRect(115, 28, 384, 339));
  PageControl1->setAutoFillBackground(false);
  buildPages();

  // The update options have no visible control.
  update_check = check(this, "update_check", QString(), QRect(0, 0, 20, 20));
  update_check->setAccessibleName(QStringLiteral("自動更新チェック"));
  update_check->hide();
  ComboBox3 =
      list(this, "ComboBox3", {QStringLiteral("毎日"), QStringLiteral("7日ごと"), QStringLiteral("30日ごと")},
           QRect(0, 0, 80, 22));
  // Hidden, yet still in use: FormCreate loads it, its handler writes it and restoreSnapshot puts
  // it back, as with the visible controls.
  ComboBox3->hide();

  grpPriority = new HiddenRadioGroup(6, this);
  grpPriority->setObjectName(QStringLiteral("grpPriority"));
  {
    const QSignalBlocker quiet(grpPriority);
    grpPriority->setItemIndex(SetupOptions::NormalPriority);
  }
  // Checked by hand because the blocked group above emits no Click. If the stored priority is also
  // the normal one, FormCreate's setItemIndex sees no change and would not check the button
  // either.
  RadioButton4->setChecked(true);

  // Handlers: lists, the path box and the priority group on every change of what they show;
  // check boxes on every change of their state (assignChecked also runs them when it stays).
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, &TForm_option::ComboBox2Change);
  const QList<QRadioButton *> radios{RadioButton1, RadioButton2, RadioButton3,
                                     RadioButton4, RadioButton5, RadioButton6};
  // `clicked` comes from the user and not from setChecked, so grpPriorityClick can check a button
  // without coming back here. Each lambda keeps its own copy of `tag`.
  for (int tag = 0; tag < radios.size(); ++tag)
    connect(radios[tag], &QAbstractButton::clicked, this, [this, tag] { RadioButtonClick(tag); });
  connect(grpPriority, &HiddenRadioGroup::Click, this, &TForm_option::grpPriorityClick);
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, &TForm_option::ComboBox4Change);
  connect(bsSkinCheckRadioBox2, &QAbstractButton::toggled, this, &TForm_option::bsSkinCheckRadioBox2Click);
  connect(Sound_complete, &QAbstractButton::toggled, this, &TForm_option::Sound_completeClick);
  connect(openfolderbutton, &QAbstractButton::clicked, this, &TForm_option::openfolderbuttonClick);
  connect(Edit3, &QLineEdit::textChanged, this, &TForm_option::Edit3Change);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm_option::ComboBox1Change);
  connect(update_check, &QAbstractButton::toggled, this, &TForm_option::update_checkClick);
  connect(ComboBox3, &QComboBox::currentIndexChanged, this, &TForm_option::ComboBox3Change);
  connect(DVDloadtip_check, &QAbstractButton::toggled, this, &TForm_option::DVDloadtip_checkClick);
  connect(bsSkinCheckRadioBox1, &QAbstractButton::toggled, this, &TForm_option::bsSkinCheckRadioBox1Click);
  connect(KroButton5, &QAbstractButton::clicked, this, &TForm_option::KroButton5Click);
  connect(KroButton6, &QAbstractButton::clicked, this, &TForm_option::KroButton6Click);
  connect(KroButton7, &QAbstractButton::clicked, this, &TForm_option::KroButton7Click);
  connect(KroButton9, &QAbstractButton::clicked, this, &TForm_option::KroButton9Click);
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm_option::KroButton1Click);
  connect(KroButton2, &QAbstractButton::clicked, this, &TForm_option::KroButton2Click);
  // Cancel shares the close button's handler, so both put the snapshot back.
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_option::KroButton1Click);
  connect(KroButton4, &QAbstractButton::clicked, this, &TForm_option::KroButton4Click);

  Button_now = named(new QPushButton(QStringLiteral("Check Now"), this), "Button_now", QRect(0, 0, 80, 24));
  Button_now->hide();
  connect(Button_now, &QAbstractButton::clicked, this, &TForm_option::Button_nowClick);
  m_checker = new UpdateChecker(this);
  // Splits the outcome into plain arguments for updateCheckFinished, which ends both quiet checks
  // and those the user asked for.
  connect(m_checker, &UpdateChecker::finished, this, [this](const UpdateChecker::Outcome &o) {
    updateCheckFinished(o.ok, o.reply.newer, o.reply.version, o.reply.headline);
  });

  FormCreate();
}

TForm_option::~TForm_option() {
  // Clears the global pointer only when it refers to this form, so destroying another instance
  // leaves it alone.
  if (Form_option == this) Form_option = nullptr;
}

// Builds the five pages in index order, 0 to 4. Values set here are only starting states;
// FormCreate loads the stored ones after the handlers are connected.
void TForm_option::buildPages() {
  // Page 0: general.
  QWidget *general = page(PageControl1, "TabSheet1");
  Label1 = label(general, "Label1", QStringLiteral("バッチ処理時の同時変換ファイル数 (1-10) :"),
                 QRect(14, 14, 262, 24));
  QStringList batch{QStringLiteral("オート")};
  // Entry 0 is automatic and entry i is the number i, so the list index is itself the file count:
  // choosing "4" gives index 4, and that is what ComboBox2Change stores.
  for (int i = 1; i <= 10; ++i)
    batch << QString::number(i);
  ComboBox2 = list(general, "ComboBox2", batch, QRect(282, 14, 88, 24));
  Label1->setBuddy(ComboBox2);

  Memo1 = named(new QPlainTextEdit(general), "Memo1", QRect(14, 46, 356, 58));
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFont(uiFont());
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setPlainText(QStringLiteral("h264/AVC1場合の同時変換は最大2ファイル（10ファイルを設定しても、"
                                     "ただ2ファイルが変換する）、他の場合は最大10ファイル."));
  {
    QPalette memoPal = Memo1->palette();
    memoPal.setColor(QPalette::Base, Qt::transparent);
    memoPal.setColor(QPalette::Text, palette::textDim);
    Memo1->setPalette(memoPal);
    // With the base colour transparent and the viewport not filling itself, the dialog's
    // background picture shows behind the text.
    Memo1->viewport()->setAutoFillBackground(false);
  }

  Sound_complete =
      check(general, "Sound_complete", QStringLiteral("変換完了時に音声を再生."), QRect(14, 118, 356, 22));
  Edit3 = named(new QLineEdit(general), "Edit3", QRect(34, 146, 300, 23));
  Edit3->setFont(uiFont());
  Edit3->setAccessibleName(QStringLiteral("変換完了時の音声ファイル"));
  openfolderbutton = pictureButton(general, "openfolderbutton", "btn_openfolder", QStringLiteral("参照"),
                                   QRect(340, 146, 28, 23));

  LabelDone = label(general, "LabelDone", QStringLiteral("変換完了後の操作:"), QRect(14, 198, 150, 24));
  ComboBox1 = list(general, "ComboBox1",
                   {QStringLiteral("操作なし"), QStringLiteral("終了"), QStringLiteral("フォルダ開き"),
                    QStringLiteral("終了＆フォルダ開き"), QStringLiteral("リスタート"),
                    QStringLiteral("シャットダウン")},
                   QRect(170, 198, 200, 24));
  LabelDone->setBuddy(ComboBox1);
  {
    // The completion choice is not among the values FormCreate loads, so the list starts here at
    // entry 2, open the folder. It reaches the menu when setCompletionMenu is called.
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->setCurrentIndex(2);
  }

  // Page 1: conversion.
  QWidget *convert = page(PageControl1, "TabSheet2");
  Label6 = label(convert, "Label6", QStringLiteral("コア数:"), QRect(14, 14, 100, 24));
  // Left empty here; FormCreate adds one entry for each processor.
  ComboBox4 = list(convert, "ComboBox4", {}, QRect(120, 14, 88, 24));
  Label6->setBuddy(ComboBox4);
  LabelPriority = label(convert, "LabelPriority", QStringLiteral("スレッド優先度:"), QRect(14, 56, 200, 20));
  const char *radioNames[] = {"RadioButton1", "RadioButton2", "RadioButton3",
                              "RadioButton4", "RadioButton5", "RadioButton6"};
  const QString captions[] = {QStringLiteral("アイド"), QStringLiteral("最低"), QStringLiteral("低"),
                              QStringLiteral("正常"),   QStringLiteral("高"),   QStringLiteral("最高")};
  // The three arrays run in parallel and hold the addresses of the member pointers, so the loop
  // can fill the members themselves. Their order gives the priority index, 0 to 5, used by the
  // handlers and the settings file.
  QRadioButton **targets[] = {&RadioButton1, &RadioButton2, &RadioButton3,
                              &RadioButton4, &RadioButton5, &RadioButton6};
  // Three buttons to a row, 110 pixels apart, with rows 28 apart: i = 4 lands in column 1 of row
  // 1, at x 34 + 110 = 144 and y 82 + 28 = 110.
  for (int i = 0; i < 6; ++i) {
    *targets[i] =
        radio(convert, radioNames[i], captions[i], QRect(34 + (i % 3) * 110, 82 + (i / 3) * 28, 100, 22));
    (*targets[i])->setProperty("Tag", i);
  }
  bsSkinCheckRadioBox2 =
      check(convert, "bsSkinCheckRadioBox2", QStringLiteral("GPU加速"), QRect(14, 156, 356, 22));

  // Page 2: downloads.
  QWidget *download = page(PageControl1, "TabSheet3");
  Label7 = label(download, "Label7", QStringLiteral("最大タスク数:"), QRect(14, 14, 100, 24));
  ComboBox5 = list(download, "ComboBox5", {QStringLiteral("99")}, QRect(120, 14, 88, 24));
  Label7->setBuddy(ComboBox5);

  // Page 3 has no use in this program; it keeps the HD page at its index.
  page(PageControl1, "TabSheet4");

  // Page 4: HD.
  QWidget *hd = page(PageControl1, "TabSheet5");
  DVDloadtip_check = check(hd, "DVDloadtip_check", QStringLiteral("SDビデオをHD ビデオに変換することを許可"),
                           QRect(14, 12, 356, 22));
  LabelDVDTip = note(hd, "LabelDVDTip",
                     QStringLiteral("オンにすると、SD（標準画質）のビデオをHDのプロファイルで出力できます。"
                                    "画像は出力サイズまで拡大されます。"),
                     QRect(34, 38, 336, 44));
  bsSkinCheckRadioBox1 =
      check(hd, "bsSkinCheckRadioBox1", QStringLiteral("画像強化"), QRect(14, 98, 356, 22));
  bsSkinCheckRadioBox3 =
      radio(hd, "bsSkinCheckRadioBox3", QStringLiteral("通常モード"), QRect(34, 126, 330, 22));
  LabelNormalMode = note(hd, "LabelNormalMode",
                         QStringLiteral("長所：処理が速く、自然な仕上がりになります。\n"
                                        "短所：補正の効果は控えめです。"),
                         QRect(54, 150, 316, 40));
  bsSkinCheckRadioBox4 =
      radio(hd, "bsSkinCheckRadioBox4", QStringLiteral("フォースモード"), QRect(34, 198, 330, 22));
  LabelForceMode = note(hd, "LabelForceMode",
                        QStringLiteral("長所：シャープさと色をしっかり補正します。\n"
                                       "短所：時間がかかり、ノイズが目立つことがあります。"),
                        QRect(54, 222, 316, 40));
  // The two mode buttons have their own parent page, so choosing between them does not touch the
  // priority buttons. They stay disabled until bsSkinCheckRadioBox1 is checked.
  bsSkinCheckRadioBox3->setChecked(true);
  bsSkinCheckRadioBox3->setEnabled(false);
  bsSkinCheckRadioBox4->setEnabled(false);
}

// Loads the stored settings into the controls with the handlers already connected. The handlers
// write the loaded values back and set the enabled state of the controls that depend on them.
void TForm_option::FormCreate() {
  // Pages: the general page shown, its button down.
  PageControl1->setCurrentIndex(0);
  KroButton5->setDown(true);
  KroButton6->setDown(false);
  KroButton7->setDown(false);

  // All values are read before the first control is changed, because from then on the handlers
  // write to the same file.
  const SetupOptions::Values v =
      SetupOptions::readDialogValues(m_settingsFile, SetupOptions::Environment::current());
  Edit3->setText(v.soundFile);
  ComboBox2->setCurrentIndex(v.batchCount);
  grpPriority->setItemIndex(v.threadMode);
  assignChecked(Sound_complete, v.sound);
  assignChecked(update_check, v.updata);
  ComboBox3->setCurrentIndex(v.autoupdata);
  assignChecked(DVDloadtip_check, v.loadDvdTip);
  assignChecked(bsSkinCheckRadioBox2, v.gpu);

  // One entry per processor; a fresh installation uses them all.
  const int cores = SetupOptions::Environment::current().processorCount;
  {
    // Without the blocker, refilling the list would select entry 0 and ComboBox4Change would store
    // it. The stored index is set after the block, with signals on. The index is one less than the
    // core count: with 8 processors the entries "1" to "8" have indexes 0 to 7.
    const QSignalBlocker quiet(ComboBox4);
    ComboBox4->clear();
    for (int i = 1; i <= cores; ++i)
      ComboBox4->addItem(QString::number(i));
    ComboBox4->setCurrentIndex(-1);
  }
  ComboBox4->setCurrentIndex(v.cpuCore);
  ComboBox5->setCurrentIndex(v.downloadThread);
}

// Takes the menu actions that mirror ComboBox1, in the same order as its entries, and checks the
// one for the present choice at once. The pointers are kept but not owned, so the actions must
// live as long as the form can use them.
void TForm_option::setCompletionMenu(const QList<QAction *> &items) {
  m_completionMenu = items;
  ComboBox1Change();
}

QRadioButton *TForm_option::priorityButton(int index) const {
  const QRadioButton *const radios[] = {RadioButton1, RadioButton2, RadioButton3,
                                        RadioButton4, RadioButton5, RadioButton6};
  // Null for an index outside 0 to 5, so callers have to test the result.
  return index >= 0 && index < 6 ? const_cast<QRadioButton *>(radios[index]) : nullptr;
}

// Sets a box and makes sure its handler runs exactly once. Qt emits `toggled` only on a real
// change, so a box already in the wanted state has its handler called directly. For example, a new
// Sound_complete is unchecked; loading a stored false emits nothing, yet the path box still has to
// be disabled. A box missing from the chain below gets no such call.
void TForm_option::assignChecked(SkinCheckBox *box, bool checked) {
  if (box->isChecked() != checked) {
    box->setChecked(checked); // the toggled signal runs the handler
    return;
  }
  if (box == Sound_complete)
    Sound_completeClick();
  else if (box == update_check)
    update_checkClick();
  else if (box == DVDloadtip_check)
    DVDloadtip_checkClick();
  else if (box == bsSkinCheckRadioBox1)
    bsSkinCheckRadioBox1Click();
  else if (box == bsSkinCheckRadioBox2)
    bsSkinCheckRadioBox2Click();
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TForm_option::FormActivate() {
  // Records the state that cancelling returns to. It must be taken before the user can change
  // anything, since each change goes straight to the file.
  m_snapshot.completion = ComboBox1->currentIndex();
  m_snapshot.priority = grpPriority->ItemIndex();
  m_snapshot.autoupdate = ComboBox3->currentIndex();
  m_snapshot.cores = ComboBox4->currentIndex();
  m_snapshot.maxTasks = ComboBox5->currentIndex();
  m_snapshot.soundFile = Edit3->text();
  m_snapshot.sound = Sound_complete->isChecked();
  m_snapshot.update = update_check->isChecked();
  m_snapshot.dvdTip = DVDloadtip_check->isChecked();
}

void TForm_option::ComboBox2Change() {
  // The index is -1 while nothing is chosen, and that is never stored.
  if (ComboBox2->currentIndex() >= 0)
    SetupOptions::writeInteger(m_settingsFile, SetupKey::BatchCount, ComboBox2->currentIndex());
}

// The radio button only passes its index to the group; storing it is left to grpPriorityClick,
// which also serves changes made from code.
void TForm_option::RadioButtonClick(int tag) { grpPriority->setItemIndex(tag); }

void TForm_option::grpPriorityClick() {
  const int index = grpPriority->ItemIndex();
  if (index < 0) return;
  SetupOptions::writeInteger(m_settingsFile, SetupKey::ThreadMode, index);
  // Brings the radio buttons into line when the group was changed by loading, by the defaults or
  // by a restore. After a user's click the button is already checked and this does nothing.
  if (QRadioButton *r = priorityButton(index)) r->setChecked(true);
}

void TForm_option::ComboBox4Change() {
  if (ComboBox4->currentIndex() >= 0)
    SetupOptions::writeInteger(m_settingsFile, SetupKey::CpuCore, ComboBox4->currentIndex());
}

void TForm_option::bsSkinCheckRadioBox2Click() {
  SetupOptions::writeBool(m_settingsFile, SetupKey::GPU, bsSkinCheckRadioBox2->isChecked());
}

// Runs on loading and restoring too, so the path box and its browse button are enabled only while
// the sound is on. The path itself is kept when the sound is turned off.
void TForm_option::Sound_completeClick() {
  const bool on = Sound_complete->isChecked();
  Edit3->setEnabled(on);
  openfolderbutton->setEnabled(on);
  SetupOptions::writeBool(m_settingsFile, SetupKey::Sound, on);
}

QFileDialog &TForm_option::openDialog() {
  // Built on first use: a file dialog is costly to make and most sessions never browse.
  if (!OpenDialog1) {
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setNameFilter(QStringLiteral("Wave File *.wav (*.wav)"));
  }
  return *OpenDialog1;
}

void TForm_option::openfolderbuttonClick() {
  QFileDialog &dialog = openDialog();
  const QFileInfo current(Edit3->text());
  // The path can be typed by hand. When it is empty or its folder does not exist, the dialog stays
  // in the folder it had.
  if (!Edit3->text().isEmpty() && current.absoluteDir().exists()) dialog.setDirectory(current.absolutePath());
  // The hook is only given the dialog; exec() still runs afterwards and decides whether a file was
  // chosen.
  if (openDialogHook()) openDialogHook()(dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  // Setting the text also stores it, through Edit3Change.
  if (!chosen.isEmpty()) Edit3->setText(chosen.first());
}

// Runs for each change of the text, typed or set from code, so an unfinished path is stored as
// well until the next keystroke replaces it.
void TForm_option::Edit3Change() {
  SetupOptions::writeText(m_settingsFile, SetupKey::SoundFile, Edit3->text());
}

void TForm_option::ComboBox1Change() {
  const int index = ComboBox1->currentIndex();
  // Does nothing until setCompletionMenu has supplied the actions, and a shorter menu leaves the
  // later entries without effect. This choice goes to the menu and is not written to the settings
  // file.
  if (index < 0 || index > 5 || index >= m_completionMenu.size()) return;
  if (QAction *item = m_completionMenu[index]) item->setChecked(true);
}

void TForm_option::update_checkClick() {
  const bool on = update_check->isChecked();
  ComboBox3->setEnabled(on);
  SetupOptions::writeBool(m_settingsFile, SetupKey::Updata, on);
}

void TForm_option::ComboBox3Change() {
  if (ComboBox3->currentIndex() >= 0)
    SetupOptions::writeInteger(m_settingsFile, SetupKey::Autoupdata, ComboBox3->currentIndex());
}

void TForm_option::DVDloadtip_checkClick() {
  SetupOptions::writeBool(m_settingsFile, SetupKey::LoadDVDTip, DVDloadtip_check->isChecked());
}

// Only enables or disables the two mode buttons; nothing is stored here, and the chosen mode is
// kept while they are disabled.
void TForm_option::bsSkinCheckRadioBox1Click() {
  const bool on = bsSkinCheckRadioBox1->isChecked();
  bsSkinCheckRadioBox3->setEnabled(on);
  bsSkinCheckRadioBox4->setEnabled(on);
}

void TForm_option::showPage(int pageIndex, TKroButton_trun *pressed) {
  PageControl1->setCurrentIndex(pageIndex);
  for (TKroButton_trun *b : {KroButton5, KroButton6, KroButton7, KroButton9})
    if (b != pressed) b->setDown(false);
  // A button is up again by the time its `clicked` signal arrives, so the shown page's button has
  // to be put down explicitly to stay marked.
  pressed->setDown(true);
}

void TForm_option::KroButton5Click() { showPage(0, KroButton5); }
void TForm_option::KroButton6Click() { showPage(1, KroButton6); }
void TForm_option::KroButton7Click() { showPage(2, KroButton7); }
// Index 4, not 3: the empty TabSheet4 holds place 3.
void TForm_option::KroButton9Click() { showPage(4, KroButton9); }

void TForm_option::KroButton2Click() {
  // Tells closeEvent that the form is being closed by its own button. Without it, a close event
  // during these steps could restore the snapshot and undo what the user just accepted.
  m_closing = true;
  setModalResult(mrOk);
  hide();
  m_closing = false;
}

// Undoes changes by setting the controls, whose handlers write the old values back. For example,
// with priority 3 at opening, a click on index 5 stores 5 at once; cancelling sets the group to 3,
// which emits Click, stores 3 and checks RadioButton4.
void TForm_option::restoreSnapshot() {
  ComboBox1->setCurrentIndex(m_snapshot.completion);
  grpPriority->setItemIndex(m_snapshot.priority);
  Edit3->setText(m_snapshot.soundFile);
  assignChecked(Sound_complete, m_snapshot.sound);
  assignChecked(update_check, m_snapshot.update);
  ComboBox3->setCurrentIndex(m_snapshot.autoupdate);
  ComboBox4->setCurrentIndex(m_snapshot.cores);
  ComboBox5->setCurrentIndex(m_snapshot.maxTasks);
  assignChecked(DVDloadtip_check, m_snapshot.dvdTip);
}

void TForm_option::KroButton1Click() {
  // Restored before the form is hidden and its result set, so the file holds the old values by the
  // time the caller goes on.
  restoreSnapshot();
  m_closing = true;
  setModalResult(mrCancel);
  hide();
  m_closing = false;
}

// Sets the defaults through the controls, so the handlers store them immediately while the dialog
// stays open. Index 0 means no action in ComboBox1 and automatic in ComboBox2; index 1 in
// ComboBox3 means every 7 days.
void TForm_option::KroButton4Click() {
  ComboBox1->setCurrentIndex(0);
  // Joined without a separator, so this relies on the program folder's path ending with one.
  Edit3->setText(ProgramFolder::path() + QStringLiteral("Complete.wav"));
  ComboBox2->setCurrentIndex(0);
  grpPriority->setItemIndex(SetupOptions::NormalPriority);
  assignChecked(Sound_complete, true);
  assignChecked(update_check, true);
  ComboBox3->setCurrentIndex(1);
  assignChecked(DVDloadtip_check, true);
}

// ---------------------------------------------------------------------------------------------

void TForm_option::showEvent(QShowEvent *e) {
  // A spontaneous show event comes from the window system, for example when a minimised window
  // returns. Taking the snapshot again then would make the user's unfinished changes the state
  // that cancelling restores.
  if (!e->spontaneous()) {
    centreOver(mainWindow());
    FormActivate();
  }
  FramelessWindow::showEvent(e);
}

void TForm_option::closeEvent(QCloseEvent *e) {
  // Closed by the window manager: the same as the close button.
  if (!m_closing && isVisible()) {
    // Reached only while the form is still visible and no button is closing it. Once a button has
    // hidden the form, a later close must not restore anything, or it would undo an OK.
    restoreSnapshot();
  }
  FramelessWindow::closeEvent(e);
}

void TForm_option::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    // Escape acts as Cancel and goes no further, so the base class does not handle the key as
    // well.
    KroButton1Click();
    return;
  }
  FramelessWindow::keyPressEvent(e);
}

// Starts an update check and returns true, or returns false when one is already running. A check
// made while the program starts up is quiet: it shows no wait window and does not report failure.
bool TForm_option::Button_nowClick() {
  const bool quiet = startingUp && startingUp();
  if (m_checker->running()) {
    // Someone asks now: the running check reports like theirs.
    m_checkQuiet = m_checkQuiet && quiet;
    return false;
  }
  m_checkQuiet = quiet;
  if (!quiet)
    if (TForm_wait *busy = onDemand(Form_wait)) busy->show();
  // Stays disabled until updateCheckFinished enables it again.
  Button_now->setEnabled(false);
  const QString current =
      Form_about ? Form_about->ver->text() : QString::fromLatin1(UpdateCheck::ProgramVersion);
  m_checker->start(UpdateCheck::site(m_settingsFile), current);
  return true;
}

// Ends a check whatever its result: the button and the wait window are reset first, then a newer
// version is noted and handed to Form28. The window is only filled here, not shown.
void TForm_option::updateCheckFinished(bool ok, bool newer, const QString &version, const QString &headline) {
  Button_now->setEnabled(true);
  if (Form_wait) Form_wait->hide();
  if (ok && newer) {
    NewVersionFound = true;
    if (Form28) {
      const QString current =
          Form_about ? Form_about->ver->text() : QString::fromLatin1(UpdateCheck::ProgramVersion);
      Form28->setFindings(headline, version, current);
    }
  }
  // Asked by the user: a check that learnt nothing says so instead of claiming the newest version.
  if (!ok && !m_checkQuiet)
    Prompt::system(QStringLiteral("Tips"),
                   QString::fromUtf16(u"サーバーが利用できない、後でもう一度お試しください!"));
  // Sent last, when NewVersionFound and Form28 are already up to date for the receivers. `ok` says
  // that the check got an answer, not that a newer version exists.
  emit updateCheckDone(ok);
}
