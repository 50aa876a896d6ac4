#pragma once
// Window surfaces shared by every background picture.
#include <QImage>
#include <QPainter>
#include <QString>

namespace artgen {
// A window body: panel gradient, a title strip `titleBand` high (none when 0) carrying the
// product mark and the program's name `product` scaled to the strip, and a hairline outline.
QImage windowBody(int w, int h, int titleBand, const QString &product = QStringLiteral("Vantiro"));
// The same with the window's name in dim 13-pixel type, right-aligned in `titleBox`.
QImage titledWindowBody(int w, int h, int titleBand, const QString &title, const QRectF &titleBox,
                        const QString &product = QStringLiteral("Vantiro"));
// The product mark (rounded accent square with a play triangle) in `box`.
void productMark(QPainter &p, const QRectF &box);
// A picture of `w` x `h` filled with a top-to-bottom gradient (progress fills, plain panels).
QImage verticalGradient(int w, int h, const QColor &top, const QColor &bottom);
// A sunken field (edit box, progress trough, list well).
void well(QPainter &p, const QRectF &r, int radius);
} // namespace artgen
