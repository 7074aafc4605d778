/*
 * Wraps a TSkinPanelLook in a widget: the look keeps the skin values and paints, while the widget
 * applies the resulting sizes, padding and colours to itself.
 */
#include "MainWindowPanel.h"

#include <QLayout>
#include <QPainter>

TMainWindowPanel::TMainWindowPanel(const char *name, TAlign align, QWidget *parent)
    : QWidget(parent)
    , FAlign(align)
{
    setObjectName(QLatin1String(name));
    // Padding of 10 on each side until a skin gives its own.
    FLook.Padding = QMargins(10, 10, 10, 10);
}

void TMainWindowPanel::ApplyPanelSkin(int innerWidth, int innerHeight, int borderLeft, int borderTop, int borderRight,
                                      int borderBottom, const QImage &piece, qint32 color, int fontSize, qint32 fontColor)
{
    FLook.ApplyPanelSkin(innerWidth, innerHeight, borderLeft, borderTop, borderRight, borderBottom, piece, color,
                         fontSize, fontColor);
    // The look decides by alignment which sides get a fixed size; a side it leaves empty stays
    // free for the layout.
    if (const std::optional<int> width = FLook.SkinWidth(FAlign))
        setFixedWidth(*width);
    if (const std::optional<int> height = FLook.SkinHeight(FAlign))
        setFixedHeight(*height);
    if (layout())
        layout()->setContentsMargins(FLook.Padding);
    // Colours also go into the palette so children inheriting it match the panel.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FLook.Color);
    palette.setColor(QPalette::WindowText, FLook.FontColor);
    setPalette(palette);
    update();
}

void TMainWindowPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    FLook.Paint(painter, size());
}
