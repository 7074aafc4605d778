/*
 * Wraps a TSkinPanelLook in a widget. ApplyPanelSkin hands the skin values to the look, then
 * copies its padding, colours and font size onto the widget so children and layouts follow them.
 * It also fixes the width or height the look reports for the panel's Align. Painting goes to the
 * look and then to OnPaint, and a left release inside the panel emits Clicked.
 */
#include "SkinPanel.h"

#include <QMouseEvent>
#include <QPainter>

TSkinPanel::TSkinPanel(QWidget *parent) : QWidget(parent)
{
    // The panel paints every pixel itself; Qt's backing store keeps it flicker-free.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Until a skin is applied, the contents margins and the look's padding both start at 10 pixels
    // a side, so they agree.
    setContentsMargins(10, 10, 10, 10);
    FLook.Padding = QMargins(10, 10, 10, 10);
}

void TSkinPanel::ApplyPanelSkin(int innerWidth, int innerHeight, int borderLeft, int borderTop, int borderRight,
                                int borderBottom, const QImage &piece, qint32 color, int fontSize, qint32 fontColor)
{
    FLook.ApplyPanelSkin(innerWidth, innerHeight, borderLeft, borderTop, borderRight, borderBottom, piece, color,
                         fontSize, fontColor);
    // Children and their layouts sit inside the frame, and inherit the panel's colours and font.
    setContentsMargins(FLook.Padding);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FLook.Color);
    pal.setColor(QPalette::WindowText, FLook.FontColor);
    setPalette(pal);
    if (fontSize > 0) {
        QFont f = font();
        f.setPointSize(fontSize);
        setFont(f);
    }
    // An empty result leaves that side free for the layout; a negative size is clamped to 0.
    if (const auto w = FLook.SkinWidth(Align))
        setFixedWidth(qMax(0, *w));
    if (const auto h = FLook.SkinHeight(Align))
        setFixedHeight(qMax(0, *h));
    repaint();
}

void TSkinPanel::SetCaption(const QString &caption)
{
    FLook.Caption = caption;
    update();
}

void TSkinPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(FLook.Color);
    FLook.Paint(painter, size());
    if (OnPaint)
        OnPaint(painter);
}

void TSkinPanel::mouseReleaseEvent(QMouseEvent *event)
{
    // Checking the release position means a press that slides off the panel before release is not
    // a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    QWidget::mouseReleaseEvent(event);
}
