#pragma once

#include "Skin.h"

#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>

class QPainter;

// The height of the title band of every borderless skinned window.
constexpr int SkinFrameHeaderHeight = 20;

// What lies under the mouse in a borderless skinned window.
enum class THitArea { Nowhere, Client, Caption, Left, Right, Top, Bottom };

// Outline in LineColor around a body in Color, the 20-pixel header band in HeaderColor
// (its lowest row is a line too) and the title in bold HeaderFontColor at (5, 3).
void PaintSkinFrame(QPainter &painter, QSize clientSize, const TFormParam &colors, const QString &title,
                    const QFont &font);

// Drag only: the band drags the window; below it the window decides (Client).
THitArea HitTestDragOnly(QPoint position, QSize clientSize);
// Drag and resize: two-pixel edges resize; left and right win over top and bottom, so the
// corners resize sideways only. Elsewhere below the band: Nowhere.
THitArea HitTestDragResize(QPoint position, QSize clientSize);
