/*
 * Steps through a video clip one picture at a time: after open() succeeds, decode() stores the
 * next frame for picture(), and m_open gates decoding and rewinding.
 */
#include "core/OldFilmReader.h"

#include "platform/ProgramFolder.h"

#include <QDebug>

bool OldFilmReader::open(const QString &path) {
  // Cleared before loading, so a failed reopening leaves no picture of the earlier clip.
  m_open = false;
  m_picture = QImage();
  if (!m_decoder.LoadFile(path)) {
    qWarning().noquote() << "Old-film clip" << path << "cannot be opened:" << m_decoder.LastErrMsg();
    return false;
  }
  if (m_decoder.FirstVideoStreamIndex() < 0) {
    qWarning().noquote() << "Old-film clip" << path << "has no video";
    m_decoder.CloseFile();
    return false;
  }
  m_open = true;
  return true;
}

bool OldFilmReader::decode() {
  if (!m_open || !m_decoder.Decode(-1)) return false;
  const QImage p = m_decoder.picture(QImage::Format_BGR888);
  // Returning before the assignment keeps the last good picture available after a failed decode.
  if (p.isNull()) return false;
  m_picture = p;
  return true;
}

// A clip that is not open counts as ended, so the caller's loop gives up at once.
bool OldFilmReader::atEnd() const { return !m_open || m_decoder.Eof(); }

void OldFilmReader::rewind() {
  // m_picture stays as it was until the next successful decode().
  if (m_open) m_decoder.Seek(0);
}

QString OldFilmReader::shippedPath() { return ProgramFolder::path() + QStringLiteral("Data/oldfilm.dat"); }

std::shared_ptr<OldFilmReader> OldFilmReader::openShipped() {
  auto clip = std::make_shared<OldFilmReader>();
  if (!clip->open(shippedPath())) return nullptr;
  return clip;
}
