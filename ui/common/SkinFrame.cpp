/*
 * Makes a borderless window movable and resizable by its own painted header and edges. The
 * constructor parents this object to the window and filters the window's events. Paints go to
 * PaintSkinFrame with the section's colours before the window paints itself. A left press outside
 * the client area asks the window manager for a system move or resize. When that is refused, the
 * press position and window geometry are stored, and later moves reposition the window by hand
 * until the button is released.
 */
#include "SkinFrame.h"

#include "core/Request.h"
#include "skin/Skin.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

TSkinFrame::TSkinFrame(QWidget *window, TVariant variant, const QString &section, TSkin *skin)
    : QObject(window), FWindow(window), FVariant(variant), FSection(section), FSkin(skin)
{
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    // Mouse tracking delivers moves with no button held, which Move needs to switch the cursor
    // over the edges; a drag-only frame has no edges to show.
    window->setMouseTracking(variant == TVariant::DragAndResize);
    window->installEventFilter(this);
}

void TSkinFrame::SetTitle(const QString &title)
{
    FTitle = title;
    // Only the header band is repainted, since that is where the title is drawn.
    if (FWindow)
        FWindow->update(0, 0, FWindow->width(), SkinFrameHeaderHeight);
}

THitArea TSkinFrame::HitTest(QPoint clientPosition) const
{
    if (!FWindow)
        return THitArea::Nowhere;
    return FVariant == TVariant::DragOnly ? HitTestDragOnly(clientPosition, FWindow->size())
                                          : HitTestDragResize(clientPosition, FWindow->size());
}

const TSkin *TSkinFrame::CurrentSkin() const
{
    if (FSkin)
        return FSkin;
    // With no skin of its own the frame follows the core object's current skin, and paints nothing
    // when neither exists.
    return Request() ? Request()->Skin : nullptr;
}

bool TSkinFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != FWindow)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        // Painted before the window's own paint handler, which draws on top.
        if (const TSkin *skin = CurrentSkin()) {
            QPainter painter(FWindow);
            PaintSkinFrame(painter, FWindow->size(), skin->FormParams.Find(FSection), FTitle, FWindow->font());
        }
        return false;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        return Press(mouse->position().toPoint(), mouse->globalPosition().toPoint());
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        Move(mouse->position().toPoint(), mouse->globalPosition().toPoint());
        // Moves are consumed only while a hand-made drag runs, so the window still sees ordinary
        // hover moves.
        return FDragging != THitArea::Nowhere;
    }
    case QEvent::MouseButtonRelease:
        if (FDragging != THitArea::Nowhere) {
            FDragging = THitArea::Nowhere;
            return true;
        }
        return false;
    case QEvent::Resize:
        FWindow->update();
        return false;
    default:
        return false;
    }
}

bool TSkinFrame::Press(QPoint position, QPoint globalPosition)
{
    const THitArea area = HitTest(position);
    // Returning false leaves clicks in the client area to the window and its children.
    if (area == THitArea::Client || area == THitArea::Nowhere)
        return false;
    QWindow *handle = FWindow->windowHandle();
    bool system = false;
    if (handle) {
        switch (area) {
        case THitArea::Caption:
            system = handle->startSystemMove();
            break;
        case THitArea::Left:
            system = handle->startSystemResize(Qt::LeftEdge);
            break;
        case THitArea::Right:
            system = handle->startSystemResize(Qt::RightEdge);
            break;
        case THitArea::Top:
            system = handle->startSystemResize(Qt::TopEdge);
            break;
        case THitArea::Bottom:
            system = handle->startSystemResize(Qt::BottomEdge);
            break;
        default:
            break;
        }
    }
    // When the platform starts a system move or resize, the window manager carries the drag. Only
    // when it declines or there is no native handle does the frame record the start and drag the
    // window itself in Move.
    if (!system) {
        FDragging = area;
        FPressGlobal = globalPosition;
        FPressGeometry = FWindow->geometry();
    }
    return true;
}

void TSkinFrame::Move(QPoint position, QPoint globalPosition)
{
    if (FDragging == THitArea::Nowhere) {
        if (FVariant == TVariant::DragAndResize) {
            const THitArea area = HitTest(position);
            if (area == THitArea::Left || area == THitArea::Right)
                FWindow->setCursor(Qt::SizeHorCursor);
            else if (area == THitArea::Top || area == THitArea::Bottom)
                FWindow->setCursor(Qt::SizeVerCursor);
            else
                FWindow->unsetCursor();
        }
        return;
    }
    // Each move is measured from the press, not from the previous move, so errors cannot add up.
    // For example, a press at global (100,50) on the right edge followed by a move to (130,50)
    // puts the right edge 30 pixels further out.
    const QPoint delta = globalPosition - FPressGlobal;
    QRect g = FPressGeometry;
    // The floor of 40 wide by header height plus 4 keeps the header and a sliver of content
    // reachable even when the window sets no minimum.
    const QSize minimum = FWindow->minimumSize().expandedTo(QSize(40, SkinFrameHeaderHeight + 4));
    switch (FDragging) {
    case THitArea::Caption:
        FWindow->move(g.topLeft() + delta);
        return;
    case THitArea::Left:
        // Each edge is clamped against the opposite side, so a drag past it stops at the minimum
        // size instead of turning the rectangle inside out.
        g.setLeft(qMin(g.left() + delta.x(), g.right() - minimum.width()));
        break;
    case THitArea::Right:
        g.setRight(qMax(g.right() + delta.x(), g.left() + minimum.width()));
        break;
    case THitArea::Top:
        g.setTop(qMin(g.top() + delta.y(), g.bottom() - minimum.height()));
        break;
    case THitArea::Bottom:
        g.setBottom(qMax(g.bottom() + delta.y(), g.top() + minimum.height()));
        break;
    default:
        return;
    }
    FWindow->setGeometry(g);
}
