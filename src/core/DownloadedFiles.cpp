/*
 * Turns the files of a download folder into rows for a browser and answers its questions about
 * layout, pointer position and deletion. The folder's path leads to a filtered list of files, and
 * each file is then opened, decoded once and either described as a detached task item or refused
 * with a reason. Nothing is remembered between calls: scroll position, fade level, player file and
 * task list come in as arguments, so the caller owns them and passes current values each time.
 */
#include "core/DownloadedFiles.h"

#include "core/DownloadThread.h"
#include "core/SourceProbe.h"
#include "core/TextHelpers.h"
#include "media/FFDecoder.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace DownloadedFiles {

namespace {
// Compared as text with the first 12 characters of the duration field, so its form must stay
// hh:mm:ss.mmm.
const QString SingleStillFrame = QStringLiteral("00:00:00.040");

// The text after "Duration: " in the information text, at most `length` characters.
QString durationField(const QString &info, int length) {
  const qsizetype at = info.indexOf(QLatin1String("Duration: "));
  return at < 0 ? QString() : info.mid(at + 10, length);
}

// A decoded frame shrunk into the row's thumbnail on black, its proportions kept, never turned.
QImage rowThumbnail(const QImage &frame) {
  QImage out(ThumbWidth, ThumbHeight, QImage::Format_RGB32);
  out.fill(Qt::black);
  if (frame.isNull()) return out;
  // Only one side leaves bars: a 1080 x 1920 frame becomes 45 x 80 and is drawn (106 - 45) / 2 =
  // 30 pixels from the left.
  const QImage scaled = frame.scaled(ThumbWidth, ThumbHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter p(&out);
  p.drawImage((ThumbWidth - scaled.width()) / 2, (ThumbHeight - scaled.height()) / 2, scaled);
  return out;
}
} // namespace

QString downloadFolder(const QString &dialogFolder, const QString &dataFolder) {
  QString folder = dialogFolder.trimmed();
  // The data folder is joined as it stands, so it must already end with a slash.
  if (folder.isEmpty()) folder = dataFolder + QStringLiteral("Download_Video/");
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder;
}

QStringList scanEntries(const QString &folder) {
  QStringList out;
  const QDir dir(folder);
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &e : entries) {
    const QString name = e.fileName();
    if (name.startsWith(u'.') || name.contains(QLatin1String(".ini"), Qt::CaseInsensitive)) continue;
    // A folder (or a link to one) is never probed: opening it as a file reads nothing sensible.
    if (e.isDir()) continue;
    out << e.absoluteFilePath();
  }
  return out;
}

const QStringList &refusedFormats() {
  static const QStringList names{QStringLiteral("hls"), QStringLiteral("concat"), QStringLiteral("image2")};
  return names;
}

RowOutcome probeRow(media::FFDecoder &dec, const QString &path) {
  RowOutcome out;
  // Closes the decoder on every return below, refusals included, so the caller can reuse it for
  // the next file.
  struct Closer {
    media::FFDecoder &d;
    ~Closer() { d.CloseFile(); }
  } closer{dec};

  if (QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
    out.reason = QStringLiteral("a text file");
    return out;
  }
  // Must come before LoadFile, because the format is settled while the file is opened.
  dec.setRefusedFormats(refusedFormats());
  if (!dec.LoadFile(path)) {
    out.reason = dec.LastErrMsg();
    return out;
  }
  const QString info = dec.FileInfoText();
  const std::vector<int> videoStreams = MovingVideoStreams(dec);
  if (videoStreams.empty()) {
    out.reason = QStringLiteral("no video stream");
    return out;
  }
  const int video = videoStreams.front();
  dec.Seek(100000);
  if (!dec.Decode(video) || dec.pictureWidth() < 1) {
    out.reason = QStringLiteral("no video frame could be decoded");
    return out;
  }
  if (durationField(info, 12) == SingleStillFrame) {
    out.reason = QStringLiteral("a single still frame");
    return out;
  }
  const InfoFacts facts = ParseInfoText(info);
  bool numeric = false;
  // The whole trimmed text must be an integer: "1205" gives 1205 and is stored below as 1205000,
  // while "N/A" refuses the file.
  const int64_t kbps = facts.bitrateText.trimmed().toLongLong(&numeric);
  if (!numeric) {
    out.reason = QStringLiteral("no bitrate");
    return out;
  }

  auto row = std::make_shared<TDVDItem>();
  TDVDItem &r = *row;
  r.S_file = path;
  r.check = true;
  r.isDown = false;
  r.FDuration = std::max<int64_t>(0, dec.FileStreamInfo());
  r.length = durationField(info, 8);
  dec.setBitmapBitsPixel(32);
  QImage frame;
  // A failed copy passes a null image, which gives a plain black thumbnail; the file still becomes
  // a row.
  r.ico = rowThumbnail(dec.CopyToBitmap(&frame) ? frame : QImage());
  SetSourceFacts(r, dec.pictureWidth(), dec.pictureHeight(), dec.GetVideoStreamInfos(video),
                 dec.FirstAudioStreamInfo());
  r.s_Video_Bitrate = kbps * 1000;

  const QFileInfo fi(path);
  r.S_EXT = fi.suffix().toUpper();
  // Drops the last suffix only: "a.b.mp4" is named "a.b".
  r.outname = fi.completeBaseName();
  r.OUTPUT = r.outname;

  // Track entries name their stream ("ランゲージ 1,1"), so the preview plays the stream chosen.
  const TrackEntries lists = TrackLists(TrackEntries{}, StreamKinds(dec));
  r.Audio_list = lists.audio;
  if (r.Audio_list.isEmpty()) r.Audio_list << QStringLiteral("None");
  r.Subtitle_list = QStringList{QStringLiteral("Disabled")} + lists.subtitles;
  r.Subtitle_list << AddSubtitleEntry;
  r.VideoStreamCount = int(videoStreams.size());
  r.AudioStreamCount = dec.AudioStreamCount();
  r.FirstVideoStream = video;
  r.Angle = 0;

  out.ok = true;
  out.row = row;
  return out;
}

QString failureMessage(const QStringList &failedNames) {
  const QString n = QString::number(failedNames.size());
  return (failedNames.size() == 1 ? QStringLiteral("認識ファイル: ") + n
                                  : QStringLiteral("認識ファイル (") + n + QStringLiteral("):")) +
         FailedNamesList(failedNames);
}

int maxHeight(int rows) {
  // Six rows take 510 pixels and return 571, so nothing scrolls; seven take 595, more than 570,
  // and return 600.
  return rows * RowHeight > ShowHeight - 1 ? rows * RowHeight + FirstRowTop : ShowHeight;
}

int rowAt(int y, int scrollPosition) {
  const int v = y + scrollPosition - FirstRowTop;
  // Plain division would round towards zero and put points just above the first row into row 0.
  // Here v = -1 to -85 gives row -1 and v = -86 gives -2.
  return v >= 0 ? v / RowHeight : -1 - (-v - 1) / RowHeight;
}

int rowTop(int row, int scrollPosition) { return row * RowHeight - scrollPosition + FirstRowTop; }

// Does not check that the row exists; the caller must compare it with its list. The strip between
// one thumbnail and the next belongs to no area.
Area areaAt(int x, int y, int row, int scrollPosition) {
  const int t = rowTop(row, scrollPosition);
  if (x > 7 && x <= 112 && y > t && y < t + 80) return Area::Thumbnail;
  if (x > 852 && x < 869 && y > t + 5 && y < t + 22) return Area::Delete;
  if (y > t + 25 && y < t + 61) {
    if (x > 795 && x <= 830) return Area::OpenFolder;
    if (x >= 752 && x < 787) return Area::Convert;
  }
  return Area::None;
}

// Fading in from 80 climbs to 240, then 260 is cut to 255 and the fade stops. Fading out from 255
// falls to 95, then 75 is raised to 80 and stops.
FadeStepResult fadeStep(int alpha, bool fadeIn) {
  if (fadeIn) {
    const int next = alpha + FadeStep;
    return next >= 256 ? FadeStepResult{255, false} : FadeStepResult{next, true};
  }
  const int next = alpha - FadeStep;
  return next < RestAlpha ? FadeStepResult{RestAlpha, false} : FadeStepResult{next, true};
}

bool fileInUse(const QString &path, const TaskList &tasks, bool converting, const QString &playingFile) {
  // Both sides are made absolute and cleaned, so different spellings of one path, such as
  // "a/../b.mp4" and "b.mp4", compare equal.
  auto clean = [](const QString &p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); };
  const QString file = clean(path);
  auto same = [&](const QString &other) { return !other.isEmpty() && clean(other) == file; };
  if (same(playingFile)) return true;
  for (const PDVDItem &t : tasks) {
    if (!t) continue;
    // Checked ahead of the conversion switch, since a running download holds its files whether or
    // not anything converts.
    if (t->isDown && t->isDownloadWork)
      for (const QString &f : TDownloadThread::filesInUse(*t))
        if (same(f)) return true;
    if (!converting) continue;
    if (same(t->S_file)) return true;
    for (const PDVDItem &m : t->MergeItem)
      if (m && same(m->S_file)) return true;
  }
  return false;
}

} // namespace DownloadedFiles
