#pragma once

#include <QToolBar>
#include <QToolButton>

#include <array>

class QLabel;
class TRequest;

// What the page bar shows for a page of a list: the numbered buttons show the block of ten
// the current page lies in; the arrows step a page or a block. Tags as on the bar: 1..10
// numbered, 11 previous block, 12 previous page, 13 next page, 14 next block, 21..23 sizes.
class TPageBlocks
{
public:
    int Page = 1;
    int PagesCount = 0;
    bool PageInfoValid = false;
    int PageSize = 0;                     // the size in force
    std::array<int, 3> SizeChoices{};     // the sizes of buttons 21..23

    static TPageBlocks Of(const TRequest &request);

    // The page a numbered button (1..10) shows.
    int PageOfButton(int tag) const;
    // The page a click on tags 1..14 asks for.
    int TargetPage(int tag) const;
    bool Enabled(int tag) const;
    // The text of a button: page number, page size or nothing.
    QString Caption(int tag) const;
    // Drawn bold and checked: the current page's button and the size in force.
    bool Marked(int tag) const;
};

// The text of the found-rows label after a page load.
QString FoundLabelText(bool pageInfoValid, const QString &findText, int rowsCount);

// One button of the page bar; the bar paints it with the skin's "Pages" pieces.
class TPageButton : public QToolButton
{
    Q_OBJECT
public:
    TPageButton(const char *name, int tag, int imageIndex, QWidget *parent);
    int Tag() const { return FTag; }
    int ImageIndex() const { return FImageIndex; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int FTag;
    int FImageIndex;
};

// The page bar under the web view: ten page buttons in blocks of ten, previous and next page
// and block, and the three page-size choices. It mirrors the core's page state after each
// page load and asks the core for pages; clicks while the web view is busy are dropped.
class TPageToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit TPageToolBar(QWidget *parent = nullptr);

    TPageButton *pp1 = nullptr;
    TPageButton *pp10 = nullptr;
    QWidget *psl = nullptr;
    std::array<TPageButton *, 10> p{};
    QWidget *psr = nullptr;
    TPageButton *pn10 = nullptr;
    TPageButton *pn1 = nullptr;
    QWidget *TntToolSep = nullptr;
    TPageButton *ap10 = nullptr;
    TPageButton *ap20 = nullptr;
    TPageButton *ap50 = nullptr;

    TPageButton *ButtonByTag(int tag) const;
    // The state the bar draws from; refreshed by UpdateState.
    const TPageBlocks &Blocks() const { return FBlocks; }

    void PageClick(int tag);
    // After a page load: enabled states from the core's page information, then repaint.
    void UpdateState();
    // Button sizes from the skin's "Pages" icon section; the bar is 17 buttons and its dividers wide.
    void ApplySkin();
    // Centres the bar in its panel and keeps it below the panel's top padding.
    void PageResize();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    TPageButton *Add(const char *name, int tag, int imageIndex);
    QWidget *AddDivider(const char *name, int width);

    TPageBlocks FBlocks;
    QList<TPageButton *> FButtons;
    QList<QWidget *> FItems; // buttons and dividers, left to right
};
