/*
 * Builds the icon for each menu command: MenuIcon asks the desktop icon theme for a standard name
 * and passes a drawn icon as the fallback. Drawn paints one 16-unit drawing at 16, 24 and 32
 * pixels by scaling the painter, so each size comes from strokes rather than a resized bitmap.
 * Draw sets the ink pen before choosing a case, and Page relies on that pen.
 */
#include "MenuIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quenfold {

namespace {

const char* ThemeName(MenuImage image)
{
    switch (image) {
    case MenuImage::Open: return "document-open";
    case MenuImage::Save: return "document-save";
    case MenuImage::Undo: return "edit-undo";
    case MenuImage::Cut: return "edit-cut";
    case MenuImage::Copy: return "edit-copy";
    case MenuImage::Paste: return "edit-paste";
    case MenuImage::Delete: return "edit-delete";
    }
    return "";
}

void Page(QPainter& p, QRectF r)
{
    // Page keeps the caller's pen, so the border and rules use whatever pen Draw set.
    p.setBrush(Qt::white);
    p.drawRect(r);
    // Rules run 2.5 units apart, from 3 below the top to 1 above the bottom; for Copy's first page
    // (top 1.5, bottom 11.5) that gives y = 4.5, 7 and 9.5.
    for (qreal y = r.top() + 3; y < r.bottom() - 1; y += 2.5) {
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

// A 16-pixel drawing, scaled by the painter for larger sizes.
void Draw(QPainter& p, MenuImage image)
{
    const QPen ink(QColor(40, 40, 40), 1);
    p.setPen(ink);
    switch (image) {
    case MenuImage::Open:
        p.setBrush(QColor(240, 200, 80));
        // Half-unit offsets put 1-pixel strokes on pixel centres at 16 pixels, so edges stay
        // sharp.
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(1.5, 2.5, 5, 2));
        break;
    case MenuImage::Save:
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    case MenuImage::Undo: {
        QPainterPath arc;
        arc.moveTo(4, 7);
        arc.cubicTo(7, 2, 15, 4, 13, 11);
        p.setPen(QPen(QColor(30, 90, 160), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        // The arc is stroked without fill, then the arrowhead is filled without an outline.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 160));
        p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(7, 9), QPointF(4, 3)}));
        break;
    }
    case MenuImage::Cut:
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(4, 1), QPointF(10, 11));
        p.drawLine(QPointF(12, 1), QPointF(6, 11));
        p.setPen(QPen(QColor(180, 30, 30), 1.5));
        p.drawEllipse(QRectF(2, 10.5, 4.5, 4.5));
        p.drawEllipse(QRectF(9.5, 10.5, 4.5, 4.5));
        break;
    case MenuImage::Copy:
        Page(p, QRectF(1.5, 1.5, 8, 10));
        Page(p, QRectF(6.5, 4.5, 8, 10));
        break;
    case MenuImage::Paste:
        p.setBrush(QColor(170, 120, 60));
        p.drawRect(QRectF(1.5, 2.5, 10, 12));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 1.5, 4, 3));
        Page(p, QRectF(6.5, 6.5, 8, 8));
        break;
    case MenuImage::Delete:
        p.setPen(QPen(QColor(200, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    }
}

QIcon Drawn(MenuImage image)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // At 24 pixels the factor is 1.5, so Open's 13-unit body spans 19.5 pixels.
        p.scale(size / 16.0, size / 16.0);
        Draw(p, image);
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon MenuIcon(MenuImage image)
{
    // Drawn runs on every call, even when the theme has the name.
    return QIcon::fromTheme(QString::fromLatin1(ThemeName(image)), Drawn(image));
}

}  // namespace quenfold
