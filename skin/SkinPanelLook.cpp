/*
 * Keeps a panel's skin state and paints it: ApplyPanelSkin copies the frame piece, colours, font
 * size, borders and inner size into the fields, and Paint uses only those fields afterwards. The
 * frame piece runs left border, a 10-pixel middle cell and right border across, and top, cell and
 * bottom down; FrameSlices maps its eight border cells onto a panel of any size, stretching the
 * edges and keeping the corners at their own size.
 */
#include "SkinPanelLook.h"

#include <QPainter>

std::array<TFrameSlice, 8> FrameSlices(int w, int h, int l, int t, int r, int b)
{
    // Rectangles are built from left, top, right, bottom with exclusive right and bottom.
    const auto box = [](int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); };
    // With w 100, h 50 and all borders 4, the piece is 18 by 18; the top slice takes (4, 0, 10, 4)
    // of it and stretches it to (4, 0, 92, 4), and the bottom-right corner goes unscaled from (14,
    // 14) to (96, 46).
    return {{
        {box(0, 0, l, t), box(0, 0, l, t)},                                                   // top-left
        {box(l, 0, l + 10, t), box(l, 0, w - r, t)},                                          // top
        {box(l + 10, 0, l + 10 + r, t), box(w - r, 0, w, t)},                                 // top-right
        {box(0, t, l, t + 10), box(0, t, l, h - b)},                                          // left
        {box(l + 10, t, l + 10 + r, t + 10), box(w - r, t, w, h - b)},                        // right
        {box(0, t + 10, l, t + 10 + b), box(0, h - b, l, h)},                                 // bottom-left
        {box(l, t + 10, l + 10, t + 10 + b), box(l, h - b, w - r, h)},                        // bottom
        {box(l + 10, t + 10, l + 10 + r, t + 10 + b), box(w - r, h - b, w, h)},               // bottom-right
    }};
}

void TSkinPanelLook::ApplyPanelSkin(int innerWidth, int innerHeight, int borderLeft, int borderTop, int borderRight,
                                    int borderBottom, const QImage &piece, qint32 color, int fontSize, qint32 fontColor)
{
    // The panel keeps its own copy so that painting never goes back to the skin.
    const int frameWidth = borderLeft + borderRight + 10;
    const int frameHeight = borderTop + borderBottom + 10;
    // Cleared first, so a skin whose frame size comes out zero or negative leaves Frame null and
    // Paint falls back to the rounded outline.
    Frame = QImage();
    if (frameWidth > 0 && frameHeight > 0) {
        Frame = QImage(frameWidth, frameHeight, QImage::Format_ARGB32_Premultiplied);
        Frame.fill(Qt::transparent);
        QPainter painter(&Frame);
        // Source mode copies the piece's pixels, alpha included, instead of blending them; any
        // part of the piece beyond the frame size is clipped.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, piece);
    }
    Color = SkinColor(color);
    FontSize = fontSize;
    FontColor = SkinColor(fontColor);
    Padding = QMargins(borderLeft, borderTop, borderRight, borderBottom);
    InnerWidth = innerWidth;
    InnerHeight = innerHeight;
}

std::optional<int> TSkinPanelLook::SkinWidth(TAlign align) const
{
    // Top, Bottom and Client leave the width to the parent; otherwise borders of 4 and 4 around an
    // inner width of 100 give 108.
    if (align == TAlign::Top || align == TAlign::Bottom || align == TAlign::Client)
        return std::nullopt;
    return Padding.left() + InnerWidth + Padding.right();
}

std::optional<int> TSkinPanelLook::SkinHeight(TAlign align) const
{
    if (align == TAlign::Left || align == TAlign::Right || align == TAlign::Client)
        return std::nullopt;
    return Padding.top() + InnerHeight + Padding.bottom();
}

void TSkinPanelLook::Paint(QPainter &painter, QSize size) const
{
    const int w = size.width();
    const int h = size.height();
    painter.fillRect(QRect(QPoint(0, 0), size), Color);
    if (!Frame.isNull()) {
        const auto slices = FrameSlices(w, h, Padding.left(), Padding.top(), Padding.right(), Padding.bottom());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Skips slices that come out empty or inverted, as happens when the panel is narrower than
        // its left and right borders together.
        for (const TFrameSlice &slice : slices)
            if (slice.Source.isValid() && slice.Destination.isValid())
                painter.drawImage(slice.Destination, Frame, slice.Source);
        painter.restore();
    } else {
        painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 2.5, 2.5);
    }
    if (!Caption.isEmpty()) {
        painter.save();
        QFont font = painter.font();
        if (FontSize > 0)
            font.setPointSize(FontSize);
        painter.setFont(font);
        painter.setPen(FontColor);
        // Built from inclusive corners, hence the -1: with w 108 and borders of 4 it spans x 4 to
        // 103, which is 100 pixels wide.
        const QRect inner(QPoint(Padding.left(), Padding.top()), QPoint(w - Padding.right() - 1, h - Padding.bottom() - 1));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextExpandTabs, Caption);
        painter.restore();
    }
}
