#pragma once
// TDVDItem: one conversion task (an added source, an online download or a merge group).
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
  TDVDTitle Title;
  QString length;
  QString outname;
  bool check = false;
  bool done = false;
  int Audio_index = 0;
  int Subtitle_index = 0;
  QStringList Audio_list;
  QStringList Subtitle_list;
  int VideoStreamCount = 0;
  int FirstVideoStream = 0;
  int AudioStreamCount = 0;
  QImage ico; // row thumbnail, 130 x 99
  bool DVDMAIN = false;

  // source and output facts
  QString S_file;
  QString Size_s;
  QString PROFILE;
  QString Size_t;
  QString State;
  QString OUTPUT;
  int64_t FDuration = 0;
  int Index = 0;
  int S_WIDTH = 0, S_HEIGHT = 0;
  QString FourCC;
  QString EXT;
  int Width = 0, Height = 0;
  QString AspectRatio;
  int Progress = 0;
  QString _converter;
  int64_t CurrentDuration = 0, TotalDuration = 0;
  int64_t Etime = 0;
  QString TimeString;
  QString S_EXT;
  int64_t s_Video_Bitrate = 0;
  double s_Frame_Rate = 0;
  int64_t s_Sample_Rate = 0;
  int64_t s_Audio_Bitrate = 0;
  int s_Channels = 0;
  QString s_AspectRatio;
  QString s_AudioEncoder, s_VideoEncoder;

  // output settings
  int64_t Video_Bitrate = 0;
  double Frame_Rate = 0;
  int64_t Sample_Rate = 0;
  int64_t Audio_Bitrate = 0;
  int Channels = 0;
  int Interpolation = 0, ResizeStyle = 0, Zoom = 0;
  QString AudioEncoder, VideoEncoder;
  int Norm = 0;
  int Audio_Volume = 0;
  int Formate = 0;

  // edit settings
  bool Effect = false;
  double sx = 0, sy = 0;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
  int light = 0, MSC = 0, Contrast = 0, Saturation = 0, BLUR = 0, RH = 0, FD = 0, NOISE = 0, OLD = 0, RED = 0,
      GREEN = 0, BLUE = 0;
  bool vflip = false, hflip = false;
  bool pen = false;
  int cw90 = 0;

  // merge, trim, crop
  bool Merge = false;
  int Merge_index = 0;
  std::vector<PDVDItem> MergeItem; // a merge group's members, no longer in the task list
  bool Merge_down = false;
  QString Down_tip;
  bool Clip = false;
  int64_t StartTime = 0, EndTime = 0;
  bool Crop = false;
  int cx1 = 0, cx2 = 0, cy1 = 0, cy2 = 0;
  int csx1 = 0, csx2 = 0, csy1 = 0, csy2 = 0;
  double csx = 0, csy = 0;
  int left = 0, right = 0, top = 0, bottom = 0;

  // download and subtitles
  bool isDown = false;
  int download_progress = 0;
  QString download_string;
  QPointer<QObject> DownloadThread; // not owned; the thread keeps the record alive through its own reference
  QString URL;
  QString SourcePage;
  bool isDownloadWork = false;
  bool isDownloadStop = false; // crosses threads: use requestDownloadStop / downloadStopRequested
  std::vector<TMySub> SubText;
  int SubIndex = 0;
  long double Angle = 0;
};

// The stop request of a download task, written on the main thread and read by its download thread.
inline void requestDownloadStop(TDVDItem &item) {
  std::atomic_ref<bool>(item.isDownloadStop).store(true, std::memory_order_release);
}
inline bool downloadStopRequested(TDVDItem &item) {
  return std::atomic_ref<bool>(item.isDownloadStop).load(std::memory_order_acquire);
}
