#pragma once

#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector>

class QPainter;
class TCategoryGrid;
class TForm1;
class TLinkCommands;
class TMailFilter;
class TPageToolBar;

// The ways of moving through the board that the main window offers besides the pages
// themselves: the category list with its scroll buttons and the strip that hides the left
// column, the page bar and found-rows label, the mail filter bar, and the commands that the
// server's pages send through links. It owns no controls of its own beyond those it puts
// into the window's panels.
class TNavigation : public QObject
{
    Q_OBJECT
public:
    explicit TNavigation(TForm1 &form);

    TCategoryGrid *Grid() const { return FGrid; }
    TPageToolBar *PageBar() const { return FPageBar; }
    TMailFilter *MailFilter() const { return FMailFilter; }
    TLinkCommands *Links() const { return FLinks; }

    // Page load, steps 2 and 5: the page bar mirrors the page; the found-rows label.
    void UpdatePageBar();
    void UpdateFoundLabel();
    void HandleTabsChange();
    // Skin change: sizes of the page bar (it also checks them after every page load).
    void HandleSkinChange();
    // After each load of the text table: the filter lists in the member's language.
    void FillMailLists();

    // The strip at the window's left edge hides and shows the left column.
    void LeftPanelClick();
    void LeftPanelPaint(QPainter &painter);
    // The pixels of the strip's arrow: pointing left while the column is shown.
    static QVector<QPoint> StripArrow(int x0, int panelHeight, bool columnShown);

private:
    TForm1 &FForm;
    TCategoryGrid *FGrid = nullptr;
    TPageToolBar *FPageBar = nullptr;
    TMailFilter *FMailFilter = nullptr;
    TLinkCommands *FLinks = nullptr;
};
