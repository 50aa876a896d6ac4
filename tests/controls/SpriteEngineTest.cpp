// The sprite engine and the profile tile: creation, hit tests, drawing, ownership.
#include "controls/SpriteEngine.h"
#include "controls/ProfileTileSprite.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {
QImage solid(int w, int h, QColor c = Qt::gray) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

std::unique_ptr<TPlayer> tile(int x, int y, int index, QColor c = Qt::darkGreen, int w = 82, int h = 107) {
  return std::make_unique<TPlayer>(solid(w, h, c), x, y, index, QStringLiteral("n%1").arg(index),
                                   QStringLiteral("T%1").arg(index));
}

QRgb rgb(const QImage &img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// Counts the sprites freed.
struct CountedSprite : TSprite {
  int *freed;
  CountedSprite(int *counter) : TSprite(solid(4, 4, Qt::red), 0, 0), freed(counter) {}
  ~CountedSprite() override { ++*freed; }
};
} // namespace

TEST(SpriteEngine, CreationFields) {
  TPlayer p(solid(90, 120, Qt::blue), 15, 30, 7, QStringLiteral("MP4 name"), QStringLiteral("MP4"));
  EXPECT_EQ(p.ID, 0);
  EXPECT_EQ(p.z, 0);
  EXPECT_EQ(p.AnimPhase, 0);
  EXPECT_EQ(p.AnimPhaseCount, 0);
  EXPECT_FALSE(p.isDead);
  EXPECT_FALSE(p.mouse_down);
  EXPECT_FALSE(p.is_Rect);
  EXPECT_TRUE(p.trun);
  EXPECT_EQ(p.Last, 0u);
  EXPECT_EQ(p.Index, 7);
  EXPECT_EQ(p.name, "MP4 name");
  EXPECT_EQ(p.icon, "MP4");
  EXPECT_EQ(p.w, 90);
  EXPECT_EQ(p.h, 120);
  EXPECT_EQ(p.SrcRect, QRect(0, 0, 90, 120));
  // (x, y, x + w, y + h)
  EXPECT_EQ(p.TgeRect.left(), 15);
  EXPECT_EQ(p.TgeRect.top(), 30);
  EXPECT_EQ(p.TgeRect.left() + p.TgeRect.width(), 105);
  EXPECT_EQ(p.TgeRect.top() + p.TgeRect.height(), 150);
  EXPECT_EQ(p.ParentEngine, nullptr);
  p.Kill();
  EXPECT_TRUE(p.isDead);
}

TEST(SpriteEngine, TileHitTestIsStrictOnAllFourBorders) {
  TPlayer p(solid(82, 107), 10, 138, 3, QString(), QStringLiteral("X"));
  struct Case {
    int px, py;
    bool inside;
  };
  const Case cases[] = {
      {11, 139, true},  {91, 244, true},  {50, 200, true},  // corners just inside, middle
      {10, 200, false}, {92, 200, false},                   // left and right lines (x, x + w)
      {50, 138, false}, {50, 245, false},                   // top and bottom lines (y, y + h)
      {9, 200, false},  {50, 300, false}, {10, 138, false}, // outside, the corner point
  };
  for (const Case &c : cases) {
    p.is_Rect = !c.inside; // the flag is set either way
    p.isRect(c.px, c.py);
    EXPECT_EQ(p.is_Rect, c.inside) << c.px << "," << c.py;
  }
}

TEST(SpriteEngine, EngineHitTestOrderAndMouseDownFlag) {
  QImage surface(400, 300, QImage::Format_RGB32);
  TSpriteEngine engine(&surface);
  // Tiles 4 and 9 overlap around (60..92, 50..157); tile 2 stands apart.
  engine.AddSprite(tile(10, 50, 4));
  engine.AddSprite(tile(60, 50, 9));
  engine.AddSprite(tile(200, 50, 2));
  struct Case {
    int x, y;
    bool down;
    int result;
    std::vector<bool> hovered; // flags after the call
  };
  const std::vector<Case> cases = {
      {70, 100, true, 4, {true, false, false}},   // overlap: the earlier tile wins, later untested
      {70, 100, false, -1, {true, true, false}},  // without the down flag: -1, every flag updated
      {120, 100, true, 9, {false, true, false}},  // only the second
      {210, 60, false, -1, {false, false, true}}, // hovering a tile still gives -1
      {210, 60, true, 2, {false, false, true}},
      {200, 60, true, -1, {false, false, false}}, // on the border line
      {5, 5, true, -1, {false, false, false}},
  };
  for (const Case &c : cases) {
    for (int i = 0; i < engine.Count(); ++i)
      engine.Sprites.Get(i)->is_Rect = false;
    EXPECT_EQ(engine.isRect(c.x, c.y, c.down), c.result) << c.x << "," << c.y << " down " << c.down;
    for (int i = 0; i < engine.Count(); ++i)
      EXPECT_EQ(engine.Sprites.Get(i)->is_Rect, c.hovered[size_t(i)]) << "tile " << i << " at " << c.x;
  }
}

TEST(SpriteEngine, AddSpriteAndSurfaceHandOver) {
  QImage first(10, 10, QImage::Format_RGB32), second(20, 20, QImage::Format_RGB32),
      back(5, 5, QImage::Format_RGB32);
  TSpriteEngine engine(&first);
  engine.setBackgroundSurface(&back);
  TSprite *a = engine.AddSprite(tile(0, 0, 1));
  TSprite *b = engine.AddSprite(tile(0, 0, 2));
  for (TSprite *s : {a, b}) {
    EXPECT_EQ(s->Surface, &first);
    EXPECT_EQ(s->Background, &back);
    EXPECT_EQ(s->ParentEngine, &engine);
    EXPECT_EQ(s->ParentList, &engine.Sprites);
  }
  EXPECT_EQ(engine.Sprites.Get(0), a);
  EXPECT_EQ(engine.Sprites.Get(1), b);
  EXPECT_EQ(engine.Sprites.Get(2), nullptr);
  engine.setSurface(&second);
  EXPECT_EQ(engine.Surface(), &second);
  EXPECT_EQ(a->Surface, &second);
  EXPECT_EQ(b->Surface, &second);
}

TEST(SpriteEngine, EngineOwnsAndFreesItsSprites) {
  int freed = 0;
  {
    QImage surface(10, 10, QImage::Format_RGB32);
    TSpriteEngine engine(&surface);
    for (int i = 0; i < 3; ++i)
      engine.AddSprite(std::make_unique<CountedSprite>(&freed));
    engine.Sprites.Put(1, std::make_unique<CountedSprite>(&freed));
    EXPECT_EQ(freed, 1); // the replaced one
    engine.Clear();
    EXPECT_EQ(freed, 4);
    EXPECT_EQ(engine.Count(), 0);
    engine.AddSprite(std::make_unique<CountedSprite>(&freed));
  }
  EXPECT_EQ(freed, 5); // the engine's end frees the rest
}

TEST(SpriteEngine, CaptionHeightShrinksUntilItFits) {
  // Width grows linearly with the height: k pixels of width per pixel of height.
  struct Case {
    int perHeight;
    int expected;
  };
  const Case cases[] = {
      {5, 16},  // 80 at 16: fits at once
      {6, 13},  // 96 at 16 ... 78 at 13
      {41, 2},  // 82 at 2
      {42, 1},  // 84 at 2: never fits, ends at 1
      {500, 1}, // never fits
  };
  for (const Case &c : cases) {
    std::vector<int> asked;
    const int h = TSprite::fitCaptionHeight([&](int height) {
      asked.push_back(height);
      return height * c.perHeight;
    });
    EXPECT_EQ(h, c.expected) << c.perHeight;
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), 16);
    EXPECT_GE(asked.back(), 1);
  }
  // A real font: the result is the largest fitting height.
  for (const QString &text :
       {QStringLiteral("MP4"), QStringLiteral("iPhone 15 Pro Max HEVC 4K"), QString(200, QLatin1Char('W'))}) {
    const auto widthAt = [&](int height) {
      return QFontMetrics(TSprite::captionFont(height)).horizontalAdvance(text);
    };
    const int h = TSprite::fitCaptionHeight(widthAt);
    if (h >= 2) {
      EXPECT_LE(widthAt(h), 82) << text.toStdString();
    }
    if (h < 16) {
      EXPECT_GT(widthAt(h + 1), 82) << text.toStdString();
    }
  }
  EXPECT_EQ(
      TSprite::fitCaptionHeight([](int height) {
        return QFontMetrics(TSprite::captionFont(height)).horizontalAdvance(QString(200, QLatin1Char('W')));
      }),
      1);
}

TEST(SpriteEngine, CaptionFontHeightIsTheLineHeight) {
  // The strip is 17 rows high: a line at height 16 must fit in it whole.
  for (int h : {16, 12, 8, 3})
    EXPECT_LE(QFontMetrics(TSprite::captionFont(h)).height(), h) << h;
  EXPECT_GT(QFontMetrics(TSprite::captionFont(16)).height(), QFontMetrics(TSprite::captionFont(8)).height());
}

TEST(SpriteEngine, DrawCopiesThePictureWithItsCaptionStrip) {
  QImage surface(300, 200, QImage::Format_RGB32);
  surface.fill(Qt::white);
  TSpriteEngine engine(&surface);
  TSprite *t = engine.AddSprite(tile(20, 30, 1, QColor(10, 120, 40)));
  t->icon = QStringLiteral("I");
  EXPECT_EQ(engine.Draw(), 0);
  // Picture rows above the strip, the strip in 0xF2EEED (R 237, G 238, B 242), untouched surface around.
  EXPECT_EQ(rgb(surface, 20 + 5, 30 + 5), QColor(10, 120, 40).rgb() & 0xFFFFFF);
  EXPECT_EQ(rgb(surface, 20 + 2, 30 + 95), QColor(237, 238, 242).rgb() & 0xFFFFFF);
  EXPECT_EQ(rgb(surface, 20 + 2, 30 + 89), QColor(10, 120, 40).rgb() & 0xFFFFFF);
  EXPECT_EQ(rgb(surface, 19, 40), 0xFFFFFFu);
  EXPECT_EQ(rgb(surface, 20 + 82, 40), 0xFFFFFFu);
  // The caption is painted into the picture itself; dark text somewhere in the strip's middle.
  bool ink = false;
  for (int yy = 90; yy < 107 && !ink; ++yy)
    for (int xx = 30; xx < 52 && !ink; ++xx)
      ink = qGray(t->bmp.pixel(xx, yy)) < 128;
  EXPECT_TRUE(ink);
}

TEST(SpriteEngine, HoveredTileIsFramedInBlue) {
  QImage surface(300, 200, QImage::Format_RGB32);
  surface.fill(Qt::white);
  TSpriteEngine engine(&surface);
  TSprite *hovered = engine.AddSprite(tile(20, 30, 1, QColor(10, 120, 40)));
  TSprite *plain = engine.AddSprite(tile(150, 30, 2, QColor(10, 120, 40)));
  engine.isRect(50, 60, false);
  ASSERT_TRUE(hovered->is_Rect);
  ASSERT_FALSE(plain->is_Rect);
  engine.Draw();
  const QRgb blue = 0x0000FF;
  for (QPoint edge : {QPoint(20, 60), QPoint(21, 60), QPoint(101, 60), QPoint(50, 30), QPoint(50, 136)})
    EXPECT_EQ(rgb(surface, edge.x(), edge.y()), blue) << edge.x() << "," << edge.y();
  // Inside the frame the (same-size) picture, around it the surface untouched.
  EXPECT_EQ(rgb(surface, 25, 40), QColor(10, 120, 40).rgb() & 0xFFFFFF);
  EXPECT_EQ(rgb(surface, 19, 60), 0xFFFFFFu);
  EXPECT_EQ(rgb(surface, 50, 137), 0xFFFFFFu);
  // The plain tile has no frame.
  EXPECT_EQ(rgb(surface, 150, 60), QColor(10, 120, 40).rgb() & 0xFFFFFF);
}
