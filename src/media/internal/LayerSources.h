#pragma once
// `SourceRegistry`, `openJoinerInput`, `openWaveInput`: the inputs the layer makes itself, the joiner
// ("-f ffjoin") and the wave-input adapter ("-f waveinput"), found by the identity that an encoder
// task gives as its input's file name.
#include "media/OptionText.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
}

namespace media {

// Live objects by identity. An input holds the object's shared state, so a run outlives the object
// that set it up; the registry itself only looks them up.
template <typename T> class SourceRegistry {
public:
  quint64 add(const std::shared_ptr<T> &item) {
    std::lock_guard lock(m_mutex);
    const quint64 id = m_next++;
    m_items[id] = item;
    return id;
  }
  void remove(quint64 id) {
    std::lock_guard lock(m_mutex);
    m_items.erase(id);
  }
  // The object whose identity the text gives as a plain decimal number; null when none lives.
  std::shared_ptr<T> find(const QString &identity) {
    bool ok = false;
    const quint64 id = identity.toULongLong(&ok);
    if (!ok || identity != QString::number(id)) return nullptr;
    std::lock_guard lock(m_mutex);
    const auto it = m_items.find(id);
    return it != m_items.end() ? it->second.lock() : nullptr;
  }

private:
  std::mutex m_mutex;
  std::map<quint64, std::weak_ptr<T>> m_items;
  quint64 m_next = 1;
};

bool isJoinerFormat(const QString &formatName);
bool isWaveInputFormat(const QString &formatName);

// Opens the joined stream of the joiner with that identity; null with `error` ("Error ...").
AVFormatContext *openJoinerInput(const QString &identity, QString *error);

// Opens the raw samples of the wave-input adapter with that identity: -ar (44100), -ac (2) and
// -sample_fmt (s16) of the input options give their format. Null with `error` ("Error ...").
AVFormatContext *openWaveInput(const QString &identity, const InputOptions &options, QString *error);

// Opens a custom-read input of a layer source over the demuxer `format`. The source is owned by
// the input from here on (deleted on failure too); `read` gets it as its opaque.
AVFormatContext *openSourceInput(const QString &name, std::unique_ptr<struct LayerSource> source,
                                 int (*read)(void *, uint8_t *, int), const char *format,
                                 AVDictionary **options, QString *error);

} // namespace media
