/*
 * Paints the frame of a borderless skinned window and maps mouse positions in it to hit areas for
 * dragging and resizing. PaintSkinFrame draws the outline, body, header band and bold title from
 * the TFormParam colours and restores the painter afterwards; the two hit tests work on client
 * coordinates alone.
 */
#include "SkinFrame.h"

#include <QPainter>

void PaintSkinFrame(QPainter &painter, QSize clientSize, const TFormParam &colors, const QString &title,
                    const QFont &font)
{
    const int w = clientSize.width();
    const int h = clientSize.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A one-pixel pen outlines the rectangle from (0, 0) to (w, h) exclusive, as a window
    // frame drawn with a rectangle call does.
    QPen pen(SkinColor(colors.LineColor));
    pen.setWidth(1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(SkinColor(colors.Color));
    // The QRect is one pixel short each way because an aliased 1-pixel pen strokes one pixel
    // further right and down; a 100 by 80 window gets its outline on columns 0 and 99 and rows 0
    // and 79.
    painter.drawRect(QRect(0, 0, w - 1, h - 1));
    painter.setBrush(SkinColor(colors.HeaderColor));
    painter.drawRect(QRect(0, 0, w - 1, SkinFrameHeaderHeight - 1));
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(SkinColor(colors.HeaderFontColor));
    const QRect titleRect(5, 3, qMax(0, w - 10), SkinFrameHeaderHeight - 3);
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title);
    painter.restore();
}

THitArea HitTestDragOnly(QPoint position, QSize clientSize)
{
    Q_UNUSED(clientSize);
    return position.y() < SkinFrameHeaderHeight ? THitArea::Caption : THitArea::Client;
}

THitArea HitTestDragResize(QPoint position, QSize clientSize)
{
    // Each test overrides the ones before it.
    THitArea area = THitArea::Nowhere;
    const int x = position.x();
    const int y = position.y();
    // In a 100 by 80 window, (99, 0) passes the caption, top and right tests and ends as Right;
    // (50, 79) is Bottom; (50, 50) stays Nowhere.
    if (y < SkinFrameHeaderHeight)
        area = THitArea::Caption;
    if (y < 2)
        area = THitArea::Top;
    if (y > clientSize.height() - 2)
        area = THitArea::Bottom;
    if (x < 2)
        area = THitArea::Left;
    if (x > clientSize.width() - 2)
        area = THitArea::Right;
    return area;
}
