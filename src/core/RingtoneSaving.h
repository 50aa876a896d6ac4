#pragma once
// `RingtoneSaver` and its rules: the section of a media file saved as a phone ringtone through the
// encoder (an M4R file for an iPhone, MP3, AAC or FLAC for an Android phone), the save dialog's
// filters and proposed name, the encoder's option text, and the finished file's name.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace media {
class FFEncoder;
}

// What the editor holds when the user saves.
struct RingtoneSection {
  QString sourceFile;       // SourceFile
  bool iPhoneMode = false;  // IPhoneMode: an M4R ringtone or message tone
  bool androidMode = false; // AndroidMode: the whole section as MP3, AAC or FLAC
  bool phoneCheck = true;   // phone_check down: a ringtone, at most 40 s
  bool smsCheck = false;    // sms_check down: a message tone, at most 25 s
  int64_t sectionStart = 0; // SectionStart, microseconds
  int64_t sectionEnd = 0;   // SectionEnd, microseconds
};

// The companion program's title, which also titles its message boxes.
QString RingtoneAppTitle();

// The longest iPhone ringtone and message tone, in microseconds.
inline constexpr int64_t IPhoneRingtoneLimit = 40'000'000;
inline constexpr int64_t IPhoneMessageToneLimit = 25'000'000;

// The save dialog's filter entries as "description|pattern" pairs joined by "|": one M4R entry in
// iPhone mode, else MP3, AAC and FLAC (entries 1 to 3).
QString RingtoneSaveFilter(bool iPhoneMode);
// The same as Qt name filters, one per entry.
QStringList RingtoneSaveNameFilters(bool iPhoneMode);
// The proposed file name: the source's name without its extension + "_iPhone" or "_Android".
QString RingtoneProposedName(const QString &sourceFile, bool iPhoneMode);
// `path` with the extension of its file name replaced by `ext` (".m4r"), or `ext` appended when it
// has none.
QString ChangeFileExt(const QString &path, const QString &ext);
// The file the user gets from the dialog's choice: the ".m4r" name in iPhone mode, else the name
// with ".mp3", ".aac" or ".flac" for filter entries 1, 2 and 3.
QString RingtoneTarget(const QString &chosen, bool iPhoneMode, int filterEntry);

// The encoder's output option text for `encoderTarget` (the file the encoder writes: ".m4a" in
// iPhone mode). `libfaac`: the libraries have an encoder of that name.
QString RingtoneOptionText(const RingtoneSection &section, const QString &encoderTarget, bool libfaac);
// Whether the loaded libraries have an encoder named "libfaac".
bool HasLibfaac();

// Whether two names lead to the same file (symbolic links and other spellings followed, hard
// links found by their file identity). False when either does not exist.
bool IsSameFile(const QString &a, const QString &b);

// Saves a section through its own encoder; the encode runs on the encoder's worker thread and its
// events arrive on the thread the saver lives on. Messages go to the user through the prompt's
// system boxes titled with the application title (the overwrite question: "Tips").
class RingtoneSaver : public QObject {
  Q_OBJECT
public:
  explicit RingtoneSaver(QObject *parent = nullptr);
  // A save still running is stopped; its unfinished files are removed.
  ~RingtoneSaver() override;

  // From the dialog's choice on: the target, the refusals and questions, the encoder's task and
  // its start. True when the encode started (`started` has been emitted); false when it did not,
  // after a message or a declined question. `filterEntry` is the dialog's entry, from 1.
  bool save(const RingtoneSection &section, const QString &chosen, int filterEntry);

  bool isSaving() const { return m_saving; }
  // The file handed to the encoder (a fresh temporary ".m4a" beside the target in iPhone mode).
  QString SaveTarget() const { return m_saveTarget; }
  // The file the user asked for; the finished file may carry a "_<number>" suffix instead.
  QString target() const { return m_target; }
  media::FFEncoder &encoder() { return *m_encoder; }

signals:
  // The encode has begun: the editor disables its controls.
  void started();
  // The save progress text (Label4): "0 %" at the start, "n %" while encoding, "" at the end.
  void percentChanged(const QString &text);
  // The finished ringtone under its final name.
  void saved(const QString &file);
  // The encode failed (or was stopped); nothing of it is left on disk.
  void failed(const QString &message);
  // The save is over, whatever its outcome: the editor enables its controls again.
  void ended();

private:
  void onProgress(int task, qint64 current, qint64 total, double fps);
  void onTerminated(int task, bool finished, bool exception, const QString &message);
  void finishTask(bool finished, bool exception, const QString &message);
  void dropIntermediate();

  std::unique_ptr<media::FFEncoder> m_encoder;
  QString m_intermediate; // iPhone mode: the reserved ".m4a" name, ours until the move
  RingtoneSection m_section;
  QString m_saveTarget;
  QString m_target;
  bool m_saving = false;
};
