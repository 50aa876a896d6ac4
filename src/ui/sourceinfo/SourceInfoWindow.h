#pragma once
// `TForm_INFO`: the source information window: name, duration, bitrate, folder, size and creation time of one
// source file, and the facts of its first video and first audio stream, in read-only boxes.
#include "controls/FramelessWindow.h"

#include <QString>
#include <memory>

class QLabel;
class QLineEdit;
class TKroButton;

namespace media {
class FFDecoder;
}

// The thirteen box texts of one file, in box order.
struct SourceInfoTexts {
  QString name;         // Edit1: file name without folder
  QString duration;     // Edit2: "hh:mm:ss"
  QString bitrate;      // Edit3: overall bitrate text, or the video bitrate in kbps
  QString folder;       // edit4: folder with its trailing "/"
  QString size;         // edit5: the decoder's size text
  QString created;      // edit6: "YYYY-MM-DD,HH:MM:SS" (local time)
  QString videoCodec;   // edit7
  QString frameSize;    // edit8: "w X h ピクセル"
  QString frameRate;    // edit9: "#.## fps", empty without a rate
  QString audioCodec;   // edit10
  QString audioBitrate; // edit11: "n kbps", empty without audio
  QString sampleRate;   // edit12: "n Hz", empty without audio
  QString channels;     // edit13: empty without audio
};

// The box texts of `path`, opened in `decoder` (which stays open). Name and folder come from
// `path` itself and the numbers from the decoder's stream facts, so no text of the file can
// shift them. False when the decoder cannot open the file.
bool ReadSourceInfo(media::FFDecoder &decoder, const QString &path, SourceInfoTexts &out);

// A frame rate as "#.##" (at most two decimals, no trailing zeros); empty for no rate.
QString FrameRateText(double rate);
// The creation time of a file as "YYYY-MM-DD,HH:MM:SS" in local time; empty when it is gone.
QString FileCreationText(const QString &path);

class TForm_INFO : public FramelessWindow {
  Q_OBJECT
public:
  explicit TForm_INFO(QWidget *parent = nullptr);
  ~TForm_INFO() override;

  // Shows `path` modally, centred over the main window (the downloaded-files browser's entry).
  int ShowFile(const QString &path);
  // The file the next activation shows: the one given to ShowFile while that show lasts,
  // otherwise the S_file of the main window's selected task (empty when none).
  QString sourceFile() const;
  // Sets the file the window shows until it is hidden; empty: the selected task again.
  void setSourceFile(const QString &path) { m_file = path; }

  void FormCreate();
  // Probes the file and fills the boxes; a file the decoder cannot open closes the window.
  void FormActivate();
  void kwosys_maxClick();
  void KroButton2Click(); // KroButton2 and KroButton3
  void KroButton1Click(); // opens the folder of edit4

  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr,
         *Label11 = nullptr, *Label12 = nullptr, *Label13 = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *edit4 = nullptr, *edit5 = nullptr,
            *edit6 = nullptr, *edit7 = nullptr, *edit8 = nullptr, *edit9 = nullptr, *edit10 = nullptr,
            *edit11 = nullptr, *edit12 = nullptr, *edit13 = nullptr;
  TKroButton *kwosys_max = nullptr;
  TKroButton *KroButton1 = nullptr;
  TKroButton *KroButton2 = nullptr;
  TKroButton *KroButton3 = nullptr;

  media::FFDecoder &decoder() { return *m_decoder; }

protected:
  bool event(QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;

private:
  std::unique_ptr<media::FFDecoder> m_decoder;
  QString m_file;
  bool m_filling = false;
};

extern TForm_INFO *Form_INFO;
