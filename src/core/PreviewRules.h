#pragma once
// The preview player's rules without a widget: which tracks of a task play, where the pictures go,
// the picture's aspect and letter-box, the seek bar's and the volume knob's arithmetic, and the
// facts read from the source before it plays.
#include "model/Task.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace PreviewRules {

// The seek bar's scale.
constexpr int SliderMax = 1000;
// The volume knob moves over this many pixels from the left of the volume fill; the right end is 128.
constexpr int VolumeTravel = 54;
// The top and bottom bars take this much of the window's height; the rest shows the video.
constexpr int BarsHeight = 72;

// The audio stream the task's chosen audio entry names: its stream number, -1 for "なし"; nothing
// when the entry carries no number (the player keeps the file's default track).
std::optional<int> AudioStream(const TDVDItem &task);
// The embedded subtitle stream the player draws itself: the chosen entry's stream number; -1 for
// "なし", the add entry, a subtitle file of the user's ("* " name, drawn from the task's cues) and
// an entry without a number.
int SubtitleStream(const TDVDItem &task);
// The chosen subtitle is a file the user added: its cues are drawn on the previewed frames.
bool DrawsTaskCues(const TDVDItem &task);

// Where the pictures go: composed frames in the preview's paint box; the player's own screen with
// the video (transport streams, recorded TV, picture subtitles); or the sound's waves.
enum class PictureTarget { PaintBox, ScreenVideo, Waves };
PictureTarget ChooseTarget(bool hasVideo, const QString &file, const QString &subtitleEntry);

// The sample aspect ratio to letter-box with: the stream's own when above 0, else the "SAR a:b"
// of the information text (a part that is no number counts as 1; a ratio that is not above 0 or
// not finite, as with "a:0", counts as 1), else 1.
double AspectFrom(double streamSampleAspect, const QString &infoText);

// The rectangle of `target` a picture of `source`'s size with sample aspect `aspect` fills,
// letter-boxed and centred. An aspect that is not above 0 counts as 1; an empty source or target
// gives an empty rectangle.
QRect FitRect(const QRect &source, const QRect &target, double aspect);

// The seek bar's value for a play time: 0..SliderMax; 0 when the duration is unknown.
int SliderValue(int64_t pts, int64_t duration);
// The play time a seek bar value stands for.
int64_t SliderTime(int value, int64_t duration);

// The player volume for the knob `offset` pixels right of the fill's left (kept in 0..VolumeTravel).
int VolumeForKnob(int offset);
// The knob's offset for a player volume 0..128.
int KnobForVolume(int volume);

// A duration text as the preview shows it: a text longer than 8 characters loses the 4 from its
// ninth (a time with milliseconds loses them).
QString ShortDurationText(const QString &text);

// What the preview reads from the source before it plays.
struct SourceFacts {
  bool opened = false;
  bool hasVideo = false; // a moving video stream (a cover picture is none)
  QSize frame;           // the first video stream's picture size
  double aspect = 1;     // AspectFrom of the first video stream and the information text
  QString error;         // why not opened
};
// Opens `file` once for its facts. Blocks on the file: call it off the GUI thread.
SourceFacts ReadSourceFacts(const QString &file);

} // namespace PreviewRules
