#pragma once
// `DownloadedFiles`: what the downloaded-files browser does without a widget: which entries of the
// download folder are looked at, the probe that turns a file into a row, the failure message, the
// rows' geometry and hit areas. The page addresses beside the files are DownloadRecords'.
#include "model/Task.h"
#include "model/TaskList.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace media {
class FFDecoder;
}

namespace DownloadedFiles {

// Rows and thumbnails.
inline constexpr int RowHeight = 85;
inline constexpr int RowWidth = 870;
inline constexpr int FirstRowTop = 5; // top of row 0 at scroll position 0
inline constexpr int VisibleRows = 8; // rows drawn per paint at most
inline constexpr int ThumbWidth = 106;
inline constexpr int ThumbHeight = 80;
inline constexpr int BoxWidth = 874; // PaintBox1
inline constexpr int BoxHeight = 568;
inline constexpr int ShowHeight = 571; // the scroll bar's shown extent
inline constexpr int WheelStep = 30;   // pixels per wheel turn
inline constexpr int RestAlpha = 80;   // the play mark's level away from the pointer
inline constexpr int FadeStep = 20;    // one hover-fade tick
inline constexpr int PlayMarkLeft = 7; // the play mark's place in a row: left, and top below the row's
inline constexpr int PlayMarkTop = 2;

// The download folder: the download dialog's folder text, else the data folder's "Download_Video/";
// always ending with "/".
QString downloadFolder(const QString &dialogFolder, const QString &dataFolder);

// The full paths of the folder's entries that may be rows, in the order the folder lists them:
// names beginning with "." and names containing ".ini" are left out, and so is every folder (a
// folder is never opened as a media file).
QStringList scanEntries(const QString &folder);

// The demuxers refused for files of the download folder, besides the playlist formats every input
// refuses: a downloaded "video" may be a playlist or an image pattern naming other files.
const QStringList &refusedFormats();

struct RowOutcome {
  bool ok = false;
  QString reason; // why the file is no row
  PDVDItem row;
};
// Probes one file of the folder into a row with `decoder` (left closed): it must open, decode one
// video frame 0.1 s in, last longer than one still frame, have a video stream, a whole-number
// bitrate and no ".txt" extension. The row carries the thumbnail (106 x 80), name facts, duration
// and track lists; it never enters the task list.
RowOutcome probeRow(media::FFDecoder &decoder, const QString &path);

// The message for the files that gave no row ("認識ファイル"), the first nine names listed.
QString failureMessage(const QStringList &failedNames);

// The scroll bar's full extent for `rows` rows (equal to ShowHeight when all fit).
int maxHeight(int rows);
// The row under a paint-box y at a scroll position (may be past the list or negative).
int rowAt(int y, int scrollPosition);
// The top of row `row` in the paint box.
int rowTop(int row, int scrollPosition);

// The active areas of a row.
enum class Area { None, Thumbnail, Delete, OpenFolder, Convert };
// What lies under paint-box point (x, y) in row `row`.
Area areaAt(int x, int y, int row, int scrollPosition);

// One hover-fade tick: the next level and whether the fade goes on.
struct FadeStepResult {
  int alpha = RestAlpha;
  bool running = false;
};
FadeStepResult fadeStep(int alpha, bool fadeIn);

// Whether a file must not be deleted now: while a conversion runs, the source of any task of the
// list (merge members included); the files of a download still running (the one being written and
// the parts a join reads); the file the player has open.
bool fileInUse(const QString &path, const TaskList &tasks, bool converting, const QString &playingFile);

} // namespace DownloadedFiles
