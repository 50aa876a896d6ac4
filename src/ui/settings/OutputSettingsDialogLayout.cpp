// `TForm_Set`'s layout: the controls, their places and captions, and the handler connections.
#include "ui/settings/OutputSettingsDialog.h"

#include "controls/PictureButton.h"
#include "controls/SkinCheckBox.h"
#include "controls/SkinComboBox.h"
#include "controls/ToggleButton.h"
#include "platform/Art.h"
#include "platform/Fonts.h"
#include "platform/Palette.h"
#include "ui/settings/DialogControls.h"
#include "ui/settings/OutputSettingsDialogParts.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

using namespace settings_dialog;
using namespace dialog_controls;

namespace {
// Columns and rows of the controls.
constexpr int colA = 24, colB = 258, colC = 500, listW = 190, listWideW = 226, listH = 22;
// A caption's top lies labelRise above its list. Captions are 16 high, so a list at row4 = 250 has
// its caption from 232 to 248, which leaves a gap of 2.
constexpr int row3 = 150, row4 = 250, row5 = 293, labelRise = 18;
constexpr int buttonTop = 414;

// The list starts empty and unconnected. The fixed lists get their items in createControls, the
// others from the fill through fillAndSelect.
SkinComboBox *list(QWidget *parent, const char *name, const QString &accessible, QRect place) {
  auto *c = named(new SkinComboBox(parent), name, place);
  c->setFont(uiFont());
  c->setAccessibleName(accessible);
  return c;
}

// Custom-value edits start hidden because each shares its place with a list that is shown first;
// showCustomSize and showCustomRate do the swap.
QLineEdit *edit(QWidget *parent, const char *name, const QString &accessible, QRect place) {
  auto *e = named(new QLineEdit(parent), name, place);
  e->setFont(uiFont());
  e->setAccessibleName(accessible);
  e->hide();
  return e;
}

// The box carries no text of its own, so its visible caption is a separate label and the
// accessible name has to be given here.
SkinCheckBox *box(QWidget *parent, const char *name, const QString &accessible, QPoint at) {
  auto *b = named(new SkinCheckBox(parent), name, QRect(at, QSize(20, 20)));
  b->setAccessibleName(accessible);
  return b;
}

// The toggle shows only a picture, so the same text serves as tooltip and as accessible name. It
// is given a position but no size here.
TKroButton_trun *toggle(QWidget *parent, const char *name, const QString &accessible, QPoint at) {
  auto *t = new TKroButton_trun(parent);
  t->setObjectName(QLatin1String(name));
  t->setPicture(Art::image(QStringLiteral("settings_custom")));
  t->setAccessibleName(accessible);
  t->setToolTip(accessible);
  t->move(at);
  return t;
}

// A list with its caption above it, as wide as the list; the caption is made first.
SkinComboBox *captionedList(QWidget *parent, QLabel *&caption, const char *captionName, const QString &text,
                            const char *name, const QString &accessible, QPoint at, int width) {
  // `caption` is a reference to the dialog's member pointer, so this assignment is what sets
  // Label4, Label1 and the other captions. For a list at (258, 250) the caption lands at (258,
  // 232).
  caption = label(parent, captionName, text, QRect(at.x(), at.y() - labelRise, width, 16));
  return list(parent, name, accessible, QRect(at, QSize(width, listH)));
}

// "\r" separated lines of a hint.
QString hintText(const QString &text) {
  // Works on a copy, since the argument is const. A tooltip breaks plain text at "\n", so every
  // "\r" becomes one.
  QString out = text;
  out.replace(u'\r', u'\n');
  return out;
}

} // namespace

// Builds the controls as children of the dialog, which therefore deletes them. It has to run
// before connectHandlers, which uses the pointers set here. The order matters the other way too:
// addItems on an empty list and setValue emit change signals, which would reach the handlers while
// later controls are still null.
void TForm_Set::createControls() {
  // Video: size, encoder, aspect ratio.
  Video_size1 = captionedList(this, Label4, "Label4", QStringLiteral("解像度:"), "Video_size1",
                              QStringLiteral("解像度"), QPoint(colA, row1), listW);
  // The custom size fills exactly the place of Video_size1, x 24 to 214: width 24 to 108, the "X"
  // 112 to 126, height 130 to 214. A change of listW moves the height edit but not the "X".
  WIDTH_C = edit(this, "WIDTH_C", QStringLiteral("幅"), QRect(colA, row1, 84, listH));
  label_c = label(this, "label_c", QStringLiteral("X"), QRect(colA + 88, row1 + 3, 14, 16));
  label_c->setAlignment(Qt::AlignCenter);
  label_c->hide();
  height_c = edit(this, "height_c", QStringLiteral("高さ"), QRect(colA + listW - 84, row1, 84, listH));
  // Stands to the right of the list (x = 24 + 190 + 6 = 220), so it stays reachable whether the
  // list or the edits are showing.
  KroButton_trun1 =
      toggle(this, "KroButton_trun1", QStringLiteral("カスタム解像度"), QPoint(colA + listW + 6, row1 + 2));
  Video_Encoder = captionedList(this, Label1, "Label1", QStringLiteral("エンコーダー:"), "Video_Encoder",
                                QStringLiteral("ビデオエンコーダー"), QPoint(colB, row1), listW);
  AspectRatio = captionedList(this, Label12, "Label12", QStringLiteral("アスペクト比:"), "AspectRatio",
                              QStringLiteral("アスペクト比"), QPoint(colC, row1), listWideW);
  // These items are fixed, not taken from the profile. "オート" has to stay first, because
  // fillDefaults selects item 0.
  AspectRatio->addItems({QStringLiteral("オート"), QStringLiteral("4:3"), QStringLiteral("16:9"),
                         QStringLiteral("37:20"), QStringLiteral("47:20")});

  // Video: bitrate (or VBR quality), frame rate, norm.
  video_quality1 = captionedList(this, Label5, "Label5", QStringLiteral("ビットレート:"), "video_quality1",
                                 QStringLiteral("ビデオビットレート"), QPoint(colA, row2), listW);
  // Lies in the same rectangle as video_quality1 and shares its caption Label5, so it is made
  // without one. Only one of the two lists may be visible at a time; the bitrate is the one shown
  // at the start.
  Vbr_value = list(this, "Vbr_value", QStringLiteral("VBR品質"), QRect(colA, row2, listW, listH));
  // The order is part of the profile format: applyProfileSwitches uses TFormat::VBR as the item
  // index, so 0 is "最高" and 2 is "最低". A negative value turns VBR off, and 3 or more leaves the
  // selection as it was.
  Vbr_value->addItems({QStringLiteral("最高"), QStringLiteral("ミディアム"), QStringLiteral("最低")});
  Vbr_value->hide();
  Video_FrameRate =
      captionedList(this, Label2, "Label2", QStringLiteral("フレームレート:"), "Video_FrameRate",
                    QStringLiteral("フレームレート"), QPoint(colB, row2), listW);
  fps_edit =
      edit(this, "fps_edit", QStringLiteral("カスタムフレームレート"), QRect(colB, row2, listW, listH));
  KroButton_trun2 = toggle(this, "KroButton_trun2", QStringLiteral("カスタムフレームレート"),
                           QPoint(colB + listW + 6, row2 + 2));
  Norm = captionedList(this, Label10, "Label10", QStringLiteral("ノーム:"), "Norm", QStringLiteral("ノーム"),
                       QPoint(colC, row2), listWideW);
  // The item index is TFormat::Norm itself (0 auto, 1 PAL, 2 NTSC), so reordering would change the
  // meaning of existing profiles. selectIndex clears the selection for a value outside 0..2.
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
  // A QLabel has no clicked signal, so the dialog watches the events of these captions in its own
  // eventFilter.
  for (QLabel *l : {Label24, Label8, Label20})
    l->installEventFilter(this);
  // The lossless box and its caption are separate widgets and have to be disabled together;
  // setOutputControlsEnabled also switches both.
  best_check->setEnabled(false);
  Label8->setEnabled(false);

  // Audio.
  Audio_Encoder = captionedList(this, Label6, "Label6", QStringLiteral("エンコーダー:"), "Audio_Encoder",
                                QStringLiteral("オーディオエンコーダー"), QPoint(colA, row4), listW);
  audio_quality1 = captionedList(this, Label14, "Label14", QStringLiteral("ビットレート:"), "audio_quality1",
                                 QStringLiteral("オーディオビットレート"), QPoint(colB, row4), listW);
  Audio_SampleRate =
      captionedList(this, Label13, "Label13", QStringLiteral("サンプルレート:"), "Audio_SampleRate",
                    QStringLiteral("サンプルレート"), QPoint(colC, row4), listWideW);
  Channels = captionedList(this, Label3, "Label3", QStringLiteral("チャンネル:"), "Channels",
                           QStringLiteral("チャンネル"), QPoint(colA, row5), listW);

  // Volume and mute.
  Image1 = TKroButton::create(this, "Image1", "settings_sound_on", QStringLiteral("ミュート"),
                              QPoint(colB, row5 - 1));
  // Both sound buttons occupy the same spot, so one must be hidden whenever the other shows.
  // Hiding this one makes the dialog start with the sound on.
  Image2 = TKroButton::create(this, "Image2", "settings_sound_off", QStringLiteral("ミュート解除"),
                              QPoint(colB, row5 - 1));
  Image2->hide();
  TrackBar1 = named(new QSlider(Qt::Horizontal, this), "TrackBar1", QRect(colB + 32, row5, 196, listH));
  // One step is 10 %, so the range covers 0 to 200 % and the start value 10 means 100 %.
  // fillDefaults returns to the same 10.
  TrackBar1->setRange(0, 20);
  TrackBar1->setValue(10);
  // Qt's default page step of 10 would make one click on the groove jump by 100 %.
  TrackBar1->setPageStep(1);
  TrackBar1->setAccessibleName(QStringLiteral("音量"));
  // The sub-page is the part of the groove left of the handle, so it shows the volume as a filled
  // bar. The margin of -5px lets the handle reach beyond the 4px groove on both sides, to a height
  // of 14px. Each colour number may occur several times; arg replaces all of its places.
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
  // The text is written out to match the slider's start value of 10, since no handler is connected
  // to update it at this point.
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

// The choice of signal decides whether changes made by code count. toggled, valueChanged and the
// text signals also fire when the fill sets a control, while clicked needs a real click or a call
// of click(). Setting a toggle with setDown therefore runs no click handler, and
// FillSettingsFromTask has to call showCustomSize and showCustomRate itself.
void TForm_Set::connectHandlers() {
  // Refilling a list would emit this signal several times, for the clearing, the first item and
  // the final selection. That is why select, selectIndex and fillAndSelect block it and call the
  // handler once, only if the shown text differs. Vbr_value is left out because it has its own
  // handler.
  for (SkinComboBox *c : {Video_size1, Video_Encoder, video_quality1, Video_FrameRate, AspectRatio, Channels,
                          Audio_Encoder, audio_quality1, Audio_SampleRate, Norm})
    connect(c, &QComboBox::currentTextChanged, this, &TForm_Set::Video_size1Change);
  // Runs at each keystroke, so typing 1280 passes through 1, 12 and 128 first. setText calls from
  // the fill arrive here as well, as the edits are not blocked there.
  for (QLineEdit *e : {WIDTH_C, height_c, fps_edit})
    connect(e, &QLineEdit::textChanged, this, &TForm_Set::Video_size1Change);
  connect(best_check, &QAbstractButton::toggled, this, &TForm_Set::Video_size1Change);
  connect(VBR_CHECK, &QAbstractButton::toggled, this, &TForm_Set::VBR_CHECKClick);
  connect(Deinterlace_check, &QAbstractButton::toggled, this, &TForm_Set::Deinterlace_checkClick);
  // applyProfileSwitches sets this index without blocking, so a profile with another VBR quality
  // runs the handler too.
  connect(Vbr_value, &QComboBox::currentIndexChanged, this, &TForm_Set::Vbr_valueChange);
  connect(KroButton_trun1, &QAbstractButton::clicked, this, &TForm_Set::KroButton_trun1Click);
  connect(KroButton_trun2, &QAbstractButton::clicked, this, &TForm_Set::KroButton_trun2Click);
  // setValue emits this only when the value differs: fillDefaults runs the handler if the volume
  // was changed, but not if it already stood at 10.
  connect(TrackBar1, &QSlider::valueChanged, this, &TForm_Set::TrackBar1Change);
  connect(Image1, &QAbstractButton::clicked, this, &TForm_Set::Image1Click);
  connect(Image2, &QAbstractButton::clicked, this, &TForm_Set::Image2Click);
  connect(DEFAULT_BUTTON, &QAbstractButton::clicked, this, &TForm_Set::DEFAULT_BUTTONClick);
  connect(SAVE_BUTTON, &QAbstractButton::clicked, this, &TForm_Set::SAVE_BUTTONClick);
  connect(ok_button, &QAbstractButton::clicked, this, &TForm_Set::ok_buttonClick);
  connect(cancel_button, &QAbstractButton::clicked, this, &TForm_Set::cancel_buttonClick);
  connect(kwosys_max, &QAbstractButton::clicked, this, &TForm_Set::cancel_buttonClick);
}

// Swaps only what is visible. The state of KroButton_trun1 and the texts of the edits stay as they
// are, so callers set those themselves, as FillSettingsFromTask does for a size missing from the
// list.
void TForm_Set::showCustomSize(bool on) {
  if (on) {
    // Only the row is set again and each x is kept. The "X" sits 3 lower, as in createControls, to
    // line up with the text of the edits.
    WIDTH_C->move(WIDTH_C->x(), row1);
    height_c->move(height_c->x(), row1);
    label_c->move(label_c->x(), row1 + 3);
  }
  WIDTH_C->setVisible(on);
  height_c->setVisible(on);
  label_c->setVisible(on);
  // Always the opposite of the edits, since they cover the same place.
  Video_size1->setVisible(!on);
}

// The counterpart of showCustomSize for the frame rate. fps_edit covers the whole list, so exactly
// one of them is shown; KroButton_trun2 and the text of the edit are left to the caller.
void TForm_Set::showCustomRate(bool on) {
  if (on) fps_edit->move(fps_edit->x(), row2);
  fps_edit->setVisible(on);
  Video_FrameRate->setVisible(!on);
}
