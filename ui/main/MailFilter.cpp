/*
 * Fills and paints the two filter combo boxes and turns their choices into the threads-list
 * request. FillLists rebuilds both lists from the text lookup and the core's categories, storing
 * each category's IdTab and level as item data. The shared delegate reads that level to indent and
 * style each row, and UpdateDropDownWidth measures rows through the same delegate. MailButtonClick
 * reads the current indexes and item data back as th_type and id_tab and navigates; Reset only
 * moves both lists to their first item.
 */
#include "MailFilter.h"

#include "config/Tabs.h"
#include "core/Request.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace
{
// The first item, and every direction item, sit at 8 pixels; categories step in by level.
int TextIndent(const QModelIndex &index)
{
    // Items without a level (the first item of each list and every direction item) stay at 8;
    // level 2 gives 2 * 20 + 8 = 48 pixels.
    const QVariant level = index.data(TMailFilter::LevelRole);
    return level.isValid() ? level.toInt() * 20 + 8 : 8;
}

QFont ItemFont(const QFont &base, const QModelIndex &index)
{
    QFont font = base;
    const QVariant level = index.data(TMailFilter::LevelRole);
    // Level 0 is bold and level 2 italic; level 1 and items without a level are plain.
    font.setBold(level.isValid() && level.toInt() == 0);
    font.setItalic(level.isValid() && level.toInt() == 2);
    return font;
}

// Owner drawing of both lists: the background first, then the text, plain, centred in height.
class TFilterItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        // Filling the whole rect replaces the style's own background, so a selection shows only as
        // the palette's highlight colour.
        painter->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        const QFont font = ItemFont(option.font, index);
        painter->setFont(font);
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics metrics(font);
        // An 18-pixel row with a 14-pixel font height gives top = rect.top + 2; the baseline then
        // adds the ascent.
        const int top = option.rect.top() + (option.rect.height() - metrics.height()) / 2;
        painter->drawText(QPoint(option.rect.left() + TextIndent(index), top + metrics.ascent()),
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics metrics(ItemFont(option.font, index));
        // Indent plus text plus 8 pixels of right margin; the height is ItemHeight whatever the
        // font.
        return {TextIndent(index) + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 8,
                TMailFilter::ItemHeight};
    }
};
}

TMailFilter::TMailFilter(QComboBox *thCombo, QComboBox *tabsCombo, QPushButton *mailButton, QObject *parent)
    : QObject(parent)
    , FThCombo(thCombo)
    , FTabsCombo(tabsCombo)
{
    for (QComboBox *combo : {thCombo, tabsCombo}) {
        combo->setItemDelegate(new TFilterItemDelegate(combo));
        combo->setEditable(false);
    }
    tabsCombo->setMaxVisibleItems(DropDownCount);
    connect(mailButton, &QPushButton::clicked, this, &TMailFilter::MailButtonClick);
}

void TMailFilter::FillLists(const std::function<QString(const QString &)> &text)
{
    // The direction is read before clear() resets it, so the choice survives a reload; the -1 of a
    // first fill becomes 0.
    const int direction = FThCombo->currentIndex();
    FThCombo->clear();
    for (const char *key : {"alltheards", "in", "out"})
        FThCombo->addItem(text(QLatin1String(key)));
    FThCombo->setCurrentIndex(qMax(0, direction));

    // The category is remembered by IdTab rather than by row, so it is found again even if the
    // rows change.
    const QVariant chosen = FTabsCombo->currentData(IdTabRole);
    FTabsCombo->clear();
    FTabsCombo->addItem(text(QStringLiteral("alltabs")));
    // Without a request or its tabs the list holds only the all-categories item.
    if (const TRequest *request = Request(); request && request->Tabs) {
        const TTabs &tabs = *request->Tabs;
        for (int row = 0; row < tabs.Count(); ++row) {
            const TTab *tab = tabs.Item(row);
            FTabsCombo->addItem(tab->Name);
            // count() - 1 is the row just added.
            FTabsCombo->setItemData(FTabsCombo->count() - 1, tab->IdTab, IdTabRole);
            FTabsCombo->setItemData(FTabsCombo->count() - 1, tab->Level, LevelRole);
        }
    }
    // A remembered IdTab that is gone gives -1 from findData, and an invalid one means the first
    // item was chosen; both end on row 0.
    const int again = chosen.isValid() ? FTabsCombo->findData(chosen, IdTabRole) : 0;
    FTabsCombo->setCurrentIndex(qMax(0, again));
    // Run after the fill so the drop-down width covers the longest category.
    UpdateDropDownWidth();
}

void TMailFilter::UpdateDropDownWidth()
{
    QAbstractItemView *view = FTabsCombo->view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = FTabsCombo->font();
    int widest = 0;
    for (int row = 0; row < FTabsCombo->count(); ++row)
        widest = qMax(widest, view->itemDelegate()->sizeHint(option, FTabsCombo->model()->index(row, 0)).width());
    // Room for a scroll bar only when there are more items than DropDownCount shows at once.
    const int scrollBar = FTabsCombo->count() > DropDownCount ? view->verticalScrollBar()->sizeHint().width() : 0;
    view->setMinimumWidth(widest + scrollBar + 2 * view->frameWidth());
}

void TMailFilter::MailButtonClick()
{
    TRequest *request = Request();
    if (!request)
        return;
    // Earlier parameters are cleared so only th_type and id_tab go with this request.
    request->ClearRequestParams();
    // An empty list counts as its first item: everything.
    static const char *const Directions[] = {"all", "in", "out"};
    const int direction = FThCombo->currentIndex();
    request->AddRequestParam(QStringLiteral("th_type"), QLatin1String(Directions[direction >= 0 && direction <= 2 ? direction : 0]), 0);
    // Row 0 stands for all categories, so only later rows send their IdTab; row 0 and an empty
    // list send all.
    const QVariant tab = FTabsCombo->currentIndex() > 0 ? FTabsCombo->currentData(IdTabRole) : QVariant();
    request->AddRequestParam(QStringLiteral("id_tab"), tab.isValid() ? QString::number(tab.toInt()) : QStringLiteral("all"), 0);
    request->Navigate();
}

void TMailFilter::Reset()
{
    // The count checks keep an empty list at -1 instead of selecting a row that does not exist.
    if (FThCombo->count() > 0)
        FThCombo->setCurrentIndex(0);
    if (FTabsCombo->count() > 0)
        FTabsCombo->setCurrentIndex(0);
}
