// The downloader front Data/dl around yt-dlp: the arguments it hands on, the environment and
// standard input it gives, and the output lines it rewrites. A stand-in yt-dlp records what it
// got and prints canned lines.
#include "LocalWebServer.h"
#include "core/DownloadFormats.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct FrontRun {
  QStringList received; // the stand-in's arguments, then its environment and standard input
  QStringList output;   // the front's output lines (each ending kept as "\r" where it was)
  int exitCode = -1;
};

class DownloaderFront : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    stand_in = dir.filePath("yt-dlp");
    QFile f(stand_in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n"
            "{ printf '%s\\n' \"$@\"; echo \"enc=$PYTHONIOENCODING buf=$PYTHONUNBUFFERED\";"
            " readlink /proc/self/fd/0; } > \"$RECORD\"\n"
            "cat \"$CANNED\"\n"
            "exit \"${STATUS:-0}\"\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  }

  FrontRun run(const QStringList &args, const QByteArray &canned = {}, int status = 0) {
    QFile c(dir.filePath("canned"));
    c.open(QIODevice::WriteOnly | QIODevice::Truncate);
    c.write(canned);
    c.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANTIRO_YTDLP", stand_in);
    env.insert("RECORD", dir.filePath("record"));
    env.insert("CANNED", dir.filePath("canned"));
    env.insert("STATUS", QString::number(status));
    env.remove("PYTHONIOENCODING");
    p.setProcessEnvironment(env);
    p.start(DownloadFormats::DownloaderProgram(QStringLiteral(VANTIRO_BIN_DIR "/")), args);
    p.waitForFinished(30000);
    FrontRun r;
    r.exitCode = p.exitCode();
    r.output = QString::fromUtf8(p.readAllStandardOutput().replace("\r", "\\r\n")).split(u'\n');
    if (r.output.back().isEmpty()) r.output.removeLast();
    QFile rec(dir.filePath("record"));
    rec.open(QIODevice::ReadOnly);
    r.received = QString::fromUtf8(rec.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return r;
  }

  QTemporaryDir dir;
  QString stand_in;
};

const QStringList Fixed = {"--ignore-config", "--no-warnings"};
const QString Tail = QStringLiteral("enc=utf-8 buf=1");

} // namespace

TEST_F(DownloaderFront, HandsOnArgumentsWithItsOwnOptions) {
  const QString a = "http://127.0.0.1:1/a";
  struct Case {
    QStringList given, handedOn;
  };
  const Case cases[] = {
      {{"--list-formats", "--", a},
       Fixed + QStringList{"--compat-options", "list-formats", "--list-formats", "--", a}},
      // A download without a format takes the single best file, else best video and audio.
      {{"--no-part", "-o", "/d/t-%(playlist_index)s.%(ext)s", "--", a},
       Fixed + QStringList{"-f", "b/bv*+ba", "--no-part", "-o", "/d/t-%(playlist_index)s.%(ext)s", "--", a}},
      {{"-f", "22", "--newline", "--", a}, Fixed + QStringList{"-f", "22", "--newline", "--", a}},
      // A thumbnail-only run names the file by the thumbnail's own extension.
      {{"--write-thumbnail", "--skip-download", "-o", "/d/VideoTemp.jpg", "--", a},
       Fixed + QStringList{"--write-thumbnail", "--skip-download", "-o", "/d/VideoTemp.%(ext)s", "--", a}},
      // What follows "--" is never read as an option, nor moved.
      {{"--get-title", "--get-thumbnail", "--", "--exec=touch /tmp/x"},
       Fixed + QStringList{"--get-title", "--get-thumbnail", "--", "--exec=touch /tmp/x"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given.join(' ').toStdString());
    const FrontRun r = run(c.given);
    EXPECT_EQ(r.exitCode, 0);
    // Standard input is the null device; the output is UTF-8 and unbuffered.
    EXPECT_EQ(r.received, c.handedOn + QStringList({Tail, "/dev/null"}));
  }
}

TEST_F(DownloaderFront, RewritesTablesMergesAndProgressLines) {
  const QByteArray canned = "[info] Available formats for a:\n"
                            "format code  extension  resolution  note\n"
                            "1            mp4        320x180      video only\n"
                            "2            mp4        unknown\n"
                            "[info] Available formats for b:\n"
                            "format code  extension  resolution  note\n"
                            "9            mp4        unknown\n"
                            "[download]  50.0% of ~ 1.00MiB at 1.00MiB/s ETA 00:01 (frag 1/2)\r"
                            "[download] 100% of 2.00MiB\n"
                            "[Merger] Merging formats into \"/d/x y.mp4\"\n"
                            "format code  extension  resolution  note\n"
                            "5            webm       640x360      a\n"
                            "6            webm       1280x720     b";
  const FrontRun r = run({"--list-formats", "--", "http://127.0.0.1:1/a"}, canned, 3);
  EXPECT_EQ(r.exitCode, 3); // yt-dlp's own status
  const QStringList expected = {
      "[info] Available formats for a:", "format code  extension  resolution  note",
      "1            mp4        320x180      video only",
      // A short last row is padded to the note column before the mark.
      "2            mp4        unknown" + QString(36 - 31, u' ') + " (best)",
      "[info] Available formats for b:", "format code  extension  resolution  note",
      "9            mp4        unknown", // a one-row table carries no mark
      "[download]  50.0% of ~ 1.00MiB at 1.00MiB/s ETA 00:01\\r", "[download] 100% of 2.00MiB",
      "[download] Destination: /d/x y.mp4", "format code  extension  resolution  note",
      "5            webm       640x360      a",
      "6            webm       1280x720     b (best)", // the table that ends the output too
  };
  EXPECT_EQ(r.output, expected);
  // The table parser reads the marks where the front put them.
  const std::vector<TMYVideoFormat> f = DownloadFormats::ParseFormatTable(r.output);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_TRUE(f[1].best);
  EXPECT_FALSE(f[2].best);
  EXPECT_TRUE(f[4].best);
}

// The front around the real yt-dlp, against the local site.
TEST(DownloaderFrontOnLocalSite, TitlesFormatsAndMissingPages) {
  testsupport::LocalWebServer server;
  ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
  const QString program = DownloadFormats::DownloaderProgram(QStringLiteral(VANTIRO_BIN_DIR "/"));
  auto run = [&](const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return QString::fromUtf8(p.readAll()).split(u'\n', Qt::SkipEmptyParts);
  };
  // One video with a poster: its title, then the poster's address.
  const DownloadFormats::TitleRun one =
      DownloadFormats::ReadTitleRun(run(DownloadFormats::TitleRunArguments(server.oneVideoPage())));
  EXPECT_FALSE(one.error);
  EXPECT_EQ(one.videoTitle, "My_Clip_ (1)"); // the page's videos are numbered
  EXPECT_EQ(one.thumbnailUrl, server.url("poster.jpg"));
  EXPECT_EQ(one.thumbnailExt, ".jpg");
  // The HLS master: two video-only variants and the audio rendition; the largest is the best.
  std::vector<TMYVideoFormat> hls =
      DownloadFormats::ParseFormatTable(run(DownloadFormats::FormatRunArguments(server.hlsMaster())));
  DownloadFormats::SortFormats(hls);
  ASSERT_EQ(hls.size(), 3u);
  EXPECT_EQ(hls[0].pixs, 640 * 360);
  EXPECT_TRUE(hls[0].best);
  EXPECT_EQ(hls[0].Note, "Video only");
  EXPECT_EQ(hls[1].pixs, 320 * 180);
  EXPECT_EQ(hls[2].Note, "Audio only");
  // A missing page: the error line is the title line.
  EXPECT_TRUE(
      DownloadFormats::ReadTitleRun(run(DownloadFormats::TitleRunArguments(server.missingPage()))).error);
}
