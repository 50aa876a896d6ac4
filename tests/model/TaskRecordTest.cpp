/*
 * Pins down the state a new task record and its subtitle structs start in, and who owns what they
 * point to. The first two tests read fields of freshly built objects, so a field that loses its
 * zero or empty default is caught here. The others change a record: one member refers weakly to an
 * outside object, another shares ownership of further records, and a flag is set through a helper
 * function. Every test builds its own objects, so they can run in any order.
 */
#include "model/Task.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(TaskRecord, IsZeroFilledWhenMade) {
  // make_shared with no arguments value-initialises the record, whereas the plain "TDVDItem t;" of
  // the later tests default-initialises it and relies entirely on the type's own constructor or
  // member initialisers.
  const auto t = std::make_shared<TDVDItem>();
  EXPECT_EQ(t->Title.Video.Width, 0);
  EXPECT_EQ(t->Title.Video.Height, 0);
  EXPECT_EQ(t->Title.Video.Aspect, 0);
  // Pointers keep the loop from copying each string. The list is kept by hand: a new string field
  // is covered only once it is added here.
  for (const QString *s : {&t->length,          &t->outname,      &t->S_file,        &t->Size_s,
                           &t->PROFILE,         &t->Size_t,       &t->State,         &t->OUTPUT,
                           &t->FourCC,          &t->EXT,          &t->AspectRatio,   &t->_converter,
                           &t->TimeString,      &t->S_EXT,        &t->s_AspectRatio, &t->s_AudioEncoder,
                           &t->s_VideoEncoder,  &t->AudioEncoder, &t->VideoEncoder,  &t->Down_tip,
                           &t->download_string, &t->URL,          &t->SourcePage})
    EXPECT_TRUE(s->isEmpty());
  for (bool b : {t->check, t->done, t->DVDMAIN, t->Effect, t->vflip, t->hflip, t->pen, t->Merge,
                 t->Merge_down, t->Clip, t->Crop, t->isDown, t->isDownloadWork, t->isDownloadStop})
    EXPECT_FALSE(b);
  // A braced list in a range-for must deduce a single element type, so the fields are grouped by
  // exact type; moving an int64_t field into this list would not compile.
  for (int v : {t->Audio_index,
                t->Subtitle_index,
                t->VideoStreamCount,
                t->FirstVideoStream,
                t->AudioStreamCount,
                t->Index,
                t->S_WIDTH,
                t->S_HEIGHT,
                t->Width,
                t->Height,
                t->Progress,
                t->s_Channels,
                t->Channels,
                t->Interpolation,
                t->ResizeStyle,
                t->Zoom,
                t->Norm,
                t->Audio_Volume,
                t->Formate,
                t->x1,
                t->y1,
                t->x2,
                t->y2,
                t->sx1,
                t->sy1,
                t->sx2,
                t->sy2,
                t->light,
                t->MSC,
                t->Contrast,
                t->Saturation,
                t->BLUR,
                t->RH,
                t->FD,
                t->NOISE,
                t->OLD,
                t->RED,
                t->GREEN,
                t->BLUE,
                t->cw90,
                t->Merge_index,
                t->cx1,
                t->cx2,
                t->cy1,
                t->cy2,
                t->csx1,
                t->csx2,
                t->csy1,
                t->csy2,
                t->left,
                t->right,
                t->top,
                t->bottom,
                t->download_progress,
                t->SubIndex})
    EXPECT_EQ(v, 0);
  for (int64_t v :
       {t->FDuration, t->CurrentDuration, t->TotalDuration, t->Etime, t->s_Video_Bitrate, t->s_Sample_Rate,
        t->s_Audio_Bitrate, t->Video_Bitrate, t->Sample_Rate, t->Audio_Bitrate, t->StartTime, t->EndTime})
    EXPECT_EQ(v, 0);
  for (double v : {t->s_Frame_Rate, t->Frame_Rate, t->sx, t->sy, t->csx, t->csy})
    EXPECT_EQ(v, 0.0);
  EXPECT_EQ(t->Angle, 0.0L);
  EXPECT_TRUE(t->Audio_list.isEmpty());
  EXPECT_TRUE(t->Subtitle_list.isEmpty());
  EXPECT_TRUE(t->ico.isNull());
  EXPECT_TRUE(t->MergeItem.empty());
  EXPECT_TRUE(t->SubText.missing());
  EXPECT_TRUE(t->DownloadThread.isNull());
}

TEST(TaskRecord, SubtitleCuesAndStylesStartEmpty) {
  // A const object without an initialiser compiles only if its type has a user-provided default
  // constructor or gives its members initial values, so the declaration itself is part of the
  // check.
  const TMySub cue;
  EXPECT_TRUE(cue.Style.isEmpty());
  EXPECT_EQ(cue.Start, 0);
  EXPECT_EQ(cue.Ends, 0);
  EXPECT_EQ(cue.Alignment, 0);
  EXPECT_EQ(cue.scale, 0);
  EXPECT_TRUE(cue.Text.isEmpty());
  EXPECT_TRUE(cue.Font.Name.isEmpty());
  EXPECT_FALSE(cue.Font.Bold || cue.Font.Italic || cue.Font.Underline);
  const TMySubStyle style;
  EXPECT_TRUE(style.name.isEmpty());
  EXPECT_EQ(style.Alignment, 0);

  // Italic is left alone while its neighbours are set, so a conversion that mixed up the flags
  // would show.
  TSubFont font;
  font.Name = QStringLiteral("Noto Sans");
  font.Size = 20;
  font.Bold = true;
  font.Underline = true;
  const QFont q = font.toQFont();
  EXPECT_EQ(q.family(), font.Name);
  EXPECT_EQ(q.pointSize(), 20);
  EXPECT_TRUE(q.bold());
  EXPECT_FALSE(q.italic());
  EXPECT_TRUE(q.underline());
}

TEST(TaskRecord, DownloadThreadIsAWeakReference) {
  TDVDItem t;
  auto thread = std::make_unique<QObject>();
  t.DownloadThread = thread.get();
  EXPECT_EQ(t.DownloadThread.data(), thread.get());
  // Destroying the object must clear the record's pointer by itself; nothing here touches t.
  thread.reset();
  EXPECT_TRUE(t.DownloadThread.isNull());
}

TEST(TaskRecord, MergeGroupOwnsItsMembers) {
  std::weak_ptr<TDVDItem> member;
  {
    auto group = std::make_shared<TDVDItem>();
    auto m = std::make_shared<TDVDItem>();
    // Taken before the move below, which leaves m empty. The weak pointer watches the member
    // without keeping it alive.
    member = m;
    group->MergeItem.push_back(std::move(m));
    EXPECT_FALSE(member.expired());
  }
  // The group held the last strong reference, so leaving the block frees the member along with it.
  EXPECT_TRUE(member.expired());
}

TEST(TaskRecord, DownloadStopRequest) {
  TDVDItem t;
  EXPECT_FALSE(downloadStopRequested(t));
  requestDownloadStop(t);
  EXPECT_TRUE(downloadStopRequested(t));
  // The helper and the plain flag must agree, since code may read either one.
  EXPECT_TRUE(t.isDownloadStop);
}

} // namespace
