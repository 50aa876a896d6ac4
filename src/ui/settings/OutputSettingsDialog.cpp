#include "ui/settings/OutputSettingsDialog.h"

#include "ui/mainwindow/MainWindow.h"
#include "core/ProfileOffers.h"
#include "core/TextHelpers.h"
#include "controls/PictureButton.h"
#include "controls/ToggleButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "platform/Prompt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <cmath>

TForm_Set *Form_Set = nullptr;

namespace {
constexpr int formWidth = 750, formHeight = 455;
// Columns and rows of the controls.
constexpr int colA = 24, colB = 258, colC = 500, listW = 190, listWideW = 226, listH = 22;
constexpr int row1 = 68, row2 = 111, row3 = 150, row4 = 250, row5 = 293, labelRise = 18;
constexpr int buttonTop = 414;

const QString kSmartFit = QStringLiteral("スマートフィット");

QFont uiFont() { return Fonts::font(QStringLiteral("MS UI Gothic"), 12); }

template <typename W> W *named(W *w, const char *name, QRect place) {
  w->setObjectName(QLatin1String(name));
  w->setGeometry(place);
  return w;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QRect place) {
  auto *l = named(new QLabel(text, parent), name, place);
  l->setTextFormat(Qt::PlainText);
  l->setFont(uiFont());
  return l;
}

SkinComboBox *list(QWidget *parent, const char *name, const QString &accessible, QRect place) {
  auto *c = named(new SkinComboBox(parent), name, place);
  c->setFont(uiFont());
  c->setAccessibleName(accessible);
  return c;
}

QLineEdit *edit(QWidget *parent, const char *name, const QString &accessible, QRect place) {
  auto *e = named(new QLineEdit(parent), name, place);
  e->setFont(uiFont());
  e->setAccessibleName(accessible);
  e->hide();
  return e;
}

SkinCheckBox *box(QWidget *parent, const char *name, const QString &accessible, QPoint at) {
  auto *b = named(new SkinCheckBox(parent), name, QRect(at, QSize(20, 20)));
  b->setAccessibleName(accessible);
  return b;
}

TKroButton_trun *toggle(QWidget *parent, const char *name, const QString &accessible, QPoint at) {
  auto *t = new TKroButton_trun(parent);
  t->setObjectName(QLatin1String(name));
  t->setPicture(Art::image(QStringLiteral("settings_custom")));
  t->setAccessibleName(accessible);
  t->setToolTip(accessible);
  t->move(at);
  return t;
}

QString sizeText(int width, int height) { return QString::number(width) + u'*' + QString::number(height); }

// Integer division truncating toward zero, as the bitrate texts are made.
QString kbpsText(int64_t bitrate) { return QString::number(bitrate / 1000) + QStringLiteral(" kbps"); }

// "\r" separated lines of a hint.
QString hintText(const QString &text) {
  QString out = text;
  out.replace(u'\r', u'\n');
  return out;
}

// Sets SettingsUpdating for a scope and puts the previous value back.
class UpdatingScope {
public:
  explicit UpdatingScope(bool &flag) : m_flag(flag), m_was(flag) { flag = true; }
  ~UpdatingScope() { m_flag = m_was; }
  UpdatingScope(const UpdatingScope &) = delete;
  UpdatingScope &operator=(const UpdatingScope &) = delete;

private:
  bool &m_flag;
  bool m_was;
};

bool converting() { return Haldorin && Haldorin->isConverting(); }
} // namespace

// ---------------------------------------------------------------------------------------------

TForm_Set::TForm_Set(ProgramState &state, QWidget *parent) : FramelessWindow(parent, true), m_state(state) {
  setObjectName(QStringLiteral("Form_Set"));
  setWindowTitle(QStringLiteral("出力設定"));
  setBackground(Art::image(QStringLiteral("settings_back")));
  setFixedSize(formWidth, formHeight);
  setRoundedOutline(true);
  setDragBand(20);

  setPalette(palette::dialogPalette(palette()));

  createControls();
  connectHandlers();
}

TForm_Set::~TForm_Set() {
  if (Form_Set == this) Form_Set = nullptr;
}

void TForm_Set::createControls() {
  // Video: size, encoder, aspect ratio.
  Label4 = label(this, "Label4", QStringLiteral("解像度:"), QRect(colA, row1 - labelRise, listW, 16));
  Video_size1 = list(this, "Video_size1", QStringLiteral("解像度"), QRect(colA, row1, listW, listH));
  WIDTH_C = edit(this, "WIDTH_C", QStringLiteral("幅"), QRect(colA, row1, 84, listH));
  label_c = label(this, "label_c", QStringLiteral("X"), QRect(colA + 88, row1 + 3, 14, 16));
  label_c->setAlignment(Qt::AlignCenter);
  label_c->hide();
  height_c = edit(this, "height_c", QStringLiteral("高さ"), QRect(colA + listW - 84, row1, 84, listH));
  KroButton_trun1 =
      toggle(this, "KroButton_trun1", QStringLiteral("カスタム解像度"), QPoint(colA + listW + 6, row1 + 2));
  Label1 = label(this, "Label1", QStringLiteral("エンコーダー:"), QRect(colB, row1 - labelRise, listW, 16));
  Video_Encoder =
      list(this, "Video_Encoder", QStringLiteral("ビデオエンコーダー"), QRect(colB, row1, listW, listH));
  Label12 =
      label(this, "Label12", QStringLiteral("アスペクト比:"), QRect(colC, row1 - labelRise, listWideW, 16));
  AspectRatio =
      list(this, "AspectRatio", QStringLiteral("アスペクト比"), QRect(colC, row1, listWideW, listH));
  AspectRatio->addItems({QStringLiteral("オート"), QStringLiteral("4:3"), QStringLiteral("16:9"),
                         QStringLiteral("37:20"), QStringLiteral("47:20")});

  // Video: bitrate (or VBR quality), frame rate, norm.
  Label5 = label(this, "Label5", QStringLiteral("ビットレート:"), QRect(colA, row2 - labelRise, listW, 16));
  video_quality1 =
      list(this, "video_quality1", QStringLiteral("ビデオビットレート"), QRect(colA, row2, listW, listH));
  Vbr_value = list(this, "Vbr_value", QStringLiteral("VBR品質"), QRect(colA, row2, listW, listH));
  Vbr_value->addItems({QStringLiteral("最高"), QStringLiteral("ミディアム"), QStringLiteral("最低")});
  Vbr_value->hide();
  Label2 = label(this, "Label2", QStringLiteral("フレームレート:"), QRect(colB, row2 - labelRise, listW, 16));
  Video_FrameRate =
      list(this, "Video_FrameRate", QStringLiteral("フレームレート"), QRect(colB, row2, listW, listH));
  fps_edit =
      edit(this, "fps_edit", QStringLiteral("カスタムフレームレート"), QRect(colB, row2, listW, listH));
  KroButton_trun2 = toggle(this, "KroButton_trun2", QStringLiteral("カスタムフレームレート"),
                           QPoint(colB + listW + 6, row2 + 2));
  Label10 = label(this, "Label10", QStringLiteral("ノーム:"), QRect(colC, row2 - labelRise, listWideW, 16));
  Norm = list(this, "Norm", QStringLiteral("ノーム"), QRect(colC, row2, listWideW, listH));
  Norm->addItems({QStringLiteral("オート"), QStringLiteral("PAL"), QStringLiteral("NTSC")});

  // Video switches, each with its caption beside it.
  VBR_CHECK = box(this, "VBR_CHECK", QStringLiteral("VBR"), QPoint(colA, row3));
  Label24 = label(this, "Label24", QStringLiteral("VBR"), QRect(colA + 22, row3 + 2, 40, 16));
  best_check = box(this, "best_check", QStringLiteral("ロスレスモード"), QPoint(colA + 76, row3));
  Label8 = label(this, "Label8", QStringLiteral("ロスレスモード"), QRect(colA + 98, row3 + 2, 110, 16));
  Deinterlace_check = box(this, "Deinterlace_check", QStringLiteral("デインターレース"), QPoint(colB, row3));
  Label20 = label(this, "Label20", QStringLiteral("デインターレース"), QRect(colB + 22, row3 + 2, 140, 16));
  Label24->setToolTip(hintText(QStringLiteral("可変ビットレート（VBR）とは、音声およびビデオのエンコードに使"
                                              "用 \rされるビットレートに関連するテレコミュ"
                                              "ニケーションとコンピューティング\rの用語です。固定ビットレート"
                                              "（CBR） と比べると、VBRファイルは時間\rセ"
                                              "グメントごとに出力データの量を変化されます。VBRは、高いビット"
                                              "レート\rを許可し（したがって、より多くのス"
                                              "トレージスペースが必要です）、\rメディアファイルにもっと複雑な"
                                              "セグメントを割り当てます。 より少ない\rス"
                                              "ペースが複雑ではないセグメントを割り当てます。これらのビットレ"
                                              "ート \rの平均値は、ファイルの平均ビットレー"
                                              "トを生成するように計算する\rことができます。 ")));
  Label8->setToolTip(hintText(QStringLiteral(
      "ロスレスモードは、元のビデオ品質に基づいて、理想的な品質レベルにビデオをインテリジェントに変換するモー"
      "ドで"
      "す。\r1.HiFiオーディオとビデオ：入力ビデオファイルの99.5％以上の品質率を維持します。\r2."
      "高品質のビデオを"
      "変換することを適用します。\r3.変換を完了するまでにもっと時間がかかることがあります。")));
  for (QLabel *l : {Label24, Label8, Label20})
    l->installEventFilter(this);
  best_check->setEnabled(false);
  Label8->setEnabled(false);

  // Audio.
  Label6 = label(this, "Label6", QStringLiteral("エンコーダー:"), QRect(colA, row4 - labelRise, listW, 16));
  Audio_Encoder =
      list(this, "Audio_Encoder", QStringLiteral("オーディオエンコーダー"), QRect(colA, row4, listW, listH));
  Label14 = label(this, "Label14", QStringLiteral("ビットレート:"), QRect(colB, row4 - labelRise, listW, 16));
  audio_quality1 =
      list(this, "audio_quality1", QStringLiteral("オーディオビットレート"), QRect(colB, row4, listW, listH));
  Label13 =
      label(this, "Label13", QStringLiteral("サンプルレート:"), QRect(colC, row4 - labelRise, listWideW, 16));
  Audio_SampleRate =
      list(this, "Audio_SampleRate", QStringLiteral("サンプルレート"), QRect(colC, row4, listWideW, listH));
  Label3 = label(this, "Label3", QStringLiteral("チャンネル:"), QRect(colA, row5 - labelRise, listW, 16));
  Channels = list(this, "Channels", QStringLiteral("チャンネル"), QRect(colA, row5, listW, listH));

  // Volume and mute.
  Image1 = TKroButton::create(this, "Image1", "settings_sound_on", QStringLiteral("ミュート"),
                              QPoint(colB, row5 - 1));
  Image2 = TKroButton::create(this, "Image2", "settings_sound_off", QStringLiteral("ミュート解除"),
                              QPoint(colB, row5 - 1));
  Image2->hide();
  TrackBar1 = named(new QSlider(Qt::Horizontal, this), "TrackBar1", QRect(colB + 32, row5, 196, listH));
  TrackBar1->setRange(0, 20);
  TrackBar1->setValue(10);
  TrackBar1->setPageStep(1);
  TrackBar1->setAccessibleName(QStringLiteral("音量"));
  TrackBar1->setStyleSheet(
      QStringLiteral("QSlider::groove:horizontal { height: 4px; background: %1; border-radius: 2px; }"
                     "QSlider::sub-page:horizontal { background: %2; border-radius: 2px; }"
                     "QSlider::sub-page:horizontal:disabled { background: %3; }"
                     "QSlider::handle:horizontal { width: 12px; margin: -5px 0; border-radius: 6px;"
                     " background: %4; border: 1px solid %2; }"
                     "QSlider::handle:horizontal:hover { background: %5; }"
                     "QSlider::handle:horizontal:disabled { background: %3; border-color: %3; }")
          .arg(palette::ink.name(), palette::accent.name(), palette::disabled.name(), palette::text.name(),
               palette::accentHi.name()));
  Label7 = label(this, "Label7", QStringLiteral("100%"), QRect(colB + 234, row5 + 3, 48, 16));

  // Buttons.
  DEFAULT_BUTTON = TKroButton::create(this, "DEFAULT_BUTTON", "btn_default", QStringLiteral("初期設定"),
                                      QPoint(colA, buttonTop));
  SAVE_BUTTON = TKroButton::create(this, "SAVE_BUTTON", "settings_save", QStringLiteral("プロファイル保存"),
                                   QPoint(colA + 88, buttonTop));
  ok_button = TKroButton::create(this, "ok_button", "btn_ok", QStringLiteral("OK"), QPoint(552, buttonTop));
  cancel_button = TKroButton::create(this, "cancel_button", "btn_cancel", QStringLiteral("キャンセル"),
                                     QPoint(642, buttonTop));
  kwosys_max = TKroButton::create(this, "kwosys_max", "btn_close", QStringLiteral("閉じる"),
                                  QPoint(formWidth - 26, 1));
  for (TKroButton *b : {DEFAULT_BUTTON, SAVE_BUTTON, ok_button, cancel_button, kwosys_max})
    b->setToolTip(b->accessibleName());
}

void TForm_Set::connectHandlers() {
  for (SkinComboBox *c : {Video_size1, Video_Encoder, video_quality1, Video_FrameRate, AspectRatio, Channels,
                          Audio_Encoder, audio_quality1, Audio_SampleRate, Norm})
    connect(c, &QComboBox::currentTextChanged, this, &TForm_Set::Video_size1Change);
  for (QLineEdit *e : {WIDTH_C, height_c, fps_edit})
    connect(e, &QLineEdit::textChanged, this, &TForm_Set::Video_size1Change);
  connect(best_check, &QAbstractButton::toggled, this, &TForm_Set::Video_size1Change);
  connect(VBR_CHECK, &QAbstractButton::toggled, this, &TForm_Set::VBR_CHECKClick);
  connect(Deinterlace_check, &QAbstractButton::toggled, this, &TForm_Set::Deinterlace_checkClick);
  connect(Vbr_value, &QComboBox::currentIndexChanged, this, &TForm_Set::Vbr_valueChange);
  connect(KroButton_trun1, &QAbstractButton::clicked, this, &TForm_Set::KroButton_trun1Click);
  connect(KroButton_trun2, &QAbstractButton::clicked, this, &TForm_Set::KroButton_trun2Click);
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm_Set::TrackBar1Change);
  connect(Image1, &QAbstractButton::clicked, this, &TForm_Set::Image1Click);
  connect(Image2, &QAbstractButton::clicked, this, &TForm_Set::Image2Click);
  connect(DEFAULT_BUTTON, &QAbstractButton::clicked, this, &TForm_Set::DEFAULT_BUTTONClick);
  connect(SAVE_BUTTON, &QAbstractButton::clicked, this, &TForm_Set::SAVE_BUTTONClick);
  connect(ok_button, &QAbstractButton::clicked, this, &TForm_Set::ok_buttonClick);
  connect(cancel_button, &QAbstractButton::clicked, this, &TForm_Set::cancel_buttonClick);
  connect(kwosys_max, &QAbstractButton::clicked, this, &TForm_Set::cancel_buttonClick);
}

// ---------------------------------------------------------------------------------------------
// Filling.

void TForm_Set::select(SkinComboBox *box, const QString &text) {
  const QString before = box->currentText();
  {
    const QSignalBlocker quiet(box);
    const int at = box->findText(text, Qt::MatchExactly);
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
  }
  if (box->currentText() != before) Video_size1Change();
}

void TForm_Set::selectIndex(SkinComboBox *box, int index) {
  const QString before = box->currentText();
  {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
  }
  if (box->currentText() != before) Video_size1Change();
}

void TForm_Set::fillAndSelect(SkinComboBox *box, const QStringList &items, const QString &text) {
  // Compared with the text shown before the refill: an unchanged selection runs nothing.
  const QString before = box->currentText();
  {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    const int at = box->findText(text, Qt::MatchExactly);
    box->setCurrentIndex(at >= 0 ? at : (box->count() > 0 ? 0 : -1));
  }
  if (box->currentText() != before) Video_size1Change();
}

void TForm_Set::FillSettingsFromTask(const TFormat &p, TDVDItem &t) {
  // The profile's own entry, when it is one of the catalogue, takes the stored-back lists.
  TFormat *entry = nullptr;
  if (!m_state.Formats.empty() && &p >= m_state.Formats.data() &&
      &p < m_state.Formats.data() + m_state.Formats.size())
    entry = &m_state.Formats[size_t(&p - m_state.Formats.data())];

  // Size, with the custom size when the profile allows it.
  QStringList sizes = profileOffers(p.Resolution);
  showCustomSize(false);
  // A profile without a custom offer also takes the toggle up, so no hidden custom size stays on.
  if (hasCustomItem(sizes)) {
    sizes.removeAt(1);
    KroButton_trun1->setEnabled(true);
    KroButton_trun1->setDown(false);
    WIDTH_C->setText(QString::number(t.S_WIDTH));
    height_c->setText(QString::number(t.S_HEIGHT));
  } else {
    KroButton_trun1->setEnabled(false);
    KroButton_trun1->setDown(false);
  }
  const QString size = sizeText(t.Width, t.Height);
  if (sizes.contains(size) || t.Width == t.S_WIDTH || t.Height == t.S_HEIGHT || t.Width == -1 ||
      t.Height == -1 || !KroButton_trun1->isEnabled()) {
    // A size outside the list shows as the first item unless a custom size can hold it.
    fillAndSelect(Video_size1, sizes, size);
  } else {
    KroButton_trun1->setDown(true);
    WIDTH_C->setText(QString::number(t.Width));
    height_c->setText(QString::number(t.Height));
    showCustomSize(true);
    fillAndSelect(Video_size1, sizes, QString());
  }

  // The main window's quality slider.
  if (Haldorin) Haldorin->SetQC(t);

  // Video bitrate.
  fillAndSelect(video_quality1, profileOffers(p.VideoBitrate), kbpsText(t.Video_Bitrate));

  // Frame rate, with the custom rate when the profile allows it.
  QStringList rates = profileOffers(p.FrameRate);
  showCustomRate(false);
  if (hasCustomItem(rates)) {
    rates.removeAt(1);
    KroButton_trun2->setEnabled(true);
    KroButton_trun2->setDown(false);
    fps_edit->setText(FloatToDotStr(t.s_Frame_Rate));
  } else {
    KroButton_trun2->setEnabled(false);
    KroButton_trun2->setDown(false);
  }
  const QString rate = FloatToDotStr(t.Frame_Rate) + QStringLiteral(" fps");
  if (!rates.contains(rate) && t.Frame_Rate != t.s_Frame_Rate && t.Frame_Rate > 0 &&
      KroButton_trun2->isEnabled()) {
    KroButton_trun2->setDown(true);
    fps_edit->setText(FloatToDotStr(t.Frame_Rate));
    showCustomRate(true);
    fillAndSelect(Video_FrameRate, rates, QString());
  } else {
    fillAndSelect(Video_FrameRate, rates, rate);
  }

  // Video encoder; an empty list offers the placeholder alone.
  QString videoEncoders = p.VideoEnclist;
  if (videoEncoders.isEmpty()) {
    videoEncoders = QStringLiteral("-1");
    if (entry) entry->VideoEnclist = videoEncoders;
  }
  if (t.VideoEncoder.isEmpty()) t.VideoEncoder = QStringLiteral("-1");
  fillAndSelect(Video_Encoder, profileOffers(videoEncoders), t.VideoEncoder);

  // Audio bitrate, sample rate, channels.
  fillAndSelect(audio_quality1, profileOffers(p.AudioBitrate),
                FloatToDotStr(double(t.Audio_Bitrate) / 1000) + QStringLiteral(" kbps"));
  fillAndSelect(Audio_SampleRate, profileOffers(p.SampleRate),
                QString::number(t.Sample_Rate) + QStringLiteral(" Hz"));
  fillAndSelect(Channels, profileOffers(p.Channel), channelsText(t.Channels));

  // Audio encoder; an empty list offers "Default" alone.
  QString audioEncoders = p.AudioEnclist;
  if (audioEncoders.isEmpty()) {
    audioEncoders = QStringLiteral("Default");
    if (entry) entry->AudioEnclist = audioEncoders;
  }
  if (t.AudioEncoder.isEmpty()) t.AudioEncoder = QStringLiteral("-1");
  fillAndSelect(Audio_Encoder, profileOffers(audioEncoders), t.AudioEncoder);

  // Norm: the profile's value is the item index.
  selectIndex(Norm, p.Norm);
}

void TForm_Set::applyProfileSwitches(const TFormat &p) {
  if (p.VBR >= 0) {
    VBR_CHECK->setChecked(true);
    if (p.VBR < Vbr_value->count()) Vbr_value->setCurrentIndex(p.VBR);
  } else {
    VBR_CHECK->setChecked(false);
  }
  best_check->setChecked(p.best);
  Deinterlace_check->setChecked(p.Deinterlace);
}

void TForm_Set::setOutputControlsEnabled(bool enabled) {
  for (QWidget *w :
       std::initializer_list<QWidget *>{Video_size1,     video_quality1,   Video_FrameRate,  Video_Encoder,
                                        AspectRatio,     audio_quality1,   Audio_SampleRate, Channels,
                                        Audio_Encoder,   TrackBar1,        VBR_CHECK,        Vbr_value,
                                        best_check,      Label8,           Label24,          Norm,
                                        WIDTH_C,         height_c,         fps_edit,         KroButton_trun1,
                                        KroButton_trun2, Deinterlace_check})
    w->setEnabled(enabled);
  // Quietly: the change handler would turn the video controls back on.
  if (!enabled) {
    const QSignalBlocker quiet(best_check);
    best_check->setChecked(false);
  }
}

SettingsDialogValues TForm_Set::values() const {
  SettingsDialogValues v;
  v.videoSize = Video_size1->currentText();
  v.videoBitrate = video_quality1->currentText();
  v.videoEncoder = Video_Encoder->currentText();
  v.frameRate = Video_FrameRate->currentText();
  v.aspectRatio = AspectRatio->currentText();
  // The norm is its item index: 0 auto, 1 PAL, 2 NTSC; no choice keeps the task's value.
  v.norm = Norm->currentIndex() >= 0 ? QString::number(Norm->currentIndex()) : QString();
  v.audioEncoder = Audio_Encoder->currentText();
  v.audioBitrate = audio_quality1->currentText();
  v.sampleRate = Audio_SampleRate->currentText();
  v.channels = Channels->currentText();
  v.volumePosition = TrackBar1->value();
  v.customSize = KroButton_trun1->Down() && KroButton_trun1->isEnabled();
  v.customWidth = WIDTH_C->text();
  v.customHeight = height_c->text();
  v.customRate = KroButton_trun2->Down() && KroButton_trun2->isEnabled();
  v.customFps = fps_edit->text();
  return v;
}

EstimateContext TForm_Set::estimateContext() const {
  EstimateContext c;
  c.switches.lossless = best_check->isChecked();
  c.switches.compress = Haldorin && Haldorin->KroButton_trun1 && Haldorin->KroButton_trun1->Down();
  c.switches.compressPercent = m_state.CompressPercent;
  if (m_copyTest) c.isCopy = [this](TDVDItem &t) { return m_copyTest(t, *this); };
  return c;
}

// ---------------------------------------------------------------------------------------------
// The change handler.

void TForm_Set::Video_size1Change() {
  // The lossless mode only where the bitrate follows the source.
  const bool smart = video_quality1->currentText() == kSmartFit;
  best_check->setEnabled(smart);
  Label8->setEnabled(smart);

  // The custom frame rate keeps two decimals; a trailing point waits for the next digit.
  const QString fps = fps_edit->text();
  if (!fps.isEmpty() && !fps.endsWith(u'.')) {
    bool ok = false;
    double f = fps.toDouble(&ok);
    if (!ok || !std::isfinite(f)) f = 25;
    const QString rounded = FloatToDotStr(std::nearbyint(f * 100) / 100);
    if (rounded != fps) {
      const QSignalBlocker quiet(fps_edit);
      fps_edit->setText(rounded);
    }
    fps_edit->setCursorPosition(int(fps_edit->text().size()));
  }

  // Nothing is written while a conversion runs.
  SettingsChanged = true;
  const bool running = converting();
  // The start button only for a list that has tasks.
  if (Haldorin && Haldorin->run_button && !running && Haldorin->TaskList && !Haldorin->TaskList->isEmpty())
    Haldorin->run_button->setEnabled(true);

  // An audio-only profile has no video controls.
  const QString size = Video_size1->currentText();
  const bool audioOnly = size == QStringLiteral("0*0");
  for (QWidget *w :
       std::initializer_list<QWidget *>{Video_size1, video_quality1, Video_FrameRate, Video_Encoder,
                                        AspectRatio, VBR_CHECK, Vbr_value, Norm, Deinterlace_check})
    w->setEnabled(!audioOnly);
  if (audioOnly) {
    KroButton_trun1->setEnabled(false);
    KroButton_trun2->setEnabled(false);
  }

  // No per-task editing for these encoders and sizes.
  const QString encoder = Video_Encoder->currentText().toLower();
  m_state.EditToolsLocked = encoder == QStringLiteral("h265") || encoder == QStringLiteral("vp9") ||
                            size == QStringLiteral("3840*2160") || size == QStringLiteral("7680*4320");

  // No VBR for these encoders (any part of the list text counts).
  if (!encoder.isEmpty() && QStringLiteral("h264,h265,vp9,vp8,webm").contains(encoder)) {
    {
      const QSignalBlocker quiet(VBR_CHECK);
      VBR_CHECK->setChecked(false);
    }
    VBR_CHECK->setEnabled(false);
    video_quality1->show();
    Vbr_value->hide();
  } else if (!audioOnly) {
    VBR_CHECK->setEnabled(true);
  }

  // Every task takes the values.
  if (m_state.SettingsUpdating || running || !Haldorin || !Haldorin->TaskList) return;
  ::TaskList &tasks = *Haldorin->TaskList;
  const PassResult result = DialogPass(tasks, values(), estimateContext());
  applyPassResult(result);
  if (result.qualityPosition) Haldorin->SetQCFromSizeText(size);
  Haldorin->repaintList();
}

void TForm_Set::applyPassResult(const PassResult &result) {
  {
    const UpdatingScope updating(m_state.SettingsUpdating);
    if (result.customWidth) WIDTH_C->setText(*result.customWidth);
    if (result.customHeight) height_c->setText(*result.customHeight);
    if (result.customFps) fps_edit->setText(*result.customFps);
  }
  if (result.compression && Haldorin) Haldorin->applyCompressionState(*result.compression);
}

// ---------------------------------------------------------------------------------------------
// Other handlers.

void TForm_Set::showCustomSize(bool on) {
  if (on) {
    WIDTH_C->move(WIDTH_C->x(), row1);
    height_c->move(height_c->x(), row1);
    label_c->move(label_c->x(), row1 + 3);
  }
  WIDTH_C->setVisible(on);
  height_c->setVisible(on);
  label_c->setVisible(on);
  Video_size1->setVisible(!on);
}

void TForm_Set::showCustomRate(bool on) {
  if (on) fps_edit->move(fps_edit->x(), row2);
  fps_edit->setVisible(on);
  Video_FrameRate->setVisible(!on);
}

void TForm_Set::KroButton_trun1Click() {
  showCustomSize(KroButton_trun1->Down());
  if (KroButton_trun1->Down()) WIDTH_C->setFocus();
  Video_size1Change();
}

void TForm_Set::KroButton_trun2Click() {
  showCustomRate(KroButton_trun2->Down());
  if (KroButton_trun2->Down()) fps_edit->setFocus();
  Video_size1Change();
}

void TForm_Set::VBR_CHECKClick() {
  SettingsChanged = true;
  const bool on = VBR_CHECK->isChecked();
  if (on) {
    Vbr_value->move(Vbr_value->x(), row2);
    Vbr_value->raise();
  }
  Vbr_value->setVisible(on);
  video_quality1->setVisible(!on);
  Video_size1Change();
}

void TForm_Set::Vbr_valueChange() { SettingsChanged = true; }

void TForm_Set::Deinterlace_checkClick() { SettingsChanged = true; }

void TForm_Set::TrackBar1Change() {
  Label7->setText(QString::number(TrackBar1->value() * 10) + u'%');
  Video_size1Change();
}

void TForm_Set::setMuted(bool muted) {
  m_state.AudioMuted = muted;
  Image2->setVisible(muted);
  Image1->setVisible(!muted);
  TrackBar1->setEnabled(!muted);
}

void TForm_Set::Image1Click() {
  SettingsChanged = true;
  setMuted(true);
}

void TForm_Set::Image2Click() {
  SettingsChanged = true;
  setMuted(false);
}

bool TForm_Set::eventFilter(QObject *watched, QEvent *event) {
  // A click on a switch's caption toggles its box.
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    SkinCheckBox *target = watched == Label24   ? VBR_CHECK
                           : watched == Label8  ? best_check
                           : watched == Label20 ? Deinterlace_check
                                                : nullptr;
    if (target && target->isEnabled()) {
      target->click();
      return true;
    }
  }
  return FramelessWindow::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Default, save, close.

void TForm_Set::DEFAULT_BUTTONClick() {
  if (!Haldorin || !Haldorin->TaskList || converting()) return;
  ::TaskList &tasks = *Haldorin->TaskList;
  const PDVDItem selected = tasks.selected();
  if (tasks.isEmpty() || !selected) return;
  const int p = selected->Index;
  if (p < 0 || p >= int(m_state.Formats.size())) return;

  // The profile into every task.
  applyPassResult(ProfilePass(tasks, m_state.Formats, p, ProfilePassKind::Default, estimateContext()));
  SettingsChanged = true;

  // The controls from the profile and the last task.
  {
    const UpdatingScope updating(m_state.SettingsUpdating);
    TFormat &f = m_state.Formats[size_t(p)];
    const PDVDItem last = tasks.at(tasks.count() - 1);
    TDVDItem &t = *last;
    const QStringList sizes = shownOffers(f.Resolution);
    fillAndSelect(Video_size1, sizes, sizeText(t.Width, t.Height));
    fillAndSelect(video_quality1, profileOffers(f.VideoBitrate), kbpsText(t.Video_Bitrate));
    const QStringList rates = shownOffers(f.FrameRate);
    fillAndSelect(Video_FrameRate, rates, FloatToDotStr(t.Frame_Rate) + QStringLiteral(" fps"));
    if (f.VideoEnclist.isEmpty()) f.VideoEnclist = QStringLiteral("-1");
    if (t.VideoEncoder.isEmpty()) t.VideoEncoder = QStringLiteral("-1");
    fillAndSelect(Video_Encoder, profileOffers(f.VideoEnclist), t.VideoEncoder);
    VBR_CHECK->setChecked(false);
    selectIndex(AspectRatio, 0);
    fillAndSelect(audio_quality1, profileOffers(f.AudioBitrate),
                  FloatToDotStr(double(t.Audio_Bitrate) / 1000) + QStringLiteral(" kbps"));
    fillAndSelect(Audio_SampleRate, profileOffers(f.SampleRate),
                  QString::number(t.Sample_Rate) + QStringLiteral(" Hz"));
    fillAndSelect(Channels, profileOffers(f.Channel), channelsText(t.Channels));
    if (f.AudioEnclist.isEmpty()) f.AudioEnclist = QStringLiteral("Default");
    if (t.AudioEncoder.isEmpty()) t.AudioEncoder = QStringLiteral("-1");
    fillAndSelect(Audio_Encoder, profileOffers(f.AudioEnclist), t.AudioEncoder);
    TrackBar1->setValue(10);
    setMuted(false);
    selectIndex(Norm, f.Norm);
    Deinterlace_check->setChecked(false);
  }

  // Repaint and the slider.
  m_state.SettingsUpdating = false;
  Haldorin->repaintList();
  Haldorin->SetQCFromSizeText(Video_size1->currentText());
}

void TForm_Set::SAVE_BUTTONClick() {
  if (!Haldorin || !Haldorin->TaskList) return;
  const PDVDItem t = Haldorin->TaskList->selected();
  if (Haldorin->TaskList->isEmpty() || !t) return;
  Prompt::Request request;
  request.kind = Prompt::Kind::SaveName;
  if (t->Index >= 0 && t->Index < int(m_state.Formats.size()))
    request.text = m_state.Formats[size_t(t->Index)].Name;
  const Prompt::Answer answer = Prompt::ask(request);
  if (answer.code == 2) return;
  QCoreApplication::processEvents();

  UserProfileSaveValues v;
  v.name = answer.text;
  v.videoSizeText = Video_size1->currentText();
  v.customSize = KroButton_trun1->Down() && KroButton_trun1->isEnabled();
  v.vbr = VBR_CHECK->isChecked() ? Vbr_value->currentIndex() : -1;
  v.best = best_check->isChecked();
  v.deinterlace = Deinterlace_check->isChecked();
  QString why;
  // A refused save says why instead of passing for a saved profile.
  if (!Haldorin->saveUserProfile(*t, v, &why)) {
    if (!why.isEmpty()) Prompt::tips(0, why);
    return;
  }
  // The profile menu's Custom page shows the new profile at once.
  Haldorin->rebuildCustomPage();
}

void TForm_Set::ok_buttonClick() { close(); }

void TForm_Set::cancel_buttonClick() {
  if (SettingsChanged && Prompt::tips(1, QStringLiteral("変更を保存しますか?")) != 2) restoreSnapshot();
  close();
}

// ---------------------------------------------------------------------------------------------
// Showing, the snapshot and closing.

TForm_Set::TaskOutput TForm_Set::TaskOutput::of(const TDVDItem &t) {
  TaskOutput o;
  o.Index = t.Index;
  o.PROFILE = t.PROFILE;
  o.FourCC = t.FourCC;
  o.EXT = t.EXT;
  o.Width = t.Width;
  o.Height = t.Height;
  o.Video_Bitrate = t.Video_Bitrate;
  o.Frame_Rate = t.Frame_Rate;
  o.Sample_Rate = t.Sample_Rate;
  o.Audio_Bitrate = t.Audio_Bitrate;
  o.Channels = t.Channels;
  o.Interpolation = t.Interpolation;
  o.ResizeStyle = t.ResizeStyle;
  o.Zoom = t.Zoom;
  o.AudioEncoder = t.AudioEncoder;
  o.VideoEncoder = t.VideoEncoder;
  o.Norm = t.Norm;
  o.Formate = t.Formate;
  o.AspectRatio = t.AspectRatio;
  o.Audio_Volume = t.Audio_Volume;
  o.Size_t = t.Size_t;
  o.State = t.State;
  o.Effect = t.Effect;
  return o;
}

void TForm_Set::TaskOutput::applyTo(TDVDItem &t) const {
  t.Index = Index;
  t.PROFILE = PROFILE;
  t.FourCC = FourCC;
  t.EXT = EXT;
  t.Width = Width;
  t.Height = Height;
  t.Video_Bitrate = Video_Bitrate;
  t.Frame_Rate = Frame_Rate;
  t.Sample_Rate = Sample_Rate;
  t.Audio_Bitrate = Audio_Bitrate;
  t.Channels = Channels;
  t.Interpolation = Interpolation;
  t.ResizeStyle = ResizeStyle;
  t.Zoom = Zoom;
  t.AudioEncoder = AudioEncoder;
  t.VideoEncoder = VideoEncoder;
  t.Norm = Norm;
  t.Formate = Formate;
  t.AspectRatio = AspectRatio;
  t.Audio_Volume = Audio_Volume;
  t.Size_t = Size_t;
  t.State = State;
  t.Effect = Effect;
}

namespace {
template <typename S> void takeList(S &s, const SkinComboBox *box) {
  s.items.clear();
  for (int i = 0; i < box->count(); ++i)
    s.items << box->itemText(i);
  s.index = box->currentIndex();
  s.visible = !box->isHidden();
}

template <typename S> void putList(const S &s, SkinComboBox *box) {
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItems(s.items);
  box->setCurrentIndex(s.index);
  box->setVisible(s.visible);
}
} // namespace

void TForm_Set::takeSnapshot() {
  Snapshot &s = m_snapshot;
  takeList(s.size, Video_size1);
  takeList(s.videoBitrate, video_quality1);
  takeList(s.vbr, Vbr_value);
  takeList(s.aspect, AspectRatio);
  takeList(s.videoEncoder, Video_Encoder);
  takeList(s.frameRate, Video_FrameRate);
  takeList(s.channels, Channels);
  takeList(s.audioBitrate, audio_quality1);
  takeList(s.audioEncoder, Audio_Encoder);
  takeList(s.sampleRate, Audio_SampleRate);
  takeList(s.norm, Norm);
  s.vbrChecked = VBR_CHECK->isChecked();
  s.deinterlace = Deinterlace_check->isChecked();
  s.best = best_check->isChecked();
  s.volume = TrackBar1->value();
  s.muted = m_state.AudioMuted;
  s.customSizeDown = KroButton_trun1->Down();
  s.customSizeEnabled = KroButton_trun1->isEnabled();
  s.customRateDown = KroButton_trun2->Down();
  s.customRateEnabled = KroButton_trun2->isEnabled();
  s.width = WIDTH_C->text();
  s.height = height_c->text();
  s.fps = fps_edit->text();
  s.customSizeShown = !WIDTH_C->isHidden();
  s.customRateShown = !fps_edit->isHidden();
  s.tasks.clear();
  if (Haldorin && Haldorin->TaskList)
    for (const PDVDItem &t : *Haldorin->TaskList) {
      if (!t) continue;
      for (const PDVDItem &m : t->MergeItem)
        if (m) s.tasks.emplace_back(m, TaskOutput::of(*m));
      s.tasks.emplace_back(t, TaskOutput::of(*t));
    }
}

void TForm_Set::restoreSnapshot() {
  const Snapshot &s = m_snapshot;
  {
    const UpdatingScope updating(m_state.SettingsUpdating);
    putList(s.size, Video_size1);
    putList(s.videoBitrate, video_quality1);
    putList(s.vbr, Vbr_value);
    putList(s.aspect, AspectRatio);
    putList(s.videoEncoder, Video_Encoder);
    putList(s.frameRate, Video_FrameRate);
    putList(s.channels, Channels);
    putList(s.audioBitrate, audio_quality1);
    putList(s.audioEncoder, Audio_Encoder);
    putList(s.sampleRate, Audio_SampleRate);
    putList(s.norm, Norm);
    for (QAbstractButton *b :
         std::initializer_list<QAbstractButton *>{VBR_CHECK, Deinterlace_check, best_check}) {
      const QSignalBlocker quiet(b);
      b->setChecked(b == VBR_CHECK ? s.vbrChecked : b == Deinterlace_check ? s.deinterlace : s.best);
    }
    {
      const QSignalBlocker quiet(TrackBar1);
      TrackBar1->setValue(s.volume);
    }
    Label7->setText(QString::number(TrackBar1->value() * 10) + u'%');
    setMuted(s.muted);
    KroButton_trun1->setDown(s.customSizeDown);
    KroButton_trun1->setEnabled(s.customSizeEnabled);
    KroButton_trun2->setDown(s.customRateDown);
    KroButton_trun2->setEnabled(s.customRateEnabled);
    for (auto [e, text] :
         {std::pair{WIDTH_C, s.width}, std::pair{height_c, s.height}, std::pair{fps_edit, s.fps}}) {
      const QSignalBlocker quiet(e);
      e->setText(text);
    }
    showCustomSize(s.customSizeShown);
    if (!s.customSizeShown) Video_size1->setVisible(s.size.visible);
    showCustomRate(s.customRateShown);
    if (!s.customRateShown) Video_FrameRate->setVisible(s.frameRate.visible);
    // The dialog's own state (enabled controls, EditToolsLocked) follows the restored values.
    Video_size1Change();
  }
  // The tasks get back what they had when the dialog was shown.
  for (const auto &[task, output] : s.tasks)
    if (task && !task->isDown) output.applyTo(*task);
  if (Haldorin) {
    Haldorin->SetQCFromSizeText(Video_size1->currentText());
    Haldorin->repaintList();
  }
}

void TForm_Set::FormActivate() {
  if (SettingsSnapshotTaken) return;
  SettingsSnapshotTaken = true;
  SettingsChanged = false;
  takeSnapshot();
  if (Haldorin && Haldorin->TaskList && !Haldorin->TaskList->isEmpty()) {
    if (const PDVDItem t = Haldorin->TaskList->selected())
      SAVE_BUTTON->setEnabled(t->Index <= m_state.LastBuiltinFormat);
  }
}

void TForm_Set::FormClose() {
  SettingsSnapshotTaken = false;
  m_snapshot.tasks.clear();
}

void TForm_Set::showEvent(QShowEvent *e) {
  FramelessWindow::showEvent(e);
  FormActivate();
}

void TForm_Set::closeEvent(QCloseEvent *e) {
  FormClose();
  FramelessWindow::closeEvent(e);
}

void TForm_Set::hideEvent(QHideEvent *e) {
  // Hidden by code (a modal result) ends the showing as closing does; minimising does not.
  if (!e->spontaneous() && SettingsSnapshotTaken) FormClose();
  FramelessWindow::hideEvent(e);
}
