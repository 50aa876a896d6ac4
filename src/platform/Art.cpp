/*
 * Finds pictures by lower-cased name in a table built on first use and loads them through the
 * shared cache.
 */
#include "platform/Art.h"

#include "platform/PictureCache.h"

#include <QDir>
#include <QHash>

// Stays outside any namespace, where the macro's own declaration would name a different function
// and fail to link.
static void initArtResources() { Q_INIT_RESOURCE(art); }

namespace {
// Lower-case name -> resource path, built once.
const QHash<QString, QString> &index() {
  static const QHash<QString, QString> idx = [] {
    initArtResources();
    QHash<QString, QString> h;
    const QDir dir(QStringLiteral(":/art"));
    for (const QString &f : dir.entryList(QDir::Files)) {
      QString base = f;
      if (base.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) base.chop(4);
      // "Ok.PNG" gets the key "ok"; of files sharing a key, the last inserted wins.
      h.insert(base.toLower(), dir.filePath(f));
    }
    return h;
  }();
  return idx;
}
} // namespace

namespace Art {
QImage image(const QString &name) {
  const auto it = index().constFind(name.toLower());
  // Many windows share pictures (buttons, backgrounds): each is decoded once.
  return it == index().constEnd() ? QImage() : PictureCache::shared().load(*it);
}
QPixmap pixmap(const QString &name) { return QPixmap::fromImage(image(name)); }
// Decodes nothing, so true doesn't promise a readable image.
bool exists(const QString &name) { return index().contains(name.toLower()); }
} // namespace Art
