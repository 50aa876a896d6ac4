#pragma once
// `TDVDItem`: one conversion task (an added source, an online download or a merge group).
#include "model/Profile.h"
#include "model/Subtitle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct TDVDItem;
using PDVDItem = std::shared_ptr<TDVDItem>;

// The source frame facts of a task's title; Aspect 999 = no DVD aspect.
struct TDVDVideoInfo {
  int Width = 0, Height = 0, Aspect = 0;
};
struct TDVDTitle {
  TDVDVideoInfo Video;
};

// One conversion task: an added source, an online download or a merge group. Zero-filled when made;
// times are microseconds; -1 in an output setting keeps the source's value. Records are shared:
// the task list holds one reference, a running download thread holds its own.
struct TDVDItem {
  // header and list state
  TDVDTitle Title;           // Video: the source frame size shown in the row (-1 x -1 for a merge group)
  QString length;            // source duration as FormatPlayTime writes it
  QString outname;           // output name without extension, the row's title; renaming changes it
  bool check = false;        // ticked: the next start converts the task
  bool done = false;         // converted
  int Audio_index = 0;       // chosen entry of Audio_list
  int Subtitle_index = 0;    // chosen entry of Subtitle_list, 0 = none
  QStringList Audio_list;    // the source's audio tracks ("なし" when it has none)
  QStringList Subtitle_list; // "なし", the source's subtitle tracks, added files, then the add entry
  int VideoStreamCount = 0;
  int FirstVideoStream = 0; // index of the source's main video stream
  int AudioStreamCount = 0;
  QImage ico;           // row thumbnail, 130 x 99
  bool DVDMAIN = false; // the row title is drawn in bold (merge groups)

  // source and output facts
  QString S_file;        // the source's full path (a merge group's name; a download's file being written)
  QString Size_s;        // source size as shown: a number and " MB" or " GB"
  QString PROFILE;       // the output profile's name
  QString Size_t;        // estimated output size, shown like Size_s
  QString State;         // "Ready" once the task is built
  QString OUTPUT;        // output file name without extension; renaming changes it with outname
  int64_t FDuration = 0; // source duration
  int Index = 0;         // the output profile: index into Formats
  int S_WIDTH = 0, S_HEIGHT = 0; // source frame size; -1 for a merge group
  QString FourCC;                // the profile's tile caption
  QString EXT;                   // output extension with its dot (".mp4")
  int Width = 0, Height = 0;     // output frame size
  QString AspectRatio;           // output aspect as chosen in the settings dialog ("オート", "4:3", ...)
  int Progress = 0;              // conversion or download progress, percent
  QString _converter;            // the progress's tenths digit, shown after the percent ("0" = none)
  int64_t CurrentDuration = 0, TotalDuration = 0; // encoded and total time of the running job
  int64_t Etime = 0;           // elapsed time of the running job: a second added per second of progress
  QString TimeString;          // the row's status text (elapsed or remaining time, messages)
  QString S_EXT;               // source extension in capitals without the dot ("Various" for a merge group)
  int64_t s_Video_Bitrate = 0; // bits per second
  double s_Frame_Rate = 0;
  int64_t s_Sample_Rate = 0;
  int64_t s_Audio_Bitrate = 0;
  int s_Channels = 0;
  QString s_AspectRatio;                  // source display aspect as a number with a dot
  QString s_AudioEncoder, s_VideoEncoder; // source codec names in lower case

  // output settings
  int64_t Video_Bitrate = 0;
  double Frame_Rate = 0;
  int64_t Sample_Rate = 0;
  int64_t Audio_Bitrate = 0;
  int Channels = 0;
  int Interpolation = 0, ResizeStyle = 0, Zoom = 0; // the profile's scaling choices, carried unchanged
  QString AudioEncoder, VideoEncoder;
  int Norm = 0;         // TV norm: the settings dialog's Norm item index
  int Audio_Volume = 0; // volume in percent, -1 = unchanged
  int Formate = 0;      // the profile's format choice, carried unchanged

  // edit settings (0 or false: off)
  // The task has picture effects, a crop, a flip or a turn (the option builder sets it).
  bool Effect = false;
  double sx = 0, sy = 0; // the scale between the effects editor's screen and source pixels
  // The effect region in source pixels: columns x1 .. x2 - 1, rows y1 .. y2 - 1.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0; // the effect region on the effects editor's screen
  // The picture effects, in the order they are drawn:
  //   light      lightness change (a fixed contrast lift follows)
  //   Contrast   contrast change
  //   Saturation saturation change, -255 (grey) .. 255
  //   MSC        mosaic block size in pixels
  //   BLUR       blur passes, at distances BLUR down to 1
  //   RH         sharpen distance in pixels
  //   FD         emboss, when non-zero
  //   NOISE      grey noise range
  //   OLD        old film: the overlay clip multiplied in, the saturation lowered to 255 - 25 * OLD
  //   RED, GREEN, BLUE  added to that channel, after the turn
  int light = 0, MSC = 0, Contrast = 0, Saturation = 0, BLUR = 0, RH = 0, FD = 0, NOISE = 0, OLD = 0, RED = 0,
      GREEN = 0, BLUE = 0;
  bool vflip = false, hflip = false;
  bool pen = false; // pencil drawing (grey, then lines from brightness differences)
  int cw90 = 0;     // turn in degrees, clockwise

  // merge, trim, crop
  bool Merge = false;              // the task is a merge group
  int Merge_index = 0;             // number of the merge group (for a member: of its group)
  std::vector<PDVDItem> MergeItem; // a merge group's members, no longer in the task list
  bool Merge_down = false;         // a download's video and audio are being joined
  QString Down_tip;                // the tip line of a download row
  bool Clip = false;               // trimmed to StartTime .. EndTime
  int64_t StartTime = 0, EndTime = 0;
  bool Crop = false;
  int cx1 = 0, cx2 = 0, cy1 = 0, cy2 = 0;     // crop rectangle in source pixels
  int csx1 = 0, csx2 = 0, csy1 = 0, csy2 = 0; // crop rectangle on the crop editor's screen
  double csx = 0, csy = 0;                    // the scale between the crop editor's screen and source pixels
  // The crop's edges in source pixels (cx1, cx2, cy1, cy2 again), as the crop filter takes them.
  int left = 0, right = 0, top = 0, bottom = 0;

  // download and subtitles
  bool isDown = false;              // an online download (a row of its own kind)
  int download_progress = 0;        // percent
  QString download_string;          // download status line
  QPointer<QObject> DownloadThread; // not owned; the thread keeps the record alive through its own reference
  QString URL;                      // the download's identifier text
  QString SourcePage;               // the web page the video came from
  bool isDownloadWork = false;      // the download is running
  bool isDownloadStop = false;      // crosses threads: use requestDownloadStop / downloadStopRequested
  SharedSubCues SubText;            // the chosen text subtitle's cues, swapped whole
  int SubIndex = 0;                 // the Subtitle_index SubText was built for
  long double Angle = 0;            // the source's rotation in degrees, 0 = none
};

// The stop request of a download task, written on the main thread and read by its download thread.
inline void requestDownloadStop(TDVDItem &item) {
  std::atomic_ref<bool>(item.isDownloadStop).store(true, std::memory_order_release);
}
inline bool downloadStopRequested(TDVDItem &item) {
  return std::atomic_ref<bool>(item.isDownloadStop).load(std::memory_order_acquire);
}
