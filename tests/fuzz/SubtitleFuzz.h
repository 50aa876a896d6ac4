#pragma once
// The subtitle readers' fuzz rule, shared by the SRT and the ASS target: the file is read the way
// adding it to a task reads it, and its cues come sorted by start, each within sane times.
#include <cstddef>
#include <cstdint>

class QString;

int fuzzSubtitleFile(const QString &suffix, const uint8_t *data, size_t size);
