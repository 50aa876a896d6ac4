/*
 * Works out what a preview plays, where its pictures go and how seek bar and volume knob positions
 * map to player values. The functions keep no state between calls. ReadSourceFacts is the one that
 * opens the file; the aspect it gets through AspectFrom is the kind of ratio FitRect letter-boxes
 * with.
 */
#include "core/PreviewRules.h"

#include "core/SourceProbe.h"
#include "media/FFDecoder.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace PreviewRules {

namespace {

// An index outside the list gives an empty text, so a stale or unset track index never reads past
// the end.
QString entryAt(const QStringList &list, int index) {
  return index >= 0 && index < list.size() ? list[index] : QString();
}

bool isUserSubtitleFile(const QString &entry) { return entry.startsWith(QLatin1String("* ")); }

// A part of "a:b" as a number; 1 when it is none.
double ratioPart(const QString &text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok ? v : 1;
}

} // namespace

std::optional<int> AudioStream(const TDVDItem &task) {
  const QString entry = entryAt(task.Audio_list, task.Audio_index);
  // -1 means silence was chosen, while nullopt means no stream could be named; callers must keep
  // the two apart.
  if (entry == NoTrackEntry) return -1;
  const int stream = TrackEntryStream(entry);
  if (stream < 0) return std::nullopt;
  return stream;
}

int SubtitleStream(const TDVDItem &task) {
  // Entry 0 never selects a subtitle, whatever its text.
  if (task.Subtitle_index <= 0) return -1;
  const QString entry = entryAt(task.Subtitle_list, task.Subtitle_index);
  if (entry == NoTrackEntry || entry == AddSubtitleEntry || isUserSubtitleFile(entry)) return -1;
  return TrackEntryStream(entry);
}

bool DrawsTaskCues(const TDVDItem &task) {
  return task.Subtitle_index > 0 && isUserSubtitleFile(entryAt(task.Subtitle_list, task.Subtitle_index));
}

PictureTarget ChooseTarget(bool hasVideo, const QString &file, const QString &subtitleEntry) {
  const QString ext = QLatin1Char('.') + QFileInfo(file).suffix().toLower();
  const bool recorded = ext == QLatin1String(".trp") || ext == QLatin1String(".wtv");
  const bool pictureSubtitle = subtitleEntry.contains(QLatin1String("dvb_"));
  if (hasVideo && !recorded && !pictureSubtitle && ext != QLatin1String(".mp3") &&
      ext != QLatin1String(".m4a"))
    return PictureTarget::PaintBox;
  // A recorded file goes to the player's screen even without video; .mp3 and .m4a show waves even
  // when hasVideo is true.
  return recorded || pictureSubtitle ? PictureTarget::ScreenVideo : PictureTarget::Waves;
}

double AspectFrom(double streamSampleAspect, const QString &infoText) {
  if (streamSampleAspect > 0 && std::isfinite(streamSampleAspect)) return streamSampleAspect;
  const qsizetype at = infoText.indexOf(QLatin1String("SAR "));
  if (at < 0) return 1;
  const qsizetype from = at + 4;
  qsizetype end = infoText.indexOf(u' ', from);
  // The ratio runs to the next space or the text's end: "SAR 16:15 DAR 4:3" yields "16:15", about
  // 1.067.
  if (end < 0) end = infoText.size();
  const QStringList parts = infoText.mid(from, end - from).split(u':');
  const double num = ratioPart(parts.value(0));
  const double den = ratioPart(parts.value(1));
  const double aspect = den != 0 ? num / den : 0;
  return aspect > 0 && std::isfinite(aspect) ? aspect : 1;
}

QRect FitRect(const QRect &source, const QRect &target, double aspect) {
  const double sw = source.width(), sh = source.height();
  const double tw = target.width(), th = target.height();
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return {};
  if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
  // The aspect changes the height and leaves the width alone: 720x576 at 16:15 counts as 720x540.
  const double shown = std::max(1.0, std::nearbyint(sh / aspect)); // the picture's height on screen
  const double a = sw / tw;
  const double c = shown / th;
  QRect r = target;
  // The larger scale decides which side fills the target. 1920x1080 in 640x480 gives a = 3 and c =
  // 2.25, so the width fills and 60 rows stay free above and below.
  if (a >= c) {
    const int d = int(std::nearbyint((th - shown / a) / 2));
    r.setTop(target.top() + d);
    r.setBottom(target.bottom() - d);
  } else {
    const int d = int(std::nearbyint((tw - sw / c) / 2));
    r.setLeft(target.left() + d);
    r.setRight(target.right() - d);
  }
  return r;
}

int SliderValue(int64_t pts, int64_t duration) {
  if (duration <= 0 || pts <= 0) return 0;
  // Doubles keep the product from overflowing int64_t; a time past the end stops at SliderMax. 30
  // of 120 gives 250.
  return int(std::min<int64_t>(SliderMax, int64_t(double(SliderMax) * double(pts) / double(duration))));
}

int64_t SliderTime(int value, int64_t duration) {
  return int64_t(double(std::clamp(value, 0, SliderMax)) * double(std::max<int64_t>(duration, 0)) /
                 SliderMax);
}

int VolumeForKnob(int offset) {
  // 2.3703703703703704 = 128 / 54: the right end gives exactly 128.
  return int(std::nearbyint(std::clamp(offset, 0, VolumeTravel) * 2.3703703703703704));
}

int KnobForVolume(int volume) {
  // Inverse of VolumeForKnob up to rounding: offset 27 gives volume 64, and 64 gives 27 again. The
  // 55 offsets can't reach every volume.
  return int(std::nearbyint(std::clamp(volume, 0, 128) / 128.0 * VolumeTravel));
}

QString ShortDurationText(const QString &text) {
  if (text.size() <= 8) return text;
  QString out = text;
  // "00:01:02.345" becomes "00:01:02".
  out.remove(8, 4);
  return out;
}

SourceFacts ReadSourceFacts(const QString &file) {
  SourceFacts facts;
  media::FFDecoder decoder;
  if (!decoder.LoadFile(file)) {
    facts.error = decoder.LastErrMsg();
    return facts;
  }
  facts.opened = true;
  const std::vector<int> video = MovingVideoStreams(decoder);
  facts.hasVideo = !video.empty();
  const int first = decoder.FirstVideoStreamIndex();
  // Without a moving stream the first video stream still supplies the aspect, but frame stays
  // empty.
  const media::VideoStreamInfo info = decoder.GetVideoStreamInfos(facts.hasVideo ? video.front() : first);
  if (facts.hasVideo) facts.frame = QSize(info.width, info.height);
  // With no video stream at all, 0 is passed so that the information text decides.
  facts.aspect = AspectFrom(first >= 0 ? info.sampleAspectRatio : 0, decoder.FileInfoText());
  return facts;
}

} // namespace PreviewRules
