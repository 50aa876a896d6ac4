#include "ui/notices/EndNotice.h"

#include "controls/PictureButton.h"
#include "core/SetupOptions.h"
#include "platform/Art.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"
#include "platform/Shell.h"

#include <QBackingStore>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

TForm_end_tip_reg *Form_end_tip_reg = nullptr;

TForm_end_tip_reg::TForm_end_tip_reg(const ProgramState &state, QWidget *parent)
    : FramelessWindow(parent, true), m_state(state) {
  setObjectName(QStringLiteral("Form_end_tip_reg"));
  setWindowTitle(QStringLiteral("Vantiro"));
  setBackground(Art::image(QStringLiteral("end_tip_back")));
  setFixedSize(782, 510);
  setRoundedOutline(false); // a plain rectangle

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(16);
  Label1->setFont(f);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette pal = Label1->palette();
  pal.setColor(QPalette::WindowText, palette::text);
  Label1->setPalette(pal);
  Label1->setGeometry(154, 41, 600, 60);
  // Presses on the label drag the window like the background around it.
  Label1->setAttribute(Qt::WA_TransparentForMouseEvents);

  KroButton1 =
      TKroButton::create(this, "KroButton1", "end_tip_open", QStringLiteral("保存先を開く"), {178, 460});
  kwosys_max = TKroButton::create(this, "kwosys_max", "end_tip_close", QStringLiteral("閉じる"), {754, 9});
  KroButton3 =
      TKroButton::create(this, "KroButton3", "end_tip_never", QStringLiteral("今後表示しない"), {477, 469});
  connect(KroButton1, &QAbstractButton::clicked, this, &TForm_end_tip_reg::KroButton1Click);
  connect(kwosys_max, &QAbstractButton::clicked, this, &TForm_end_tip_reg::kwosys_maxClick);
  connect(KroButton3, &QAbstractButton::clicked, this, &TForm_end_tip_reg::KroButton3Click);

  m_prepare = new QTimer(this);
  m_prepare->setInterval(0);
  connect(m_prepare, &QTimer::timeout, this, [this] {
    static const QStringList pieces = preparedPieces();
    if (m_preparedPieces >= pieces.size()) {
      prepareWindowMemory();
      return m_prepare->stop();
    }
    // Drawn as the label draws its text, into a picture nobody sees.
    QImage scratch(Label1->size(), QImage::Format_RGB32);
    QPainter p(&scratch);
    p.setFont(Label1->font());
    p.drawText(scratch.rect(), int(Label1->alignment()) | Qt::TextWordWrap, pieces[m_preparedPieces++]);
  });
}

QStringList TForm_end_tip_reg::preparedPieces() {
  const QStringList lines{countLine(1, false), countLine(10, false), countLine(0, true),
                          noticeText({}).mid(1), QStringLiteral("0123456789")};
  // The characters of each script apart first: each script's fallback faces are searched and
  // loaded in a step of their own. Characters common to scripts go with the script before them,
  // as text layout takes them.
  QList<QChar::Script> scripts;
  QStringList sets;
  for (const QString &line : lines) {
    int current = -1;
    for (const QChar c : line) {
      const QChar::Script script = c.script();
      if (script > QChar::Script_Common || current < 0) {
        current = int(scripts.indexOf(script));
        if (current < 0) {
          current = int(scripts.size());
          scripts.append(script);
          sets.append(QString());
        }
      }
      if (!sets[current].contains(c)) sets[current] += c;
    }
  }
  return sets + lines;
}

void TForm_end_tip_reg::prepareWindowMemory() {
  // The window's picture memory made and written once while hidden (nothing reaches the screen): its
  // first showing paints into memory the system has paged in already.
  create();
  QBackingStore *store = backingStore();
  if (!store) return;
  store->resize(size());
  store->beginPaint(QRegion(rect()));
  if (QPaintDevice *device = store->paintDevice()) QPainter(device).fillRect(rect(), Qt::black);
  store->endPaint();
}

void TForm_end_tip_reg::prepareText() {
  // The fonts stay loaded: once is enough.
  if (m_preparedPieces == 0) m_prepare->start();
}

bool TForm_end_tip_reg::preparingText() const { return m_prepare->isActive(); }

QString TForm_end_tip_reg::outputFolder(const ProgramState &state) {
  const auto env = SetupOptions::Environment::current(state.DataFolder);
  return SetupOptions::readValue(state.settingsFile(), SetupOptions::keySpec(SetupKey::OutputDIR, env))
      .toString();
}

QString TForm_end_tip_reg::countLine(int finished, bool merged) {
  if (merged) return QStringLiteral("タスクはマージしました!");
  if (finished == 1) return QStringLiteral("1タスクが終了しました。");
  if (finished > 1) return QString::number(finished) + QStringLiteral(" タスクが終了しました。");
  return {};
}

QString TForm_end_tip_reg::noticeText(const QString &countLine) {
  return countLine + QStringLiteral("\r") +
         QStringLiteral("「保存先を開く」をクリックして、変換されたファイルを確認してください。");
}

QString TForm_end_tip_reg::questionText(const QString &countLine) {
  return countLine + QStringLiteral("\r") + QStringLiteral("出力フォルダを開きますか?");
}

QString TForm_end_tip_reg::neverAgainQuestion() {
  return QStringLiteral("今後、このお知らせを表示しませんか?");
}

void TForm_end_tip_reg::showEvent(QShowEvent *e) {
  if (!e->spontaneous()) FormShow();
  FramelessWindow::showEvent(e);
}

void TForm_end_tip_reg::FormShow() {
  centreOver(FramelessWindow::mainWindow());
  // The caption's line breaks may come as "\r".
  QString text = windowTitle();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Label1->setText(text);
  raise();
  activateWindow();
}

void TForm_end_tip_reg::KroButton1Click() {
  // The finished file selected in its folder, else the output folder itself; the notice stays.
  if (!m_state.LastOutputFile.isEmpty() && QFileInfo(m_state.LastOutputFile).isFile()) {
    Shell::showInFileManager(m_state.LastOutputFile);
    return;
  }
  Shell::openFolder(outputFolder(m_state));
}

void TForm_end_tip_reg::kwosys_maxClick() { setModalResult(1); }

void TForm_end_tip_reg::KroButton3Click() {
  // Yes / No: the program's own box with OK and Cancel.
  if (Prompt::tips(1, neverAgainQuestion()) != 2) return;
  SetupOptions::writeInteger(m_state.settingsFile(), SetupKey::ENDTips, 1);
  setModalResult(1);
}
