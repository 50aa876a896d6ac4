#pragma once
// `DownloadJoins`: joins the video and audio parts of split downloads into one file, the video stream
// copied. Joins run one after the other, each on an encoder of its own, so a join never shares an
// encoder with a conversion or another join. GUI thread only.
#include "model/Task.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

struct ProgramState;
namespace media {
class FFEncoder;
}

class DownloadJoins : public QObject {
  Q_OBJECT
public:
  enum class Outcome { Joined, Failed, Stopped };
  struct Request {
    PDVDItem task;   // the download's row: "Merge video and audio", the bar and the remaining time
    QString video;   // the video part
    QString audio;   // the audio part
    QString output;  // the joined file
    QString options; // output options
    std::function<void(Outcome)> done;
  };

  // `repaint` repaints the task list after a change of a row.
  DownloadJoins(ProgramState &state, std::function<void()> repaint, QObject *parent = nullptr);
  // A running join is stopped and its partial file deleted.
  ~DownloadJoins() override;

  // Queues a join; it starts when no other join runs. `done` is called on the GUI thread once.
  void request(Request r);
  // Stops the join of `task` (or takes it out of the queue); its `done` gets Stopped.
  void cancel(const TDVDItem *task);
  // A join runs or waits. While one does, SideJobBusy is set and SideJobProgress is its percent.
  // Ends every join now, waiting for a running one; each `done` gets Stopped (closing).
  void stopAll();
  bool busy() const { return m_encoder != nullptr || !m_queue.empty(); }

signals:
  // The last join ended.
  void idle();

private:
  void startNext();
  void progressed(qint64 current, qint64 total);
  void terminated(int task, bool finished, bool exception);
  void complete(Outcome outcome);
  void tick();

  ProgramState &m_state;
  std::function<void()> m_repaint;
  std::deque<Request> m_queue;
  Request m_current;
  std::unique_ptr<media::FFEncoder> m_encoder;
  bool m_started = false;  // the encoder took the output: a partial file is ours to delete
  bool m_finished = false; // the encoder reported the task finished
  bool m_stopping = false;
  QTimer m_tick;    // one second while a join runs
  int64_t m_es = 0; // microseconds elapsed in the join
};
