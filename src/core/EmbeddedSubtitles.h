#pragma once
// `EmbeddedSubtitleLoader` and its rules: a subtitle stream embedded in a source, extracted into an ASS
// script in the data folder (kept for later use while its source is unchanged) and read into the
// task's cue list.
#include "media/SubtitleExtraction.h"
#include "model/Subtitle.h"
#include "model/Task.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

// The chosen subtitle entry names a stream of the source: it is not "なし", not a file the user added
// ("* " name), not the add entry, and it ends with "," and a stream number.
bool IsEmbeddedSubtitleChoice(const TDVDItem &task);
// A run extracts the chosen embedded stream of active tasks that are neither done nor downloading,
// except "dvb_" streams, which the encoder overlays as pictures.
bool RunExtractsSubtitle(const TDVDItem &task);
// The stream number of the chosen entry; -1 when it names none.
int ChosenSubtitleStream(const TDVDItem &task);
// The extracted script of the task's chosen entry: the data folder's "Subtitle/" + the source's file
// name + the entry's position + ".ass" ("movie.mkv2.ass" for the third entry).
QString SubtitleStreamFile(const QString &dataFolder, const TDVDItem &task);
// What identifies an extraction: the source's absolute path, size, modification time and file
// identity, and the stream number, as a hexadecimal digest; empty when the source cannot be read.
QByteArray SubtitleCacheKey(const QString &source, int stream);

struct EmbeddedSubtitle {
  bool ok = false;
  QString error;       // why not, when not ok
  SubCues cues;        // at least one cue when ok
  bool reused = false; // an earlier extraction of the same source and stream was read
};
// Extracts stream `stream` of `source` into `file` unless `file` holds an extraction of the same
// source and stream, then reads it. A stream that gives no cues (a picture subtitle, an empty
// stream) is not ok. Blocks; run it off the GUI thread.
EmbeddedSubtitle LoadEmbeddedSubtitle(const QString &source, int stream, const QString &file,
                                      const media::ExtractionProgress &progress = {});

// Loads the chosen embedded subtitles of tasks, one after another, on a thread of its own; the
// reports come on the loader's thread.
class EmbeddedSubtitleLoader : public QObject {
  Q_OBJECT
public:
  explicit EmbeddedSubtitleLoader(QObject *parent = nullptr);
  ~EmbeddedSubtitleLoader() override; // stops and waits for the thread

  // Every task gets SubIndex 0; each task that `needs` gets its cue list from its extracted script.
  // Nothing starts while a load runs (false).
  bool start(const QString &dataFolder, const std::vector<PDVDItem> &tasks, bool (*needs)(const TDVDItem &));
  bool running() const { return m_thread.joinable() && !m_done; }
  // Asks the thread to stop; finished(false, ...) follows.
  void stop() { m_stop = true; }

signals:
  // Percent of the current task's stream read.
  void progress(int percent);
  // All tasks loaded (ok), or the first one that failed stopped the load (its error text).
  void finished(bool ok, const QString &error);

private:
  void join();
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  bool m_done = true;
};
