/*
 * Turns a task's chosen subtitle entry into a cue list by extracting the stream into a script file
 * and reading that file back. A key made from the source's state and the stream number goes along
 * to the extraction, and a later load looks for it in the script's header to decide whether the
 * file can be reused. The loader runs these blocking loads one by one on a worker thread. Cue
 * lists are stored straight from there, while progress, index resets and the end report are queued
 * to the loader's own thread.
 */
#include "core/EmbeddedSubtitles.h"

#include "core/SourceProbe.h"
#include "core/SubtitleFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace {

const QByteArray CacheKeyLabel = QByteArrayLiteral("Vantiro source key: ");

QString chosenEntry(const TDVDItem &task) {
  return task.Subtitle_index >= 0 && task.Subtitle_index < task.Subtitle_list.size()
             ? task.Subtitle_list[task.Subtitle_index]
             : QString();
}

// The key line an earlier extraction left in the script's header.
bool holdsKey(const QString &file, const QByteArray &key) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // Just the first 4096 bytes are searched, so the key line has to stay near the top of the
  // script. A missing or unreadable file counts as holding no key.
  return f.read(4096).contains("; " + CacheKeyLabel + key);
}

} // namespace

bool IsEmbeddedSubtitleChoice(const TDVDItem &task) {
  const QString e = chosenEntry(task);
  return task.Subtitle_index > 0 && e != NoTrackEntry && e != AddSubtitleEntry &&
         !e.contains(QLatin1String("* ")) && TrackEntryStream(e) >= 0;
}

bool RunExtractsSubtitle(const TDVDItem &task) {
  return task.check && !task.done && !task.isDown && IsEmbeddedSubtitleChoice(task) &&
         !chosenEntry(task).contains(QLatin1String("dvb_"));
}

int ChosenSubtitleStream(const TDVDItem &task) {
  return IsEmbeddedSubtitleChoice(task) ? TrackEntryStream(chosenEntry(task)) : -1;
}

// Sources of the same name in different folders share this path for the same entry position; the
// key, which covers the absolute path, tells their scripts apart.
QString SubtitleStreamFile(const QString &dataFolder, const TDVDItem &task) {
  QString folder = dataFolder;
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  return folder + QStringLiteral("Subtitle/") + QFileInfo(task.S_file).fileName() +
         QString::number(task.Subtitle_index) + QStringLiteral(".ass");
}

QByteArray SubtitleCacheKey(const QString &source, int stream) {
  const QFileInfo info(source);
  struct stat st {};
  if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0) return {};
  QCryptographicHash h(QCryptographicHash::Sha256);
  h.addData(info.absoluteFilePath().toUtf8());
  for (const int64_t v : {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec),
                          int64_t(st.st_ino), int64_t(st.st_dev), int64_t(stream)}) {
    // The zero byte keeps neighbouring numbers apart: without it 1 followed by 23 would hash like
    // 12 followed by 3.
    h.addData(QByteArrayView("\0", 1));
    h.addData(QByteArray::number(qlonglong(v)));
  }
  return h.result().toHex();
}

EmbeddedSubtitle LoadEmbeddedSubtitle(const QString &source, int stream, const QString &file,
                                      const media::ExtractionProgress &progress) {
  EmbeddedSubtitle out;
  const QByteArray key = SubtitleCacheKey(source, stream);
  if (key.isEmpty()) {
    out.error = QStringLiteral("Error: cannot read '%1'").arg(source);
    return out;
  }
  out.reused = holdsKey(file, key);
  if (!out.reused) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    const media::SubtitleExtraction x =
        media::extractSubtitleStream(source, stream, file, CacheKeyLabel + key, progress);
    if (x.result != media::SubtitleExtraction::Result::Written) {
      out.error = x.error;
      return out;
    }
  }
  out.cues = ReadSubtitleFile(file);
  if (out.cues->empty()) {
    out.error = QStringLiteral("Error: '%1' holds no cues").arg(file);
    return out;
  }
  out.ok = true;
  return out;
}

EmbeddedSubtitleLoader::EmbeddedSubtitleLoader(QObject *parent) : QObject(parent) {}

EmbeddedSubtitleLoader::~EmbeddedSubtitleLoader() {
  m_stop = true;
  join();
}

void EmbeddedSubtitleLoader::join() {
  if (m_thread.joinable()) m_thread.join();
}

bool EmbeddedSubtitleLoader::start(const QString &dataFolder, const std::vector<PDVDItem> &tasks,
                                   bool (*needs)(const TDVDItem &)) {
  if (running()) return false;
  // A finished thread stays joinable until it is joined, and assigning to a joinable std::thread
  // ends the program.
  join();
  struct Job {
    PDVDItem task;
    QString source, file;
    int stream;
  };
  // Paths and stream numbers are copied before the thread starts, so changing a task's choice
  // during the load does not redirect it.
  std::vector<Job> jobs;
  for (const PDVDItem &t : tasks) {
    if (!t) continue;
    t->SubIndex = 0;
    if (needs(*t))
      jobs.push_back({t, t->S_file, SubtitleStreamFile(dataFolder, *t), ChosenSubtitleStream(*t)});
  }
  // Cleared before the thread exists; a stop left from an earlier load would otherwise end this
  // one.
  m_stop = false;
  m_done = false;
  // Reports are queued to this object: they are dropped when it is gone, and the destructor waits for
  // the thread, so nothing reaches a freed loader.
  auto post = [this](auto fn) { QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection); };
  m_thread = std::thread([this, jobs = std::move(jobs), post] {
    for (const Job &job : jobs) {
      int shown = -1;
      const EmbeddedSubtitle r =
          LoadEmbeddedSubtitle(job.source, job.stream, job.file, [&](int64_t position, int64_t duration) {
            // Position 30 of duration 120 gives 25; an unknown duration (0 or less) gives 0.
            const int percent =
                duration > 0 ? int(std::clamp<int64_t>(position * 100 / duration, 0, 100)) : 0;
            // Starting from -1 lets the first value through, even 0; after that a report is queued
            // only when the percentage changes.
            if (percent != shown) {
              shown = percent;
              post([this, percent] { emit progress(percent); });
            }
            return !m_stop.load();
          });
      // A stop that arrives after a successful read still ends the load, and that task's cues are
      // not stored.
      if (!r.ok || m_stop) {
        const QString error = r.ok ? QStringLiteral("Error: stopped") : r.error;
        post([this, error] {
          m_done = true;
          emit finished(false, error);
        });
        return;
      }
      job.task->SubText.store(r.cues);
      PDVDItem task = job.task;
      post([task] { task->SubIndex = 0; });
    }
    // m_done is a plain bool, so the worker changes it through the queue; running() stays true
    // until this report is delivered.
    post([this] {
      m_done = true;
      emit finished(true, QString());
    });
  });
  return true;
}
