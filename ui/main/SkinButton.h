#pragma once

#include <QString>

class QAbstractButton;
class QPainter;
struct TIconParam;

// The loaded skin's icon section of that name; null without a skin or such a section.
const TIconParam *SkinIconSection(const QString &name);

// Draws a tool button with the skin's piece for its state (pressed, under the mouse,
// disabled; checked when forced), the text centred in the painter's font. Without skin
// pieces the text alone is drawn, so the bar still reads.
void DrawSkinButton(QPainter &painter, const QAbstractButton &button, const QString &section, int imageIndex,
                    const QString &text, bool forceChecked = false);
