/*
 * Builds the navigation pieces into the main form's existing widgets and routes the form's
 * page-load, skin and text-table events to them. The constructor creates the category grid, mail
 * filter and link commands, hooks the left strip's paint and click, and fills the ShowOffer entry
 * of the shared opener table. The later methods each forward to one of these pieces or draw and
 * toggle the strip.
 */
#include "Navigation.h"

#include "CategoryGrid.h"
#include "Form1.h"
#include "LinkCommands.h"
#include "MailFilter.h"
#include "PageToolBar.h"
#include "UiText.h"
#include "WebBrowser.h"
#include "core/Request.h"
#include "ui/common/SkinPanel.h"
#include "ui/dialogs/FormOferta.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>

TNavigation::TNavigation(TForm1 &form)
    : QObject(&form)
    , FForm(form)
{
    setObjectName(QStringLiteral("Navigation"));

    // The grid is also stored in the form for other code to reach; it joins TabPanel's layout only
    // when TabPanel has one.
    FGrid = new TCategoryGrid(form.TabPanel);
    if (form.TabPanel->layout())
        form.TabPanel->layout()->addWidget(FGrid);
    form.CategoryGrid = FGrid;
    FGrid->AttachScrollButtons(form.ToolButton7, form.ToolButton8, form.PageDownTimer, form.PageUpTimer);

    // qobject_cast gives null when PageToolBar is not a TPageToolBar; UpdatePageBar and
    // HandleSkinChange check for that.
    FPageBar = qobject_cast<TPageToolBar *>(form.PageToolBar);
    FMailFilter = new TMailFilter(form.ThCombo, form.TabsCombo, form.MailButton, this);

    form.LeftPanel->OnPaint = [this](QPainter &painter) { LeftPanelPaint(painter); };
    connect(form.LeftPanel, &TSkinPanel::Clicked, this, &TNavigation::LeftPanelClick);
    form.LeftPanel->setCursor(Qt::PointingHandCursor);

    FLinks = new TLinkCommands(form.Webbrowser1, form.MainPanel, this);
    LinkOpeners().ShowOffer = [&form] { ShowOffer(&form); };
}

void TNavigation::UpdatePageBar()
{
    if (FPageBar)
        FPageBar->UpdateState();
}

void TNavigation::UpdateFoundLabel()
{
    const TRequest *request = Request();
    FForm.FoundLabel->setText(request ? FoundLabelText(request->PageInfoValid, FForm.FindText, request->RowsCount) : QString());
}

void TNavigation::HandleTabsChange()
{
    FGrid->HandleTabsChange();
}

void TNavigation::HandleSkinChange()
{
    // The list takes its panel's colour through the inherited palette.
    if (FPageBar)
        FPageBar->ApplySkin();
    FGrid->update();
}

void TNavigation::FillMailLists()
{
    FMailFilter->FillLists(UiText);
}

void TNavigation::LeftPanelClick()
{
    // Updates stay off while the column toggles and pending events are processed, so the window
    // repaints once with the new layout.
    FForm.setUpdatesEnabled(false);
    FForm.t->setVisible(!FForm.t->isVisible());
    FForm.Webbrowser1->Focus();
    QApplication::processEvents();
    FForm.LeftPanel->update();
    FForm.setUpdatesEnabled(true);
}

QVector<QPoint> TNavigation::StripArrow(int x0, int panelHeight, bool columnShown)
{
    // The arrow is 5 pixels tall and centred: panelHeight 30 gives y0 = 13, so the widest column
    // spans 13 to 17 and the tip sits at 15.
    const int y0 = (panelHeight - 3) / 2;
    // Columns of 1, 3 and 5 pixels: the tip on the side the column goes to.
    const int tip = columnShown ? x0 : x0 + 2;
    const int base = columnShown ? x0 + 2 : x0;
    QVector<QPoint> pixels{{tip, y0 + 2}};
    for (int y = y0 + 1; y <= y0 + 3; ++y)
        pixels.append({x0 + 1, y});
    for (int y = y0; y <= y0 + 4; ++y)
        pixels.append({base, y});
    return pixels;
}

void TNavigation::LeftPanelPaint(QPainter &painter)
{
    TSkinPanel *strip = FForm.LeftPanel;
    painter.setPen(strip->FontColor());
    // isVisibleTo: the column counts as shown while the whole window is still hidden.
    painter.drawPoints(StripArrow(strip->Padding().left(), strip->height(), FForm.t->isVisibleTo(&FForm)));
}
