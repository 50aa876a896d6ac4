#pragma once
// `DrawSub`: burning a task's subtitle cues into a video frame, for the conversion's frame hook and the
// preview. It only composes into the frame's own pixels; it never touches a widget, so any thread may
// call it.
#include "model/Subtitle.h"

#include <QImage>
#include <QString>
#include <cstdint>

struct TDVDItem;

// The faces tried, in order, for a cue whose own face is not installed; the last one is used even
// when it is missing too (the font system then picks its nearest).
inline const QString SubtitleFallbackFaces[] = {QString::fromUtf16(u"微软雅黑"), QString::fromUtf16(u"黑体"),
                                                QStringLiteral("Arial Black")};

// The face a cue with font `name` is drawn with: `name` when installed, otherwise the first installed
// fallback face.
QString SubtitleFace(const QString &name);

// The text height in pixels of `cue` on a frame `height` lines high: 5 % of the height, or, for a cue
// with a script height (`scale`), its font size scaled to the frame and at most that 5 %. At least 1;
// 0 for a frame without lines.
int SubtitlePixelSize(const TMySub &cue, int height);

// Readies the calling thread for burning `cues` into frames of `frame`'s size: its drawing memory,
// and its font with the glyphs of the first cue, so that the first cues drawn on it cost no more
// than later ones. For a worker thread before its task's first frame.
void PrepareSubtitleDrawing(QSize frame, const TMySubList &cues);

// Draws every cue of `cues` due at `pts` (microseconds; start and end included) at the bottom centre
// of `frame`: a 5-pixel dark grey outline under the text filled with the cue's colour. Overlapping
// cues are drawn in list order, the later over the earlier. An empty frame is left alone.
void DrawSubCues(QImage &frame, const TMySubList &cues, int64_t pts);

// The task's cues at `pts` into `frame`; nothing when no subtitle is chosen (index 0) or the task has
// no cue list. The cue list is held for the call, so a new subtitle file read meanwhile cannot free it.
void DrawSub(QImage &frame, const TDVDItem &task, int64_t pts);
