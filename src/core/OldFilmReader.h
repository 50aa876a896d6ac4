#pragma once
// `OldFilmReader`: the old-film overlay's clip read from a video file (the shipped Data/oldfilm.dat),
// picture by picture, rewinding to its start on request. Used by one thread at a time.
#include "core/EffectDrawing.h"
#include "media/FFDecoder.h"

#include <QString>
#include <memory>

class OldFilmReader : public OldFilmClip {
public:
  // Opens `path`; false (with a warning) when it cannot be read or has no video.
  bool open(const QString &path);
  bool isOpen() const { return m_open; }

  bool decode() override;
  bool atEnd() const override;
  void rewind() override;
  QImage picture() const override { return m_picture; }

  // The program folder's clip, opened; null (after a warning) when it is missing or unreadable.
  static std::shared_ptr<OldFilmReader> openShipped();
  // Where the program folder's clip lives.
  static QString shippedPath();

private:
  media::FFDecoder m_decoder;
  QImage m_picture;
  bool m_open = false;
};
