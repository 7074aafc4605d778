#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QTimer;
class TTabs;

// The category list of the left column: one row per category of the core's TTabs, drawn
// from the rows' pre-rendered images, closed branches with height 0. The two scroll buttons
// below it move its top row, one row per press and then repeatedly while held.
class TCategoryGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TCategoryGrid(QWidget *parent = nullptr);

    // The scroll buttons under the list and their repeat timers: up is ToolButton7 with
    // PageDownTimer, down is ToolButton8 with PageUpTimer.
    void AttachScrollButtons(QAbstractButton *up, QAbstractButton *down, QTimer *upTimer, QTimer *downTimer);

    int RowCount() const { return int(FHeights.size()); }
    int RowHeights(int row) const { return FHeights.at(size_t(row)); }
    int TopRow() const { return FTopRow; }
    void SetTopRow(int row);
    // The current (selected) row; -1 when none.
    int Row() const { return FRow; }
    void SetRow(int row);
    // The row under a point of the list; -1 below the last row.
    int RowAt(int y) const;
    // Rows that fit whole from the top row on.
    int VisibleRowCount() const;
    // Row drawing state: 3 selected category, 2 focused current row, 1 under the pointer, 0.
    int RowState(int row) const;

    // The row under the mouse pointer, -1 when none.
    int HoverRow = -1;

    // The categories' OnChange: rows and their heights follow the tree.
    void HandleTabsChange();
    // Enables the scroll buttons for what is left to scroll (also on every resize).
    void PageCheck();
    // Opens the category of the selected row (a click on a row).
    void TntStringGrid1Click();
    // Opens the category of the current row (Enter).
    void OpenRow(int row);
    // One row up (ToolButton7) and one row down (ToolButton8), skipping closed rows.
    void PageDownClick();
    void PageUpClick();
    void PageDownMouseDown();
    void PageDownMouseUp();
    void PageDownTimerTimer();
    void PageUpMouseDown();
    void PageUpMouseUp();
    void PageUpTimerTimer();

    // Intervals of press and hold: the first repeat, then every further one.
    static constexpr int FirstRepeatMs = 300;
    static constexpr int RepeatMs = 100;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TTabs *Tabs() const;
    void MoveRow(int step);
    void EnsureVisible(int row);

    std::vector<int> FHeights;
    int FTopRow = 0;
    int FRow = -1;
    bool FPressed = false;
    QPointer<QAbstractButton> FUpButton;
    QPointer<QAbstractButton> FDownButton;
    QPointer<QTimer> FUpTimer;
    QPointer<QTimer> FDownTimer;
};
