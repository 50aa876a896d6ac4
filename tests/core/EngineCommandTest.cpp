// The outside engine's rules: which runs it takes, the arguments of a job, its progress lines and what
// the engine program hands on to ffmpeg.
#include "core/EngineCommand.h"
#include "core/ConversionRun.h"

#include <gtest/gtest.h>

// The first two flags, a pending merge and drawn frames, overrule everything else. After them the
// -s value decides by itself when there is one, and the task's own width and height count just
// when the option is absent. 1920x1080 stays inside and 1920x1082 goes out, so the limit lies
// directly above 1080p.
TEST(EngineCommand, RunsGoToTheEngineForLargeFramesOnly) {
  struct Case {
    const char *name;
    // Filled by position in the table: pending merge, drawn frames, output options, task width,
    // task height, 64-bit system. Reordering these members would silently change the meaning of
    // the rows.
    EngineChoiceInputs in;
    bool engine;
  };
  const QStringList fourK{"-c:v", "libx264", "-s", "3840x2160", "-map", "0:0", "-map", "0:1"};
  const QStringList hd{"-c:v", "libx264", "-s", "1920x1080"};
  const QStringList noSize{"-c:v", "libx264", "-b:v", "2000k"};
  const QStringList copied{"-c:v", "copy", "-c:a", "aac"};
  // The frame is small on purpose, so a row that goes to the engine with these options does so for
  // the encoder name and not for the size.
  const QStringList qsv{"-c:v", "hevc_qsv", "-s", "1280x720"};
  const Case cases[] = {
      {"4K", {false, false, fourK, -1, -1, false}, true},
      {"4K upright", {false, false, {"-s", "2160x3840"}, -1, -1, false}, true},
      {"1080p is not large", {false, false, hd, 1920, 1080, false}, false},
      {"1920x1082 is", {false, false, {"-s", "1920x1082"}, -1, -1, false}, true},
      {"unreadable size", {false, false, {"-s", "hugexbig"}, 8000, 8000, false}, false},
      {"no size option: the task's size", {false, false, noSize, 2560, 1440, false}, true},
      {"no size option, source size kept", {false, false, noSize, -1, -1, false}, false},
      {"stream copy has no size", {false, false, copied, 3840, 2160, false}, false},
      {"hevc_qsv on a 64-bit system", {false, false, qsv, 1280, 720, true}, true},
      {"hevc_qsv elsewhere", {false, false, qsv, 1280, 720, false}, false},
      {"a pending merge keeps it inside", {true, false, fourK, 3840, 2160, true}, false},
      {"drawn frames keep it inside", {false, true, fourK, 3840, 2160, true}, false},
      // Only option tokens are read: a value that merely holds the text is no size.
      {"text inside another value",
       {false, false, {"-metadata", "title=-s 3840x2160 hevc_qsv"}, -1, -1, true},
       false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UseExternalEngine(c.in), c.engine) << c.name;
  // The x64 engine needs both conditions, the hevc_qsv encoder and a 64-bit system. Large frames
  // alone do not ask for it, as the fourK line shows.
  EXPECT_TRUE(EngineJobUsesX64(qsv, true));
  EXPECT_FALSE(EngineJobUsesX64(qsv, false));
  EXPECT_FALSE(EngineJobUsesX64(fourK, true));
}

// The names hold quotes, blanks, a shell substitution and texts that look like options. Arguments
// travel as a list, so each name must stay one element without quoting or splitting, and the -map
// 0:1 inside the input name must not be taken for a real option.
TEST(EngineCommand, JobArgumentsKeepEveryTokenWholeAndInOrder) {
  InputRecord in;
  in.FileName = "/clips/a \"b\" $(touch x) -map 0:1 -vf 3840x2160.mkv";
  in.Options = {"-ss", "12.5"};
  OutputRecord out;
  out.FileName = "/out/-map 0:12.mp4";
  out.Options = {"-c:v", "libx264", "-s",   "3840x2160", "-map",
                 "0:0",  "-map",    "0:12", "-vf",       "crop=100:80:4:6,hflip"};
  // ffmpeg applies options to the file that follows them, so the input's -ss has to stand before
  // -i and the output's options between the input and the output name.
  EXPECT_EQ(EngineJobArguments(in, out),
            (QStringList{"-y", "-ss", "12.5", "-i", in.FileName, "-c:v", "libx264", "-s", "3840x2160", "-map",
                         "0:0", "-map", "0:12", "-vf", "crop=100:80:4:6,hflip", out.FileName}));
}

// Durations are in microseconds and the last argument is the source's length. A -t replaces it,
// whereas -ss does not shorten it: with -ss 3 and -t 90.5 the mark is 90500000, not 87500000.
TEST(EngineCommand, TheHundredPercentMarkIsTheCutOrTheSource) {
  EXPECT_EQ(EngineJobDuration({}, {"-c:v", "mpeg4"}, 180000000), 180000000);
  EXPECT_EQ(EngineJobDuration({"-ss", "3"}, {"-t", "90.5"}, 180000000), 90500000);
  EXPECT_EQ(EngineJobDuration({"-t", "7.25"}, {"-t", "40"}, 1), 7250000); // the input's cut comes first
  EXPECT_EQ(EngineJobDuration({}, {"-t", "x"}, 5), 10000000);             // unreadable: ten seconds
}

TEST(EngineCommand, ProgressLinesGiveTheEncodedTime) {
  struct Case {
    QString line;
    // Microseconds, or -1 when the line gives no usable time. For example 00:01:30.50 is 60 + 30.5
    // seconds, hence 90500000.
    int64_t position;
  };
  const Case cases[] = {
      {"frame=  226 fps= 45 q=2.0 size=    1024kB time=00:01:30.50 bitrate=92.7kbits/s speed=1.8x", 90500000},
      {"size=N/A time=00:00:00.04 bitrate=N/A", 40000},
      {"frame=1 time=12:00:01.99", 43201990000},
      {"size=1kB time=101:00:00.00 bitrate=1", 363600000000},
      {"size=N/A time=N/A bitrate=N/A", -1},
      {"frame=1 time=-00:00:00.04", -1},
      // Hours beyond what microseconds hold; the second line is a fuzzer's input.
      {"frame=1 time=999999999:59:59.999999", 3599999999999999999},
      {"frame=1 time=1000000000:00:00.00", -1},
      {QString::fromLatin1("size=N/A time=911111111115:05:00.04 bitkat=^/A\xf3"
                           "fra@1it-m= 00:00:01.00"),
       -1},
      // Only the progress lines are read: a file name never gives a time.
      {"Output #0, mp4, to '/out/time=00:00:09.00.mp4':", -1},
      {"Input #0, matroska,webm, from '/in/frame= time=00:00:09.00 .mkv':", -1},
      {"  Duration: 00:00:09.00, start: 0.000000", -1},
      {"", -1},
  };
  // A position of 0 would be a valid time, so a line without one has to answer -1, which a caller
  // can tell apart from the start of the job.
  for (const Case &c : cases)
    EXPECT_EQ(EngineLineTime(c.line), c.position) << qPrintable(c.line);
  // 90.5 s of a 180 s task: half, and the tenths digit 2.
  const ProgressSplit p = SplitProgress(EngineLineTime("frame=2262 time=00:01:30.50"), 180000000);
  EXPECT_EQ(p.percent, 50);
  // 90.5 / 180 is 50.277 percent. The digit is cut and not rounded, as rounding to tenths would
  // give 3.
  EXPECT_EQ(p.tenth, 2);
}

// Two rewrites are checked. The protocol whitelist goes directly before each -i, because ffmpeg
// ties an input option to the next input. The -deinterlace token disappears and yadif takes its
// place: as a -vf of its own, at the head of an existing -vf chain, or as a labelled step feeding
// the first part of a -filter_complex. It runs ahead of crop and overlay because it needs the
// field lines as they were decoded.
TEST(EngineCommand, TheEngineProgramHandsFfmpegLocalInputsAndYadif) {
  struct Case {
    const char *name;
    QStringList given;
    QStringList passed;
  };
  const Case cases[] = {
      {"inputs are local files only",
       {"-y", "-ss", "1", "-i", "/in/a.mkv", "-c:v", "mpeg4", "/out/a.mp4"},
       {"-y", "-ss", "1", "-protocol_whitelist", "file", "-i", "/in/a.mkv", "-c:v", "mpeg4", "/out/a.mp4"}},
      {"every input",
       {"-i", "/in/a.mkv", "-i", "/in/b.wav", "/out/c.mp4"},
       {"-protocol_whitelist", "file", "-i", "/in/a.mkv", "-protocol_whitelist", "file", "-i", "/in/b.wav",
        "/out/c.mp4"}},
      {"deinterlace without filters",
       {"-i", "/in/a.mkv", "-s", "854x480", "-deinterlace", "-map_metadata", "0:g", "/out/a.mp4"},
       {"-protocol_whitelist", "file", "-i", "/in/a.mkv", "-s", "854x480", "-vf", "yadif", "-map_metadata",
        "0:g", "/out/a.mp4"}},
      {"deinterlace ahead of the crop",
       {"-i", "/in/a.mkv", "-vf", "crop=8:8:0:0,hflip", "-deinterlace", "/out/a.mp4"},
       {"-protocol_whitelist", "file", "-i", "/in/a.mkv", "-vf", "yadif,crop=8:8:0:0,hflip", "/out/a.mp4"}},
      {"deinterlace ahead of an overlay",
       {"-i", "/in/a.mkv", "-filter_complex", "[0:v][0:3]overlay[v]", "-map", "[v]", "-deinterlace",
        "/o.mp4"},
       {"-protocol_whitelist", "file", "-i", "/in/a.mkv", "-filter_complex",
        "[0:v]yadif[deinterlaced];[deinterlaced][0:3]overlay[v]", "-map", "[v]", "/o.mp4"}},
      {"option values are never read as options",
       {"-i", "-deinterlace", "-metadata", "comment=x", "-vf", "-i", "/out/a.mp4"},
       {"-protocol_whitelist", "file", "-i", "-deinterlace", "-metadata", "comment=x", "-vf", "-i",
        "/out/a.mp4"}},
  };
  // In the last row -deinterlace is the value of -i and the second -i is the value of -vf. Reading
  // option and value in pairs keeps both as they are; a plain search for the tokens would rewrite
  // them.
  for (const Case &c : cases)
    EXPECT_EQ(EngineFfmpegArguments(c.given), c.passed) << c.name;
}
