#pragma once
// `TWaveInputAdapter`: raw sound samples handed over by a read callback, read by an encoder input
// with the options "-f waveinput" and the adapter's identity as its file name.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace media {

// What one read asks for.
struct TWaveInfo {
  int64_t FrameNumber = 0; // counts the reads of one input from 0
  int FrameSize = 0;       // bytes the buffer takes
  int Channels = 0;
  int SampleRate = 0;
  int BytesPerSample = 0;
};

class TWaveInputAdapter : public QObject {
  Q_OBJECT
public:
  // Fills `buffer` with up to info.FrameSize bytes of interleaved samples in the input's format;
  // returns the bytes written, or -1 at the end of the sound. Called on the encoder's worker thread.
  using ReadWaveData = std::function<int(void *buffer, const TWaveInfo &info)>;

  explicit TWaveInputAdapter(QObject *parent = nullptr);
  ~TWaveInputAdapter() override;

  // Set before the encoder task is added; a running input keeps the callback it started with.
  void setOnReadWaveData(ReadWaveData read);

  // The identity an encoder input names as its file name (a decimal number).
  quint64 identity() const;
  QString identityText() const;

  struct Shared;

private:
  std::shared_ptr<Shared> m_shared;
  quint64 m_id = 0;
};

} // namespace media
