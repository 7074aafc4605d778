#pragma once

#include "Skin.h"

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

class QPainter;

// How a panel sits in its parent; decides which of its sides the skin may size.
enum class TAlign { None, Top, Bottom, Left, Right, Client };

// One slice of the nine-slice frame: where it comes from in the frame piece, where it goes.
struct TFrameSlice
{
    QRect Source;
    QRect Destination;
};

// The eight border slices (the centre cell is never drawn) for a panel of size w by h with
// borders l, t, r, b. Rectangles may come out empty or inverted on a panel narrower than its
// borders; drawing skips those.
std::array<TFrameSlice, 8> FrameSlices(int w, int h, int l, int t, int r, int b);

// The painting logic of the skinned panel, free of widgets so that it can be tested and
// reused: the widget forwards ApplyPanelSkin and its paint event here.
class TSkinPanelLook : public ISkinPanel
{
public:
    void ApplyPanelSkin(int innerWidth, int innerHeight, int borderLeft, int borderTop, int borderRight,
                        int borderBottom, const QImage &piece, qint32 color, int fontSize, qint32 fontColor) override;

    // The panel's new width and height under the alignment rules; nullopt leaves that side
    // to the parent. Valid after ApplyPanelSkin.
    std::optional<int> SkinWidth(TAlign align) const;
    std::optional<int> SkinHeight(TAlign align) const;

    // Fills with Color, draws the frame (or the rounded fallback before the first skin) and
    // the caption centred on one line; the owner draws on top afterwards.
    void Paint(QPainter &painter, QSize size) const;

    QImage Frame;       // empty until the first ApplyPanelSkin
    QMargins Padding;   // the border widths
    QColor Color = Qt::white;
    int FontSize = 8;   // points
    QColor FontColor = Qt::black;
    QString Caption;
    int InnerWidth = 0;
    int InnerHeight = 0;
};
