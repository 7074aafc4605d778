/*
 * Runs the page bar: TPageBlocks turns the request's page state into captions, enabled and marked
 * states and target pages for each button tag, and the bar places the buttons by hand and sends
 * clicks to the request. Tags 1 to 10 are the page buttons of the current block of ten, 11 and 14
 * jump a block, 12 and 13 step one page, 21 to 23 choose a page size. UpdateState copies fresh
 * blocks from the request, which the buttons read when painting; clicks read the request directly.
 */
#include "PageToolBar.h"

#include "SkinButton.h"
#include "core/Request.h"
#include "skin/Skin.h"
#include "ui/common/SkinPanel.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>

namespace
{
// Sizes of the bar before a skin gives its own.
constexpr int DefaultButtonSize = 24;
}

// ---------------------------------------------------------------- arithmetic

TPageBlocks TPageBlocks::Of(const TRequest &request)
{
    TPageBlocks blocks;
    blocks.Page = request.Page;
    blocks.PagesCount = request.PagesCount;
    blocks.PageInfoValid = request.PageInfoValid;
    blocks.PageSize = request.CurrentPageSize();
    for (int choice = 1; choice <= 3; ++choice)
        blocks.SizeChoices[size_t(choice - 1)] = request.PageSizeChoice(choice);
    return blocks;
}

int TPageBlocks::PageOfButton(int tag) const
{
    // Page 23 gives (23 - 1) / 10 * 10 = 20, so tag 1 shows page 21 and tag 10 page 30.
    return tag + (Page - 1) / 10 * 10;
}

int TPageBlocks::TargetPage(int tag) const
{
    if (tag >= 1 && tag <= 10)
        return PageOfButton(tag);
    switch (tag) {
    // First page of the previous block: page 23 gives 11, page 15 gives 1.
    case 11: return (Page - 11) / 10 * 10 + 1;
    case 12: return Page - 1;
    case 13: return Page + 1;
    // First page of the next block: pages 23 and 30 both give 31.
    case 14: return (Page + 9) / 10 * 10 + 1;
    // Size tags and unknown tags give 0, which PageClick treats as nowhere to go.
    default: return 0;
    }
}

bool TPageBlocks::Enabled(int tag) const
{
    // Without valid page info every button, size buttons included, is disabled.
    if (!PageInfoValid)
        return false;
    if (tag >= 1 && tag <= 10)
        return PageOfButton(tag) <= PagesCount;
    switch (tag) {
    case 11: return Page > 10;
    case 12: return Page >= 2;
    // Past the last page there is nothing to step to (an empty list reports no pages).
    case 13: return Page < PagesCount;
    // Enabled while the next block's first page exists: page 23 of 35 gives 30 < 35, page 23 of 30
    // does not.
    case 14: return (Page + 9) / 10 * 10 < PagesCount;
    case 21: case 22: case 23: return true;
    default: return false;
    }
}

QString TPageBlocks::Caption(int tag) const
{
    if (tag >= 1 && tag <= 10)
        return QString::number(PageOfButton(tag));
    if (tag >= 21 && tag <= 23)
        return QString::number(SizeChoices[size_t(tag - 21)]);
    return {};
}

bool TPageBlocks::Marked(int tag) const
{
    if (!PageInfoValid)
        return false;
    // The button of the current page within its block: page 23 marks tag 3.
    if (tag >= 1 && tag <= 10)
        return tag == (Page - 1) % 10 + 1;
    if (tag >= 21 && tag <= 23)
        return SizeChoices[size_t(tag - 21)] == PageSize;
    return false;
}

QString FoundLabelText(bool pageInfoValid, const QString &findText, int rowsCount)
{
    if (!pageInfoValid)
        return {};
    return findText + QStringLiteral("  ") + QString::number(rowsCount) + QStringLiteral("  ");
}

// ---------------------------------------------------------------- buttons

TPageButton::TPageButton(const char *name, int tag, int imageIndex, QWidget *parent)
    : QToolButton(parent)
    , FTag(tag)
    , FImageIndex(imageIndex)
{
    setObjectName(QLatin1String(name));
    setProperty("tag", tag);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    // 24 pixels until ApplySkin gives the skin's size.
    setFixedSize(DefaultButtonSize, DefaultButtonSize);
}

void TPageButton::paintEvent(QPaintEvent *)
{
    auto *bar = qobject_cast<TPageToolBar *>(parentWidget());
    // Painting uses the bar's cached blocks, so captions change only after UpdateState copies new
    // ones.
    const TPageBlocks blocks = bar ? bar->Blocks() : TPageBlocks();
    const bool marked = blocks.Marked(FTag);
    QFont font(QStringLiteral("Tahoma"), 9);
    font.setBold(marked);
    QPainter painter(this);
    painter.setFont(font);
    DrawSkinButton(painter, *this, QStringLiteral("Pages"), FImageIndex, blocks.Caption(FTag), marked);
}

// ---------------------------------------------------------------- bar

TPageToolBar::TPageToolBar(QWidget *parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("PageToolBar"));
    setMovable(false);
    setFloatable(false);
    setAutoFillBackground(false);
    // The buttons are placed by hand: the bar's width and the centring are fixed rules.
    pp1 = Add("pp1", 11, 0);
    pp10 = Add("pp10", 12, 1);
    psl = AddDivider("psl", 2);
    for (int i = 0; i < 10; ++i)
        p[size_t(i)] = Add(QByteArray("p" + QByteArray::number(i + 1)).constData(), i + 1, 2);
    psr = AddDivider("psr", 2);
    pn10 = Add("pn10", 13, 3);
    pn1 = Add("pn1", 14, 4);
    TntToolSep = AddDivider("TntToolSep", 8);
    ap10 = Add("ap10", 21, 2);
    ap20 = Add("ap20", 22, 2);
    ap50 = Add("ap50", 23, 2);
    for (TPageButton *button : std::as_const(FButtons)) {
        connect(button, &QToolButton::clicked, this, [this, button] { PageClick(button->Tag()); });
        // Disabled until an UpdateState brings page info.
        button->setEnabled(false);
    }
    // Watching the parent lets the bar recentre itself when the panel changes.
    if (parent)
        parent->installEventFilter(this);
    ApplySkin();
}

TPageButton *TPageToolBar::Add(const char *name, int tag, int imageIndex)
{
    auto *button = new TPageButton(name, tag, imageIndex, this);
    FButtons.append(button);
    FItems.append(button);
    return button;
}

QWidget *TPageToolBar::AddDivider(const char *name, int width)
{
    auto *divider = new QWidget(this);
    divider->setObjectName(QLatin1String(name));
    divider->setFixedWidth(width);
    FItems.append(divider);
    return divider;
}

TPageButton *TPageToolBar::ButtonByTag(int tag) const
{
    for (TPageButton *button : FButtons)
        if (button->Tag() == tag)
            return button;
    return nullptr;
}

void TPageToolBar::PageClick(int tag)
{
    TRequest *request = Request();
    // A click while a page is loading is dropped, not queued.
    if (!request || request->IsBrowserBusy())
        return;
    if (tag >= 21 && tag <= 23) {
        // Tags 21 to 23 map to size choices 1 to 3.
        request->SetPageSize(request->PageSizeChoice(tag - 20));
        return;
    }
    // The target comes from the request at click time, not from the cached blocks.
    const int target = TPageBlocks::Of(*request).TargetPage(tag);
    if (target > 0)
        request->GoToPage(target);
}

void TPageToolBar::UpdateState()
{
    // The skin may have changed since the last page; the buttons take its size.
    if (const TIconParam *icons = SkinIconSection(QStringLiteral("Pages"));
        icons && icons->IconWidth > 0 && icons->IconHeight > 0 && pp1->size() != QSize(icons->IconWidth, icons->IconHeight))
        ApplySkin();
    if (const TRequest *request = Request())
        FBlocks = TPageBlocks::Of(*request);
    for (TPageButton *button : std::as_const(FButtons))
        button->setEnabled(FBlocks.Enabled(button->Tag()));
    update();
    // Each button repaints too, since its caption and marking come from FBlocks.
    for (TPageButton *button : std::as_const(FButtons))
        button->update();
}

void TPageToolBar::ApplySkin()
{
    int width = DefaultButtonSize;
    int height = DefaultButtonSize;
    if (const TIconParam *icons = SkinIconSection(QStringLiteral("Pages")); icons && icons->IconWidth > 0 && icons->IconHeight > 0) {
        width = icons->IconWidth;
        height = icons->IconHeight;
    }
    // Dividers of 2, 2 and 8 pixels; the rest of the 24 is an even margin at both ends.
    int x = 6;
    for (QWidget *widget : std::as_const(FItems)) {
        if (auto *button = qobject_cast<TPageButton *>(widget))
            button->setFixedSize(width, height);
        else
            widget->setFixedHeight(height);
        widget->move(x, 0);
        x += widget->width();
    }
    // With 24-pixel buttons the bar is 17 * 24 + 24 = 432 pixels: 17 buttons, 12 pixels of
    // dividers and 6 at each end.
    setFixedSize(17 * width + 24, height);
    // The size may have changed, so the bar is recentred.
    PageResize();
    update();
}

void TPageToolBar::PageResize()
{
    QWidget *panel = parentWidget();
    if (!panel)
        return;
    // The top offset follows the panel: a TSkinPanel's padding, else its layout margins, else 10.
    int top = 10;
    if (auto *skinned = qobject_cast<TSkinPanel *>(panel))
        top = skinned->Padding().top();
    else if (panel->layout())
        top = panel->layout()->contentsMargins().top();
    // Centred across the panel: a 500-pixel panel and a 432-pixel bar give x = 34.
    move(qRound(panel->width() / 2.0 - width() / 2.0), top);
}

bool TPageToolBar::eventFilter(QObject *watched, QEvent *event)
{
    // Layout requests as well as resizes of the panel recentre the bar.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        PageResize();
    return QToolBar::eventFilter(watched, event);
}

void TPageToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Only the window colour is filled, so the bar shows the colour of the palette it inherits
    // from its panel.
    painter.fillRect(rect(), palette().color(QPalette::Window));
}
