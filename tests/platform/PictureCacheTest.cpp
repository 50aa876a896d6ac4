#include "platform/PictureCache.h"
#include "TestSupport.h"
#include "platform/Art.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testsupport::writeFile;

namespace {

QByteArray png(QSize size, QColor colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Moves a file's modification time, as an edit a second later would.
void touch(const QString &path, int seconds) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

} // namespace

TEST(PictureCache, APictureIsDecodedOnceAndSharedUntilItsFileChanges) {
  QTemporaryDir dir;
  const QString file = dir.filePath("button.png");
  ASSERT_TRUE(writeFile(file, png({8, 4}, Qt::red)));
  PictureCache cache;

  const QImage first = cache.load(file);
  ASSERT_EQ(first.size(), QSize(8, 4));
  EXPECT_EQ(first.pixel(0, 0), QColor(Qt::red).rgb());
  QImage second = cache.load(file);
  EXPECT_EQ(cache.decodeCount(), 1);
  EXPECT_EQ(second.cacheKey(), first.cacheKey()); // the same pixels, not a second decode
  // A caller drawing on its copy leaves the cached picture as it was.
  second.fill(Qt::blue);
  EXPECT_EQ(cache.load(file).pixel(0, 0), QColor(Qt::red).rgb());
  EXPECT_EQ(cache.decodeCount(), 1);

  // The same size of file written again with other pixels: the modification time tells.
  ASSERT_TRUE(writeFile(file, png({8, 4}, Qt::green)));
  touch(file, 5);
  EXPECT_EQ(cache.load(file).pixel(0, 0), QColor(Qt::green).rgb());
  // Another size of picture.
  ASSERT_TRUE(writeFile(file, png({3, 3}, Qt::yellow)));
  EXPECT_EQ(cache.load(file).size(), QSize(3, 3));
  EXPECT_EQ(cache.decodeCount(), 3);

  // Gone: a null picture, not the last one decoded; back again: decoded again.
  ASSERT_TRUE(QFile::remove(file));
  EXPECT_TRUE(cache.load(file).isNull());
  ASSERT_TRUE(writeFile(file, png({2, 2}, Qt::white)));
  EXPECT_EQ(cache.load(file).size(), QSize(2, 2));
  EXPECT_EQ(cache.decodeCount(), 4);
}

TEST(PictureCache, UnreadableAndMissingFilesGiveANullPictureEveryTime) {
  QTemporaryDir dir;
  const struct {
    const char *name;
    QByteArray bytes; // empty: no file
  } cases[] = {{"missing.png", {}}, {"broken.png", "not a picture"}, {"empty.png", QByteArray(0, '\0')}};
  PictureCache cache;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = dir.filePath(QString::fromLatin1(c.name));
    if (c.name != std::string("missing.png")) ASSERT_TRUE(writeFile(file, c.bytes));
    EXPECT_TRUE(cache.load(file).isNull());
    EXPECT_TRUE(cache.load(file).isNull()); // nothing wrong is kept
  }
}

TEST(PictureCache, AForcedFormatReadsAPictureWhateverItsExtension) {
  QTemporaryDir dir;
  const QString file = dir.filePath("VXN.dll");
  ASSERT_TRUE(writeFile(file, png({5, 6}, Qt::black)));
  PictureCache cache;
  EXPECT_EQ(cache.load(file, "PNG").size(), QSize(5, 6));
}

TEST(PictureCache, ShippedPicturesAreDecodedOnceWhateverTheLetterCase) {
  PictureCache::shared().clear();
  const int before = PictureCache::shared().decodeCount();
  const QImage a = Art::image(QStringLiteral("list_1"));
  ASSERT_FALSE(a.isNull());
  const QImage b = Art::image(QStringLiteral("LIST_1"));
  EXPECT_EQ(b.cacheKey(), a.cacheKey());
  EXPECT_FALSE(Art::pixmap(QStringLiteral("List_1")).isNull());
  EXPECT_EQ(PictureCache::shared().decodeCount(), before + 1);
  // An unknown name: a null picture, nothing decoded.
  EXPECT_TRUE(Art::image(QStringLiteral("no_such_picture")).isNull());
  EXPECT_EQ(PictureCache::shared().decodeCount(), before + 1);
}
