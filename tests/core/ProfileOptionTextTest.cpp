// The option texts the builder makes for every shipped profile stay as recorded in
// tests/data/profile-options.txt. Set VANTIRO_WRITE_OPTION_TEXTS=1 to record them anew after a
// deliberate change, then review the file's diff.
#include "ConvertFixtures.h"
#include "core/OptionBuilder.h"
#include "core/SourceProbe.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A variant changes freshly made settings through a plain function pointer, so its lambda cannot
// capture anything and has to write fixed values.
struct Variant {
  const char *name;
  void (*apply)(OptionSettings &s);
};

const Variant kVariants[] = {
    {"plain", [](OptionSettings &) {}},
    {"custom",
     [](OptionSettings &s) {
       // Both sides are odd and the rate is fractional, so the recorded texts also pin down what
       // the builder makes of such values.
       s.customSize = true;
       s.customWidth = "853";
       s.customHeight = "479";
       s.customFrameRate = true;
       s.customFps = "23.976";
       s.vbr = true;
       s.vbrIndex = 2;
       s.compressEnabled = true;
       s.compressDown = true;
       s.compressPercent = 60;
       s.deinterlace = true;
       s.normIndex = 1;
       s.normText = "PAL";
     }},
};

// A task the builder turns down is recorded as "not built" instead of failing, so a profile that
// starts or stops building shows up as a changed line.
QString describe(const OptionBuild &b, const QString &dir) {
  QString line = b.built ? QStringLiteral("in[%1] out[%2] %3 vhook=%4 threads=%5")
                               .arg(b.input.Options.join(' '), b.output.Options.join(' '),
                                    QFileInfo(b.output.FileName).fileName())
                               .arg(b.output.VideoInputHook)
                               .arg(b.threads)
                         : QStringLiteral("not built");
  // The temporary folder has another name on each run; without this replacement no line holding a
  // path would match its recorded text.
  return line.replace(dir, "<dir>");
}

} // namespace

TEST(ProfileOptionText, EveryShippedProfileKeepsItsOptionTexts) {
  const std::vector<TFormat> &profiles = convtest::catalogue();
  ASSERT_FALSE(profiles.empty());
  QTemporaryDir dir;
  const QString clip = convtest::makeClip(dir.path(), "clip", 0.4, true, 320, 180);
  ASSERT_FALSE(clip.isEmpty());

  const ProbeOutcome probed = ProbeSourceFile(clip);
  ASSERT_TRUE(probed.ok);

  QStringList lines;
  for (const TFormat &p : profiles) {
    for (const Variant &v : kVariants) {
      // Task and settings are made anew for each pair, so nothing the "custom" variant sets
      // reaches the next profile's "plain" line.
      const PDVDItem t = convtest::taskFrom(probed.source, p);
      OptionSettings s;
      s.outputFolder = dir.path() + "/out/";
      s.dataFolder = dir.path() + "/data/";
      v.apply(s);
      lines << QStringLiteral("%1 %2 %3: %4")
                   .arg(p.ID)
                   .arg(p.Name, v.name, describe(OptionTask(*t, s), dir.path()));
    }
  }

  const QString path = QStringLiteral(VANTIRO_SOURCE_DIR) + "/tests/data/profile-options.txt";
  // Recording does not end the test: the file is closed at the end of this block, then read back
  // and compared like any other.
  if (qEnvironmentVariableIntValue("VANTIRO_WRITE_OPTION_TEXTS") == 1) {
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write((lines.join('\n') + '\n').toUtf8());
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "no recorded option texts";
  const QStringList recorded = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
  // Each profile gives two lines, one per variant. Stopping on a different count also keeps
  // recorded[i] within its range below.
  ASSERT_EQ(recorded.size(), lines.size());
  for (qsizetype i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], recorded[i]);
}
