/*
 * Turns a chosen file name and a section into an encoder job and follows that job to its final
 * file. `save` settles the target, asks its questions, fills task 0 of the encoder and starts it;
 * from then on the encoder's signals drive `onProgress` and `onTerminated`. In iPhone mode the
 * encoder writes to a reserved temporary name held in `m_intermediate`, and `finishTask` moves the
 * result to the target, while the Android formats are written straight to the target. `m_saving`
 * spans the time from a successful start to the encoder's closing event and blocks a second save.
 */
#include "core/RingtoneSaving.h"

#include "core/FileMoves.h"
#include "core/TextHelpers.h"
#include "media/CodecLookup.h"
#include "media/FFEncoder.h"
#include "platform/Prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <sys/stat.h>

QString RingtoneAppTitle() { return QStringLiteral("Quorvane Belvik"); }

QString RingtoneSaveFilter(bool iPhoneMode) {
  if (iPhoneMode) return QStringLiteral("M4R - iPhone Ringtone(*.m4r)|*.m4r");
  return QStringLiteral("MP3 - MPEG Layer-3 Audio(*.mp3)|*.mp3|AAC - Advanced Audio Coding(*.aac)|*.aac|"
                        "FLAC-Free Lossless Audio Codec(*.flac)|*.flac");
}

QStringList RingtoneSaveNameFilters(bool iPhoneMode) {
  // The descriptions already name their pattern in brackets, which is what Qt reads.
  const QStringList parts = RingtoneSaveFilter(iPhoneMode).split(u'|');
  QStringList filters;
  // The split list alternates description and pattern, so steps of two keep the descriptions.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i];
  return filters;
}

QString RingtoneProposedName(const QString &sourceFile, bool iPhoneMode) {
  // `completeBaseName` cuts at the last dot, so "my.song.mp3" becomes "my.song_iPhone".
  return QFileInfo(sourceFile).completeBaseName() +
         (iPhoneMode ? QStringLiteral("_iPhone") : QStringLiteral("_Android"));
}

QString ChangeFileExt(const QString &path, const QString &ext) {
  const int slash = path.lastIndexOf(u'/');
  const int dot = path.lastIndexOf(u'.');
  // A dot before the last slash belongs to a folder: "/a.b/song" has its dot at 2 and its slash at
  // 4, so the extension is appended instead of cutting the path.
  return (dot > slash ? path.left(dot) : path) + ext;
}

QString RingtoneTarget(const QString &chosen, bool iPhoneMode, int filterEntry) {
  if (chosen.isEmpty()) return QString();
  if (iPhoneMode) return ChangeFileExt(chosen, QStringLiteral(".m4r"));
  static const QString extensions[] = {QStringLiteral(".mp3"), QStringLiteral(".aac"),
                                       QStringLiteral(".flac")};
  // An entry below 1 counts as MP3 and one above 3 as FLAC, which keeps the index inside the
  // array.
  return ChangeFileExt(chosen, extensions[std::clamp(filterEntry, 1, 3) - 1]);
}

QString RingtoneOptionText(const RingtoneSection &section, const QString &encoderTarget, bool libfaac) {
  QString text;
  const QString ext = QFileInfo(encoderTarget).suffix().toLower();
  if (ext == u"m4a" || ext == u"aac")
    text = libfaac ? QStringLiteral("-c:a libfaac") : QStringLiteral("-c:a aac -strict experimental");
  text += QStringLiteral(" -b:a 128k -ar 44100");
  text += QStringLiteral(" -vn");
  const auto seconds = [](int64_t us) { return FloatToDotStr(double(us) / 1000000.0); };
  if (section.sectionStart > 0) text += QStringLiteral(" -ss ") + seconds(section.sectionStart);
  // The limits compare this length, not the end position: a section from 10 s to 55 s is 45 s long
  // and gets " -t 40" as a ringtone or " -t 25" as a message tone.
  const int64_t length = section.sectionEnd - section.sectionStart;
  if (section.iPhoneMode && section.phoneCheck)
    text += QStringLiteral(" -t ") + (length <= IPhoneRingtoneLimit ? seconds(length) : QStringLiteral("40"));
  if (section.iPhoneMode && section.smsCheck)
    text +=
        QStringLiteral(" -t ") + (length <= IPhoneMessageToneLimit ? seconds(length) : QStringLiteral("25"));
  if (section.androidMode) text += QStringLiteral(" -t ") + seconds(length);
  return text;
}

bool HasLibfaac() { return media::encoderFacts(QStringLiteral("libfaac")).found; }

bool IsSameFile(const QString &a, const QString &b) {
  const QFileInfo first(a), second(b);
  // Qt returns an empty canonical path for a missing file, so without this check two missing files
  // would compare equal.
  if (!first.exists() || !second.exists()) return false;
  if (first.canonicalFilePath() == second.canonicalFilePath()) return true;
  struct stat sa {
  }, sb{};
  // Hard links have different canonical paths but share device and inode numbers.
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

RingtoneSaver::RingtoneSaver(QObject *parent)
    : QObject(parent), m_encoder(std::make_unique<media::FFEncoder>()) {
  connect(m_encoder.get(), &media::FFEncoder::progress, this, &RingtoneSaver::onProgress);
  connect(m_encoder.get(), &media::FFEncoder::terminated, this, &RingtoneSaver::onTerminated);
}

RingtoneSaver::~RingtoneSaver() {
  // Disconnecting comes before the stop, so the encoder's last events cannot call into a saver
  // that is being destroyed.
  m_encoder->disconnect(this);
  if (m_saving) m_encoder->Stop(); // removes its own unfinished file
  dropIntermediate();
}

void RingtoneSaver::dropIntermediate() {
  // An empty name means this object owns no temporary file, so repeated calls do nothing.
  if (m_intermediate.isEmpty()) return;
  QFile::remove(m_intermediate);
  m_intermediate.clear();
}

bool RingtoneSaver::save(const RingtoneSection &section, const QString &chosen, int filterEntry) {
  if (m_saving) return false;
  const QString target = RingtoneTarget(chosen, section.iPhoneMode, filterEntry);
  if (target.isEmpty()) return false;
  // Encoding a file onto itself would destroy the source while it is read.
  if (IsSameFile(section.sourceFile, target)) {
    Prompt::system(
        RingtoneAppTitle(),
        QStringLiteral("The ringtone cannot be saved over its own source file. Please choose another name."));
    return false;
  }
  // An existing ".m4r" is never replaced (the result gets another name), so only the Android
  // formats ask.
  bool replace = false;
  if (!section.iPhoneMode && QFileInfo::exists(target)) {
    if (!Prompt::systemYesNo(QStringLiteral("Tips"),
                             QStringLiteral("There is already a file with the same name in this location, "
                                            "would you like to replace it?")))
      return false;
    replace = true;
  }

  // Tasks from an earlier save go first, because `SetOutput` below addresses the new task by index
  // 0.
  m_encoder->ClearTasks();
  if (m_encoder->AddTask(section.sourceFile) < 0) {
    Prompt::system(RingtoneAppTitle(), QStringLiteral("***File open error: ") + m_encoder->LastErrMsg());
    return false;
  }
  QString encoderTarget = target;
  if (section.iPhoneMode) {
    // The AAC goes into a name reserved for this save beside the target, so no other file is
    // touched; the finished file is then moved to the ".m4r" name.
    const QFileInfo info(target);
    QTemporaryFile reserved(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                            QStringLiteral(".XXXXXX.m4a"));
    // Otherwise `QTemporaryFile` would delete the file when `reserved` leaves this block, and the
    // name would be free before the encoder uses it.
    reserved.setAutoRemove(false);
    if (!reserved.open()) {
      m_encoder->ClearTasks();
      Prompt::system(RingtoneAppTitle(), QStringLiteral("***Cannot do convert, error: cannot write in ") +
                                             QDir::toNativeSeparators(info.absolutePath()));
      return false;
    }
    // From here on, a failure has to go through `dropIntermediate`, or the reserved file stays on
    // disk.
    m_intermediate = reserved.fileName();
    encoderTarget = m_intermediate;
  }
  const QString options = RingtoneOptionText(section, encoderTarget, HasLibfaac());
  // Overwriting must be allowed in iPhone mode because the reserved file already exists, and in
  // Android mode only after the user agreed.
  if (m_encoder->SetOutput(0, encoderTarget, options, 0, false, section.iPhoneMode || replace) < 0 ||
      !m_encoder->Start(1)) {
    // The text is taken before the cleanup calls, so nothing they do can alter the message shown.
    const QString error = m_encoder->LastErrMsg();
    m_encoder->ClearTasks();
    dropIntermediate();
    Prompt::system(RingtoneAppTitle(), QStringLiteral("***Cannot do convert, error: ") + error);
    return false;
  }
  // These are set after a successful start, so a refused save leaves the names of the previous one
  // in place.
  m_section = section;
  m_target = target;
  m_saveTarget = encoderTarget;
  m_saving = true;
  emit started();
  emit percentChanged(QStringLiteral("0 %"));
  return true;
}

void RingtoneSaver::onProgress(int task, qint64 current, qint64 total, double fps) {
  // A total of zero would divide by zero below; a negative task number is not a single task's
  // progress.
  if (task < 0 || total <= 0) return;
  emit percentChanged(QString::number(current * 100 / total) + QStringLiteral(" %"));
}

void RingtoneSaver::onTerminated(int task, bool finished, bool exception, const QString &message) {
  // A task number of 0 or more reports one task's end, a negative one the end of the run.
  // `m_saving` is still true while `saved` or `failed` is emitted, so a slot called directly from
  // them cannot start another save; one on `ended` can.
  if (task >= 0) {
    finishTask(finished, exception, message);
    return;
  }
  m_saving = false;
  emit ended();
}

void RingtoneSaver::finishTask(bool finished, bool exception, const QString &message) {
  emit percentChanged(QString());
  if (!finished) {
    // The encoder has removed what it wrote; the reserved name goes too.
    dropIntermediate();
    // A plain stop shows no box and is reported through `failed` alone.
    if (exception) Prompt::systemWarning(RingtoneAppTitle(), message);
    emit failed(message);
    return;
  }
  QString file = m_saveTarget;
  // Empty for the Android formats, whose file already has its final name.
  if (!m_intermediate.isEmpty()) {
    const RenameResult moved = MoveWithoutReplacing(m_intermediate, m_target);
    // Taken even when the move failed, so the warning and `saved` both name the file that really
    // holds the ringtone.
    file = moved.file;
    m_intermediate.clear(); // the result is the user's now, under whichever name it has
    if (!moved.ok)
      Prompt::systemWarning(RingtoneAppTitle(), moved.error + QStringLiteral(": the ringtone is kept as ") +
                                                    QDir::toNativeSeparators(file));
  }
  emit saved(file);
}
