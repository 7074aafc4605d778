/*
 * Draws the category list from the images that TTabs renders for each row, and lets the user
 * scroll it, hover over it, select a row and open it. FHeights mirrors the per-row heights that
 * TTabs reports, and a height of 0 hides a row. RowCount, scrolling and hit-testing all work from
 * FHeights, so HandleTabsChange must run after every change to the tabs, and painting still guards
 * against FHeights being longer than the tabs. FTopRow is the first drawn row, FRow is the current
 * row and HoverRow is the row under the pointer. The scroll buttons and timers passed to
 * AttachScrollButtons drive PageDownClick and PageUpClick, and PageCheck keeps the buttons enabled
 * only while there is more to scroll in that direction.
 */
#include "CategoryGrid.h"

#include "config/Tabs.h"
#include "core/Request.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

TCategoryGrid::TCategoryGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CategoryGrid"));
    // Tracking is needed so mouseMoveEvent fires with no button held; that keeps HoverRow and the
    // current row following the pointer.
    setMouseTracking(true);
    // Strong focus is needed for keyPressEvent to receive the arrows and Enter. Focus also decides
    // whether RowState can return 2.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
}

TTabs *TCategoryGrid::Tabs() const
{
    // With no request there are no tabs, and painting, opening and RowState all treat that as an
    // empty list.
    const TRequest *request = Request();
    return request ? request->Tabs : nullptr;
}

void TCategoryGrid::AttachScrollButtons(QAbstractButton *up, QAbstractButton *down, QTimer *upTimer, QTimer *downTimer)
{
    FUpButton = up;
    FDownButton = down;
    FUpTimer = upTimer;
    FDownTimer = downTimer;
    // Press and release drive the repeat; a click would scroll a second time.
    connect(up, &QAbstractButton::pressed, this, &TCategoryGrid::PageDownMouseDown);
    connect(up, &QAbstractButton::released, this, &TCategoryGrid::PageDownMouseUp);
    connect(down, &QAbstractButton::pressed, this, &TCategoryGrid::PageUpMouseDown);
    connect(down, &QAbstractButton::released, this, &TCategoryGrid::PageUpMouseUp);
    connect(upTimer, &QTimer::timeout, this, &TCategoryGrid::PageDownTimerTimer);
    connect(downTimer, &QTimer::timeout, this, &TCategoryGrid::PageUpTimerTimer);
    // Runs once at attach time so the buttons start with the right enabled state for the current
    // rows and height.
    PageCheck();
}

void TCategoryGrid::SetTopRow(int row)
{
    // With zero rows the upper bound is qMax(0, -1) = 0, so the top row becomes 0.
    FTopRow = qBound(0, row, qMax(0, RowCount() - 1));
    update();
}

void TCategoryGrid::SetRow(int row)
{
    // Any row outside 0..RowCount()-1 clears the current row to -1 rather than clamping it.
    FRow = row >= 0 && row < RowCount() ? row : -1;
    update();
}

int TCategoryGrid::RowAt(int y) const
{
    if (y < 0)
        return -1;
    int top = 0;
    // Adds up the row heights from the top row. A zero-height row adds nothing, so it can never be
    // returned. Example: heights 20, 0, 30 and y = 25 give bottoms 20, 20 and 50, so the result is
    // row 2.
    for (int row = FTopRow; row < RowCount(); ++row) {
        const int bottom = top + FHeights[size_t(row)];
        if (y < bottom)
            return row;
        top = bottom;
        // Once the running top passes the widget's height, no later row can be on screen.
        if (top > height())
            break;
    }
    return -1;
}

int TCategoryGrid::VisibleRowCount() const
{
    int count = 0;
    int bottom = 0;
    // Zero-height rows count as visible, and a row that is only partly shown ends the count.
    // Example: height 100 and heights 40, 0, 40, 40 give bottoms 40, 40, 80 and 120, so the result
    // is 3.
    for (int row = FTopRow; row < RowCount(); ++row) {
        bottom += FHeights[size_t(row)];
        if (bottom > height())
            break;
        ++count;
    }
    return count;
}

int TCategoryGrid::RowState(int row) const
{
    const TTabs *tabs = Tabs();
    // The selected category takes precedence over focus and hover. The Count check covers rows
    // that exist in FHeights but no longer in the tabs.
    if (tabs && row < tabs->Count() && tabs->Item(row)->IdTab == tabs->SelectedId)
        return 3;
    if (hasFocus() && row == FRow)
        return 2;
    if (row == HoverRow)
        return 1;
    return 0;
}

void TCategoryGrid::HandleTabsChange()
{
    const TTabs *tabs = Tabs();
    const int count = tabs ? tabs->Count() : 0;
    // Rebuilds all heights from the tabs; with no tabs the list becomes empty.
    FHeights.assign(size_t(count), 0);
    for (int row = 0; row < count; ++row)
        FHeights[size_t(row)] = tabs->RowHeight(row);
    // Pulls the top, current and hover rows back inside the new row range so that later FHeights
    // indexing stays in bounds.
    if (FTopRow >= count)
        FTopRow = qMax(0, count - 1);
    if (FRow >= count)
        FRow = -1;
    if (HoverRow >= count)
        HoverRow = -1;
    update();
    PageCheck();
}

void TCategoryGrid::PageCheck()
{
    int below = 0;
    // Sums the heights from the top row to the end; down stays enabled only while that sum exceeds
    // the visible height.
    for (int row = FTopRow; row < RowCount(); ++row)
        below += FHeights[size_t(row)];
    if (FUpButton) {
        FUpButton->setEnabled(FTopRow != 0);
        // Stops a held repeat as soon as its button is disabled at the end of the list.
        if (!FUpButton->isEnabled() && FUpTimer)
            FUpTimer->stop();
    }
    if (FDownButton) {
        FDownButton->setEnabled(below > height());
        if (!FDownButton->isEnabled() && FDownTimer)
            FDownTimer->stop();
    }
}

void TCategoryGrid::TntStringGrid1Click()
{
    // Opens a row only while the pointer is over one. mouseMoveEvent makes the hovered row the
    // current one, so FRow is normally the row that was clicked.
    if (HoverRow != -1 && FRow >= 0)
        OpenRow(FRow);
    PageCheck();
}

void TCategoryGrid::OpenRow(int row)
{
    TRequest *request = Request();
    TTabs *tabs = Tabs();
    if (!request || !tabs || row < 0 || row >= tabs->Count())
        return;
    // Clears the request parameters first, then selects the row's category and shows the tab by
    // the id that is now selected.
    request->ClearRequestParams();
    tabs->Select(tabs->Item(row)->IdTab);
    request->ShowTab(tabs->SelectedId);
}

void TCategoryGrid::PageDownClick()
{
    if (FTopRow != 0) {
        // Steps the top row back one, then keeps stepping past zero-height rows but never below 0.
        // Example: heights 20, 0, 0, 30 with top row 3 end with top row 0.
        do
            --FTopRow;
        while (FTopRow > 0 && FHeights[size_t(FTopRow)] == 0);
        update();
    }
    PageCheck();
}

void TCategoryGrid::PageUpClick()
{
    // Scrolls only while rows remain below the fully visible ones. Zero-height rows are skipped,
    // and the top row never goes past the last row.
    if (VisibleRowCount() + FTopRow < RowCount()) {
        do
            ++FTopRow;
        while (FTopRow < RowCount() - 1 && FHeights[size_t(FTopRow)] == 0);
        update();
    }
    PageCheck();
}

void TCategoryGrid::PageDownMouseDown()
{
    PageDownClick();
    // The press scrolls once at once. The repeat starts only if the button is still enabled
    // afterwards, and it waits the longer first interval.
    if (FUpTimer && FUpButton && FUpButton->isEnabled()) {
        FUpTimer->setInterval(FirstRepeatMs);
        FUpTimer->start();
    }
}

void TCategoryGrid::PageDownMouseUp()
{
    if (FUpTimer)
        FUpTimer->stop();
}

void TCategoryGrid::PageDownTimerTimer()
{
    // After the first repeat, the interval drops to RepeatMs so that holding the button speeds the
    // scrolling up.
    if (FUpTimer)
        FUpTimer->setInterval(RepeatMs);
    PageDownClick();
}

void TCategoryGrid::PageUpMouseDown()
{
    PageUpClick();
    if (FDownTimer && FDownButton && FDownButton->isEnabled()) {
        FDownTimer->setInterval(FirstRepeatMs);
        FDownTimer->start();
    }
}

void TCategoryGrid::PageUpMouseUp()
{
    if (FDownTimer)
        FDownTimer->stop();
}

void TCategoryGrid::PageUpTimerTimer()
{
    if (FDownTimer)
        FDownTimer->setInterval(RepeatMs);
    PageUpClick();
}

void TCategoryGrid::paintEvent(QPaintEvent *)
{
    const TTabs *tabs = Tabs();
    if (!tabs)
        return;
    QPainter painter(this);
    int top = 0;
    for (int row = FTopRow; row < RowCount() && top < height(); ++row) {
        const int rowHeight = FHeights[size_t(row)];
        // Closed rows take no space, so top is not advanced for them.
        if (rowHeight == 0 || row >= tabs->Count())
            continue;
        painter.drawImage(QPoint(0, top), tabs->GetImage(row, RowState(row)));
        top += rowHeight;
    }
}

void TCategoryGrid::mouseMoveEvent(QMouseEvent *event)
{
    const int row = RowAt(event->position().toPoint().y());
    // A hover change also moves the current row, so the mouse and the keyboard share FRow.
    if (row != HoverRow) {
        HoverRow = row;
        SetRow(row);
    }
    QWidget::mouseMoveEvent(event);
}

void TCategoryGrid::mousePressEvent(QMouseEvent *event)
{
    // Records a left press so that the release can be matched to it.
    FPressed = event->button() == Qt::LeftButton;
    if (FPressed) {
        const int row = RowAt(event->position().toPoint().y());
        if (row >= 0)
            SetRow(row);
    }
    QWidget::mousePressEvent(event);
}

void TCategoryGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both the press and the release to be left-button, with the release inside the
    // widget.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    if (click)
        TntStringGrid1Click();
    QWidget::mouseReleaseEvent(event);
}

void TCategoryGrid::leaveEvent(QEvent *event)
{
    // Only the hover highlight goes; the current row stays.
    HoverRow = -1;
    update();
    QWidget::leaveEvent(event);
}

void TCategoryGrid::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        MoveRow(-1);
        break;
    case Qt::Key_Down:
        MoveRow(1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OpenRow(FRow);
        PageCheck();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TCategoryGrid::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 units, and integer division drops partial steps. For example, a delta of
    // 240 gives two PageDownClick calls, a delta of -120 gives one PageUpClick, and a delta of 60
    // gives none.
    const int notches = event->angleDelta().y() / 120;
    for (int i = 0; i < qAbs(notches); ++i)
        notches > 0 ? PageDownClick() : PageUpClick();
    event->accept();
}

void TCategoryGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PageCheck();
}

void TCategoryGrid::focusInEvent(QFocusEvent *event)
{
    // RowState returns 2 only with focus, so the list must repaint whenever focus changes.
    update();
    QWidget::focusInEvent(event);
}

void TCategoryGrid::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}

void TCategoryGrid::MoveRow(int step)
{
    // Only open rows can become current; closed ones are skipped.
    int row = FRow < 0 ? (step > 0 ? FTopRow - 1 : FTopRow + VisibleRowCount()) : FRow;
    do
        row += step;
    while (row >= 0 && row < RowCount() && FHeights[size_t(row)] == 0);
    // Past either end, nothing changes.
    if (row < 0 || row >= RowCount())
        return;
    SetRow(row);
    EnsureVisible(row);
    PageCheck();
}

void TCategoryGrid::EnsureVisible(int row)
{
    if (row < FTopRow) {
        // A row above the top becomes the new top row.
        FTopRow = row;
    } else {
        // Scroll down until the row's bottom is inside the list.
        auto bottomOf = [this](int target) {
            int bottom = 0;
            for (int r = FTopRow; r <= target; ++r)
                bottom += FHeights[size_t(r)];
            return bottom;
        };
        // Example: height 100, heights 40, 40, 40, top row 0 and target row 2. The bottom is 120,
        // so the top row moves to 1; the bottom is then 80, and the loop stops.
        while (FTopRow < row && bottomOf(row) > height()) {
            do
                ++FTopRow;
            while (FTopRow < row && FHeights[size_t(FTopRow)] == 0);
        }
    }
    update();
}
