// The category list, the page bar and found-rows label, the mail filter and the parsing and
// dispatch of page link commands, on the offscreen platform with a recording web view.
#include "AppHost.h"
#include "CategoryGrid.h"
#include "FakeWebView.h"
#include "LinkCommands.h"
#include "MailFilter.h"
#include "PageToolBar.h"
#include "config/Tabs.h"
#include "core/Errors.h"
#include "core/Request.h"
#include "skin/Skin.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace
{
// Three top-level categories; the first two have closed branches.
const char TabsXml[] = "<tabs>"
                       "<tab id_tab='1' id_sub_tab='0' level='0' name_en='One'/>"
                       "<tab id_tab='11' id_sub_tab='1' level='1' name_en='One.one'/>"
                       "<tab id_tab='12' id_sub_tab='1' level='1' name_en='One.two'/>"
                       "<tab id_tab='2' id_sub_tab='0' level='0' name_en='Two'/>"
                       "<tab id_tab='21' id_sub_tab='2' level='1' name_en='Two.one'/>"
                       "<tab id_tab='3' id_sub_tab='0' level='0' name_en='Three'/>"
                       "<tab id_tab='4' id_sub_tab='0' level='0' name_en='Four'/>"
                       "</tabs>";
// Row heights the skin gives to level-0 and level-1 categories. The grid expectations below are
// sums of these, e.g. the third visible top row starts at 2 * 20 = 40.
constexpr int TopHeight = 20;
constexpr int SubHeight = 15;

// A core with the categories above, a skin giving their row heights and a recording view.
struct TCoreFixture
{
    // Declared before Core, so it is built first and destroyed last. Core is handed its address by
    // AttachBrowser, and members are destroyed in reverse order.
    TFakeWebView View;
    TRequest Core;
    // These references are bound from Core's pointers while members are initialised. That runs in
    // declaration order, so they must stay declared after Core.
    TSkin &Skin = *Core.Skin;
    TTabs &Tabs = *Core.Tabs;

    TCoreFixture()
    {
        // Only levels 0 and 1 occur in TabsXml, so TopHeight and SubHeight are the heights every
        // row test measures against.
        Skin.TabParams.Levels[0].Height = TopHeight;
        Skin.TabParams.Levels[1].Height = SubHeight;
        Skin.TabParams.Levels[2].Height = 12;
        Core.BaseUrl = QStringLiteral("http://127.0.0.1:8080/");
        Core.Lang = QStringLiteral("en");
        // pageBarStates expects these counts as the caption of the marked size button 22: 20 for
        // adverts and 50 for threads.
        Core.AdvertsPerPage = 20;
        Core.ThreadsPerPage = 50;
        Core.AttachBrowser(&View);
        // The grid, the page bar and the mail filter are built with no core argument yet send
        // requests through View, so they reach this core through the registration.
        SetRequest(&Core);
        QDomDocument document;
        document.setContent(QByteArray(TabsXml));
        // Loaded before any grid exists, so grid fixtures call HandleTabsChange themselves.
        Tabs.LoadFromXml(document.documentElement(), QStringLiteral("en"));
    }
    // Clears the registration so no later test reaches this core after it is destroyed.
    ~TCoreFixture() { SetRequest(nullptr); }
};

// The list with its two scroll buttons, 50 pixels high: two top rows fit.
struct TGridFixture : TCoreFixture
{
    QWidget Window;
    // Children of Window, which deletes them. The timers are plain members handed over by address.
    TCategoryGrid *Grid = new TCategoryGrid(&Window);
    QToolButton *Up = new QToolButton(&Window);
    QToolButton *Down = new QToolButton(&Window);
    QTimer UpTimer;
    QTimer DownTimer;

    TGridFixture()
    {
        // 50 pixels high: rows 0 and 3 fill 0..39, row 5 shows only in 40..49, and the hidden rows
        // 1, 2 and 4 take none.
        Grid->setGeometry(0, 0, 200, 50);
        Up->setGeometry(0, 60, 20, 20);
        Down->setGeometry(30, 60, 20, 20);
        // The grid enables and disables these buttons as its top row moves, and drives the two
        // timers while a button is held.
        Grid->AttachScrollButtons(Up, Down, &UpTimer, &DownTimer);
        // Keeps the rows in step with later selections such as Tabs.Select(11), which opens a
        // branch and so changes row heights.
        Tabs.OnChange = [this] { Grid->HandleTabsChange(); };
        // The tabs were loaded before OnChange was set, so this first build is done by hand.
        Grid->HandleTabsChange();
        Window.resize(200, 100);
        Window.show();
    }
};

// Builds the text a recorded call is compared as, e.g. Record("OpenNewChat", {3, 99}) gives
// "OpenNewChat 3 99".
QString Record(const char *name, std::initializer_list<qint32> numbers)
{
    QString text = QLatin1String(name);
    for (const qint32 number : numbers)
        text += QLatin1Char(' ') + QString::number(number);
    return text;
}

// The pointer moves over the list (sent directly: the platform may drop repeated positions).
void MoveTo(QWidget *widget, QPoint at)
{
    // No button is held, so the grid sees plain hovering; both local and global positions are
    // supplied.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// A table that writes down each call instead of opening a window.
TLinkOpeners RecordingOpeners(QStringList &calls)
{
    // Every lambda captures calls by reference, so the list must outlive the returned table;
    // linkCommands declares it first.
    TLinkOpeners o;
    o.Edit = [&calls](qint32 a) { calls << Record("Edit", {a}); };
    o.ShowOffer = [&calls] { calls << QStringLiteral("ShowOffer"); };
    o.OpenNewChat = [&calls](qint32 a, qint32 b) { calls << Record("OpenNewChat", {a, b}); };
    o.ShowImageViewer = [&calls](qint32 a, qint32 b, qint32 c, qint32 d) { calls << Record("ShowImageViewer", {a, b, c, d}); };
    o.OpenChat = [&calls](qint32 a) { calls << Record("OpenChat", {a}); };
    o.ShowUserCard = [&calls](qint32 a) { calls << Record("ShowUserCard", {a}); };
    o.ShowAbuseDialog = [&calls](qint32 a) { calls << Record("ShowAbuseDialog", {a}); };
    o.OpenSystem = [&calls](const QString &address) { calls << QStringLiteral("OpenSystem ") + address; };
    o.ShowHint = [&calls](const QString &text) { calls << QStringLiteral("ShowHint ") + text; };
    return o;
}

// Tags from left to right as the bar shows them.
const int BarTags[] = {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 21, 22, 23};
}

// Each slot ending in _data supplies the rows for the slot of the same name without it; every
// other slot builds its own fixture.
class TestNavigation : public QObject
{
    Q_OBJECT
private slots:
    void pageBarStates_data();
    void pageBarStates();
    void pageBarButtonsFollowTheCore();
    void pageClicksAskForPagesUnlessBusy();
    void foundLabel();

    void closedRowsTakeNoSpace();
    void scrollingSkipsClosedRows();
    void holdingScrollsUntilTheEnd();
    void hoverFollowsThePointerAndLeaves();
    void clickOpensTheCategoryAtPageOne();
    void keyboardMovesAndOpens();
    void noCategoriesNoRows();

    void mailFilterLists();
    void mailFilterParameters_data();
    void mailFilterParameters();

    void splitFields_data();
    void splitFields();
    void linkCommands_data();
    void linkCommands();
    void linkTextFromThePage();
    void hintPlacement_data();
    void hintPlacement();
    void hintShowsPlainTextUntilAKey();
};

// ---------------------------------------------------------------- page bar

void TestNavigation::pageBarStates_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("threads");
    // One character per button in BarTags order.
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("numbers");   // captions of buttons 1..10
    QTest::addColumn<QString>("sizes");     // captions of 21..23
    QTest::addColumn<QString>("marked");    // tags drawn bold and checked
    QTest::addColumn<int>("previousBlock"); // targets of 11 and 14
    QTest::addColumn<int>("nextBlock");

    // Single page: only button 1 can be pressed, the arrows on both sides are off, and the three
    // sizes stay on. Page button 1 and size 22 are marked.
    QTest::newRow("1 of 1") << 1 << 1 << true << false << QStringLiteral("00" "1000000000" "00" "111")
                            << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << QStringLiteral("10 20 30") << QStringLiteral("1 22") << 1 << 11;
    // Page 10 is the last of the first block of ten. 11 is off with nothing before the block,
    // while 12, 13 and 14 lead to pages. The block's last button, 10, is marked.
    QTest::newRow("10 of 25") << 10 << 25 << true << false << QStringLiteral("01" "1111111111" "11" "111")
                              << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << QStringLiteral("10 20 30") << QStringLiteral("10 22") << 1 << 11;
    // Page 11 opens the second block. Captions shift to 11..20, page 11 sits on button 1, and the
    // blocks around it start at 1 and 21.
    QTest::newRow("11 of 25") << 11 << 25 << true << false << QStringLiteral("11" "1111111111" "11" "111")
                              << QStringLiteral("11 12 13 14 15 16 17 18 19 20") << QStringLiteral("10 20 30") << QStringLiteral("1 22") << 1 << 21;
    // The third block covers pages 21..30, but only 25 exist, so buttons 6..10 are off. Tag 14 is
    // off yet still targets 31.
    QTest::newRow("21 of 25") << 21 << 25 << true << false << QStringLiteral("11" "1111100000" "10" "111")
                              << QStringLiteral("21 22 23 24 25 26 27 28 29 30") << QStringLiteral("10 20 30") << QStringLiteral("1 22") << 11 << 31;
    // Last page: both forward buttons are off. Page 25 is the fifth button of its block, so tag 5
    // is marked.
    QTest::newRow("25 of 25") << 25 << 25 << true << false << QStringLiteral("11" "1111100000" "00" "111")
                              << QStringLiteral("21 22 23 24 25 26 27 28 29 30") << QStringLiteral("10 20 30") << QStringLiteral("5 22") << 11 << 31;
    // PageKind 4 switches the size captions to 25 50 75, whose middle one is ThreadsPerPage. Three
    // pages enable buttons 1..3.
    QTest::newRow("threads list sizes") << 1 << 3 << true << true << QStringLiteral("00" "1110000000" "10" "111")
                                        << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << QStringLiteral("25 50 75") << QStringLiteral("1 22") << 1 << 11;
    // With no pages every page button is off, but the sizes can still be chosen and button 1 still
    // counts as current.
    QTest::newRow("empty list") << 1 << 0 << true << false << QStringLiteral("00" "0000000000" "00" "111")
                                << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << QStringLiteral("10 20 30") << QStringLiteral("1 22") << 1 << 11;
    // Without valid page information nothing is enabled or marked, whatever the page and count
    // say.
    QTest::newRow("no page information") << 3 << 9 << false << false << QStringLiteral("00" "0000000000" "00" "000")
                                         << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << QStringLiteral("10 20 30") << QString() << 1 << 11;
}

void TestNavigation::pageBarStates()
{
    QFETCH(int, page);
    QFETCH(int, count);
    QFETCH(bool, valid);
    QFETCH(bool, threads);
    QFETCH(QString, enabled);
    QFETCH(QString, numbers);
    QFETCH(QString, sizes);
    QFETCH(QString, marked);
    QFETCH(int, previousBlock);
    QFETCH(int, nextBlock);

    TCoreFixture f;
    f.Core.Page = page;
    f.Core.PagesCount = count;
    f.Core.PageInfoValid = valid;
    f.Core.PageKind = threads ? 4 : 1;
    // Computed from the core alone, so the states are checked without building the bar widget.
    const TPageBlocks blocks = TPageBlocks::Of(f.Core);

    QString gotEnabled;
    QStringList gotMarked;
    // Walks the tags in display order, so the enabled string reads left to right like the bar.
    for (const int tag : BarTags) {
        gotEnabled += blocks.Enabled(tag) ? QLatin1Char('1') : QLatin1Char('0');
        if (blocks.Marked(tag))
            gotMarked << QString::number(tag);
    }
    QStringList gotNumbers;
    for (int tag = 1; tag <= 10; ++tag)
        gotNumbers << blocks.Caption(tag);
    QCOMPARE(gotEnabled, enabled);
    QCOMPARE(gotNumbers.join(QLatin1Char(' ')), numbers);
    QCOMPARE(QStringList({blocks.Caption(21), blocks.Caption(22), blocks.Caption(23)}).join(QLatin1Char(' ')), sizes);
    QCOMPARE(gotMarked.join(QLatin1Char(' ')), marked);
    // The previous block only counts where the button can be pressed.
    if (blocks.Enabled(11))
        QCOMPARE(blocks.TargetPage(11), previousBlock);
    // 14 is checked in every row, including where it is disabled, so its target is expected even
    // then.
    QCOMPARE(blocks.TargetPage(14), nextBlock);
    // The single-step arrows target the neighbouring page even past either end, e.g. page 1 gives
    // 0 for tag 12.
    QCOMPARE(blocks.TargetPage(12), page - 1);
    QCOMPARE(blocks.TargetPage(13), page + 1);
    // A number button targets the page it stands for in the current block, e.g. page 11 gives 14
    // for tag 4.
    QCOMPARE(blocks.TargetPage(4), blocks.PageOfButton(4));
    // Arrows and dividers carry no text.
    QVERIFY(blocks.Caption(11).isEmpty() && blocks.Caption(14).isEmpty());
}

void TestNavigation::pageBarButtonsFollowTheCore()
{
    // The bar reads the registered core, so the fixture must exist before the bar is built.
    TCoreFixture f;
    QWidget panel;
    panel.resize(800, 56);
    auto *bar = new TPageToolBar(&panel);
    // Before any page: nothing to press.
    for (const int tag : BarTags)
        QVERIFY2(!bar->ButtonByTag(tag)->isEnabled(), qPrintable(QString::number(tag)));
    f.Core.Page = 21;
    f.Core.PagesCount = 25;
    f.Core.PageInfoValid = true;
    // Changing core fields does not update the buttons by itself; UpdateState must follow.
    bar->UpdateState();
    QVERIFY(bar->ButtonByTag(5)->isEnabled());
    QVERIFY(!bar->ButtonByTag(6)->isEnabled());
    QVERIFY(!bar->ButtonByTag(14)->isEnabled());
    QVERIFY(bar->ButtonByTag(22)->isEnabled());
    // Buttons also carry object names, so they can be found without ButtonByTag.
    QCOMPARE(bar->findChild<QToolButton *>(QStringLiteral("pn1")), bar->ButtonByTag(14));
    QCOMPARE(bar->findChild<QToolButton *>(QStringLiteral("ap50")), bar->ButtonByTag(23));
    // Centred in its panel, below the panel's top padding.
    panel.show();
    // One 24-pixel step per entry of BarTags plus one more: 17 * 24 + 24 = 432.
    QCOMPARE(bar->width(), 17 * 24 + 24);
    // Centred: 800 / 2 - 432 / 2 = 184.
    QCOMPARE(bar->x(), qRound(800 / 2.0 - bar->width() / 2.0));
    QCOMPARE(bar->y(), 10);
    panel.resize(1000, 56);
    // Expected at 500 - 216 = 284 with no further call, so the bar follows its panel's size.
    QCOMPARE(bar->x(), qRound(1000 / 2.0 - bar->width() / 2.0));
}

void TestNavigation::pageClicksAskForPagesUnlessBusy()
{
    TCoreFixture f;
    QWidget panel;
    auto *bar = new TPageToolBar(&panel);
    f.Core.PageKind = 1;
    f.Core.TabId = 7;
    f.Core.Page = 10;
    f.Core.PagesCount = 25;
    f.Core.PageInfoValid = true;
    bar->UpdateState();

    // From page 10, the next-block button leads to page 11, as nextBlock in the "10 of 25" row
    // says.
    QTest::mouseClick(bar->ButtonByTag(14), Qt::LeftButton);
    QCOMPARE(f.View.Requests.size(), 1);
    // The request carries the page in its query, and Core.Page is set to the same number.
    QVERIFY2(f.View.Requests.last().Url.contains(QLatin1String("&page=11&")), qPrintable(f.View.Requests.last().Url));
    QCOMPARE(f.Core.Page, 11);

    // A page is still loading: the click is dropped, not queued.
    f.View.Busy = true;
    // The later successful click on button 3 comes with no UpdateState in between, so the button
    // is expected to stay clickable while busy; the busy click is simply ignored.
    bar->UpdateState();
    QTest::mouseClick(bar->ButtonByTag(3), Qt::LeftButton);
    QCOMPARE(f.View.Requests.size(), 1);
    f.View.Busy = false;
    QTest::mouseClick(bar->ButtonByTag(3), Qt::LeftButton);
    QCOMPARE(f.View.Requests.size(), 2);
    // Page 11 lies in the block 11..20, so button 3 stands for page 13.
    QCOMPARE(f.Core.Page, 13);
}

void TestNavigation::foundLabel()
{
    // The caption, two spaces, the count and two more spaces.
    QCOMPARE(FoundLabelText(true, QStringLiteral("Found:"), 42), QStringLiteral("Found:  42  "));
    QCOMPARE(FoundLabelText(true, QString(), 0), QStringLiteral("  0  "));
    // When not shown, the text is empty whatever the caption and count.
    QCOMPARE(FoundLabelText(false, QStringLiteral("Found:"), 42), QString());
}

// ---------------------------------------------------------------- category list

void TestNavigation::closedRowsTakeNoSpace()
{
    TGridFixture f;
    // Every tab gets a row, hidden or not. Rows 1, 2 and 4 are the closed children.
    QCOMPARE(f.Grid->RowCount(), 7);
    QCOMPARE(f.Grid->RowHeights(1), 0);
    QCOMPARE(f.Grid->RowHeights(3), TopHeight);
    // Y 5 lies in row 0 (0..19). Y 20 begins row 3, because rows 1 and 2 have no height. Y 41
    // falls in row 5, which starts at 40.
    QCOMPARE(f.Grid->RowAt(5), 0);
    QCOMPARE(f.Grid->RowAt(TopHeight), 3);
    QCOMPARE(f.Grid->RowAt(2 * TopHeight + 1), 5);
    // Below the last row there is none.
    f.Grid->resize(200, 200);
    // At 200 high, the four visible rows end at 80, so y 81 hits no row.
    QCOMPARE(f.Grid->RowAt(4 * TopHeight + 1), -1);
    // Opening a branch gives its rows their height.
    f.Tabs.Select(11);
    // Selecting 11 opens branch One. Its children get SubHeight, so y 20 now lands on row 1, while
    // Two's child, row 4, stays closed.
    QCOMPARE(f.Grid->RowHeights(1), SubHeight);
    QCOMPARE(f.Grid->RowAt(TopHeight), 1);
    QCOMPARE(f.Grid->RowHeights(4), 0);
}

void TestNavigation::scrollingSkipsClosedRows()
{
    TGridFixture f;
    // At the top nothing lies above, so only Down is enabled.
    QVERIFY(!f.Up->isEnabled());
    QVERIFY(f.Down->isEnabled());
    // PageUpClick moves the top row forward to the next visible row, skipping the closed rows 1
    // and 2.
    f.Grid->PageUpClick();
    QCOMPARE(f.Grid->TopRow(), 3);
    QVERIFY(f.Up->isEnabled());
    f.Grid->PageUpClick();
    // With row 5 on top, rows 5 and 6 need 40 of the 50 pixels, so the last row is whole in view.
    QCOMPARE(f.Grid->TopRow(), 5);
    // The last rows are in view: no further down.
    QVERIFY(!f.Down->isEnabled());
    f.Grid->PageUpClick();
    QCOMPARE(f.Grid->TopRow(), 5);
    // PageDownClick moves back over closed row 4 to row 3, then to row 0.
    f.Grid->PageDownClick();
    QCOMPARE(f.Grid->TopRow(), 3);
    f.Grid->PageDownClick();
    QCOMPARE(f.Grid->TopRow(), 0);
    QVERIFY(!f.Up->isEnabled());
    QVERIFY(f.Down->isEnabled());
}

void TestNavigation::holdingScrollsUntilTheEnd()
{
    TGridFixture f;
    // The press itself scrolls one row, from 0 to 3, before any timer fires.
    QTest::mousePress(f.Down, Qt::LeftButton);
    // One row at once, then the timer takes over.
    QCOMPARE(f.Grid->TopRow(), 3);
    QVERIFY(f.DownTimer.isActive());
    // The first repeat waits FirstRepeatMs. After it fires, the interval is expected to be
    // RepeatMs.
    QCOMPARE(f.DownTimer.interval(), TCategoryGrid::FirstRepeatMs);
    QVERIFY(QTest::qWaitFor([&] { return f.Grid->TopRow() == 5; }, 5000));
    QCOMPARE(f.DownTimer.interval(), TCategoryGrid::RepeatMs);
    // The end came into view: the button is disabled and the timer stopped by itself.
    QVERIFY(!f.Down->isEnabled());
    QVERIFY(!f.DownTimer.isActive());

    // Up also scrolls one row on the press and starts its own timer.
    QTest::mousePress(f.Up, Qt::LeftButton);
    QCOMPARE(f.Grid->TopRow(), 3);
    QVERIFY(f.UpTimer.isActive());
    // Releasing stops the timer, and the top row is expected to remain 3.
    QTest::mouseRelease(f.Up, Qt::LeftButton);
    QVERIFY(!f.UpTimer.isActive());
    QCOMPARE(f.Grid->TopRow(), 3);
}

void TestNavigation::hoverFollowsThePointerAndLeaves()
{
    TGridFixture f;
    // Y 23 is 3 pixels into row 3, the first visible row after row 0.
    MoveTo(f.Grid, QPoint(10, TopHeight + 3));
    QCOMPARE(f.Grid->HoverRow, 3);
    // Hovering also makes the row current.
    QCOMPARE(f.Grid->Row(), 3);
    // The current row is drawn focused while the list has the keyboard, else as hovered.
    f.Grid->setFocus();
    // setFocus takes effect only if the window can take focus, so the expected state follows
    // hasFocus: 2 when focused, 1 when only hovered.
    QCOMPARE(f.Grid->RowState(3), f.Grid->hasFocus() ? 2 : 1);
    f.Grid->clearFocus();
    QCOMPARE(f.Grid->RowState(3), 1);
    QCOMPARE(f.Grid->RowState(0), 0);
    // A Leave event clears the hover row to -1, and the row returns to state 0.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.Grid, &leave);
    QCOMPARE(f.Grid->HoverRow, -1);
    QCOMPARE(f.Grid->RowState(3), 0);
}

void TestNavigation::clickOpensTheCategoryAtPageOne()
{
    TGridFixture f;
    f.Core.Page = 4;
    // A page other than 1 and one request parameter, both of which the click is expected to reset.
    f.Core.AddRequestParam(QStringLiteral("left"), QStringLiteral("over"), 0);
    MoveTo(f.Grid, QPoint(10, TopHeight + 3));
    QCOMPARE(f.Grid->HoverRow, 3);
    // The click opens the hovered row 3, which is category Two with id 2.
    QTest::mouseClick(f.Grid, Qt::LeftButton, {}, QPoint(10, TopHeight + 3));
    QCOMPARE(f.Tabs.SelectedId, 2);
    QCOMPARE(f.Core.PageKind, quint8(1));
    QCOMPARE(f.Core.Page, 1);
    QCOMPARE(f.Core.RequestParamCount(), 0);
    QCOMPARE(f.View.Requests.size(), 1);
    const QString url = f.View.Requests.last().Url;
    // The address asks for the category in search mode at page 1.
    QVERIFY2(url.contains(QLatin1String("mode=search&id_tab=2&")) && url.contains(QLatin1String("&page=1&")), qPrintable(url));
    // The branch opened and the row is drawn selected.
    QCOMPARE(f.Grid->RowHeights(4), SubHeight);
    // State 3 marks the selected row. Opening Two gave its child row 4 SubHeight.
    QCOMPARE(f.Grid->RowState(3), 3);

    // Below the last row: nothing opens.
    f.Grid->resize(200, 300);
    // At 300 high, the visible rows end at 95 (four top rows and one sub row), so y 250 hovers no
    // row.
    MoveTo(f.Grid, QPoint(10, 250));
    QCOMPARE(f.Grid->HoverRow, -1);
    QTest::mouseClick(f.Grid, Qt::LeftButton, {}, QPoint(10, 250));
    // A click with no hovered row sends no request.
    QCOMPARE(f.View.Requests.size(), 1);
}

void TestNavigation::keyboardMovesAndOpens()
{
    TGridFixture f;
    f.Grid->setFocus();
    // The first Down makes row 0 current. The next skips the closed rows 1 and 2 to reach row 3.
    QTest::keyClick(f.Grid, Qt::Key_Down);
    QCOMPARE(f.Grid->Row(), 0);
    QTest::keyClick(f.Grid, Qt::Key_Down);
    QCOMPARE(f.Grid->Row(), 3);
    QTest::keyClick(f.Grid, Qt::Key_Down);
    // Row 5 does not fit whole: the list scrolls to show it.
    QCOMPARE(f.Grid->Row(), 5);
    // Row 5 spans 40..59 in a 50-pixel list. With row 3 on top it fits in 20..39, so the top row
    // moves only to 3.
    QCOMPARE(f.Grid->TopRow(), 3);
    QTest::keyClick(f.Grid, Qt::Key_Up);
    QCOMPARE(f.Grid->Row(), 3);
    // Return opens the current row as a click would, sending one request.
    QTest::keyClick(f.Grid, Qt::Key_Return);
    QCOMPARE(f.Tabs.SelectedId, 2);
    QCOMPARE(f.View.Requests.size(), 1);
}

void TestNavigation::noCategoriesNoRows()
{
    TCoreFixture f;
    // An empty tabs element clears the loaded categories.
    f.Tabs.LoadFromXml(QDomDocument().createElement(QStringLiteral("tabs")), QStringLiteral("en"));
    // Built on its own, with no scroll buttons or timers attached.
    TCategoryGrid grid;
    grid.resize(100, 100);
    grid.HandleTabsChange();
    QCOMPARE(grid.RowCount(), 0);
    QCOMPARE(grid.RowAt(1), -1);
    // The click handler, the scroll step and painting each run with no rows. None is expected to
    // send a request, and grabbing still yields an image.
    grid.TntStringGrid1Click();
    grid.PageUpClick();
    QVERIFY(f.View.Requests.isEmpty());
    QVERIFY(!grid.grab().isNull());
}

// ---------------------------------------------------------------- mail filter

void TestNavigation::mailFilterLists()
{
    TCoreFixture f;
    QComboBox th;
    QComboBox tabs;
    QPushButton button;
    TMailFilter filter(&th, &tabs, &button);
    filter.FillLists([](const QString &key) { return QStringLiteral("<") + key + QStringLiteral(">"); });
    // Three directions, the last from the key out. Every text comes from the translator passed in.
    QCOMPARE(th.count(), 3);
    QCOMPARE(th.itemText(2), QStringLiteral("<out>"));
    // One all-categories entry, then the seven tabs in file order, so index 5 is tab 21 from row
    // 4.
    QCOMPARE(tabs.count(), 8);
    QCOMPARE(tabs.itemText(0), QStringLiteral("<alltabs>"));
    // The first entry has no tab id; mailFilterParameters expects it to become id_tab=all.
    QVERIFY(!tabs.itemData(0, TMailFilter::IdTabRole).isValid());
    QCOMPARE(tabs.itemText(5), QStringLiteral("Two.one"));
    QCOMPARE(tabs.itemData(5, TMailFilter::IdTabRole).toInt(), 21);
    QCOMPARE(tabs.itemData(5, TMailFilter::LevelRole).toInt(), 1);
    QCOMPARE(tabs.maxVisibleItems(), 18);
    // Entries have the fixed height ItemHeight, and 18 are visible at once.
    QCOMPARE(tabs.view()->sizeHintForRow(1), TMailFilter::ItemHeight);
    // Wide enough for the longest entry, indented by its level.
    QVERIFY(tabs.view()->minimumWidth() >= 20 + 8 + tabs.fontMetrics().horizontalAdvance(QStringLiteral("Two.one")));

    // A reload in another language keeps the choices.
    th.setCurrentIndex(1);
    tabs.setCurrentIndex(5);
    // Refilling with another translator keeps the direction index and the chosen tab, found again
    // by its id.
    filter.FillLists([](const QString &key) { return key; });
    QCOMPARE(th.currentIndex(), 1);
    QCOMPARE(tabs.currentData(TMailFilter::IdTabRole).toInt(), 21);
    // Reset returns both lists to their first entries.
    filter.Reset();
    QCOMPARE(th.currentIndex(), 0);
    QCOMPARE(tabs.currentIndex(), 0);
    // Choosing alone asks for nothing.
    QVERIFY(f.View.Requests.isEmpty());
}

void TestNavigation::mailFilterParameters_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("query");
    // Index 0 in either list gives all. A category index maps to its tab id, e.g. index 5 to 21
    // and index 1 to tab One, id 1.
    QTest::newRow("everything") << 0 << 0 << QStringLiteral("&th_type=all&id_tab=all");
    QTest::newRow("incoming of a sub-category") << 1 << 5 << QStringLiteral("&th_type=in&id_tab=21");
    QTest::newRow("outgoing of a top category") << 2 << 1 << QStringLiteral("&th_type=out&id_tab=1");
}

void TestNavigation::mailFilterParameters()
{
    QFETCH(int, direction);
    QFETCH(int, category);
    QFETCH(QString, query);
    TCoreFixture f;
    f.Core.PageKind = 4;
    f.Core.Page = 1;
    // A leftover parameter that the filter click is expected to replace.
    f.Core.AddRequestParam(QStringLiteral("stale"), QStringLiteral("1"), 0);
    QComboBox th;
    QComboBox tabs;
    QPushButton button;
    TMailFilter filter(&th, &tabs, &button);
    filter.FillLists([](const QString &key) { return key; });
    th.setCurrentIndex(direction);
    tabs.setCurrentIndex(category);
    // Only the button sends the request; choosing in the lists does not.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(f.View.Requests.size(), 1);
    const QString url = f.View.Requests.last().Url;
    // The query goes to theards.php under the base address and ends with both chosen values.
    QVERIFY2(url.startsWith(f.Core.BaseUrl + QStringLiteral("theards.php?")), qPrintable(url));
    QVERIFY2(url.endsWith(query), qPrintable(url));
    // Exactly two parameters remain, the first of kind 0, so the one added beforehand does not
    // survive alongside them.
    QCOMPARE(f.Core.RequestParamCount(), 2);
    QCOMPARE(f.Core.GetRequestParam(0).Kind, quint8(0));
}

// ---------------------------------------------------------------- link commands

void TestNavigation::splitFields_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("fields");
    // Fields are split at each colon, keeping empty fields between colons.
    QTest::newRow("plain") << QStringLiteral("img:1:2:3:4") << QStringList{"img", "1", "2", "3", "4"};
    QTest::newRow("adjacent colons") << QStringLiteral("a::b") << QStringList{"a", "", "b"};
    // One trailing empty field is dropped, so "info:7:" gives two fields, while "info:7::" keeps
    // one empty field at the end.
    QTest::newRow("colon at the end") << QStringLiteral("info:7:") << QStringList{"info", "7"};
    QTest::newRow("two at the end") << QStringLiteral("info:7::") << QStringList{"info", "7", ""};
    QTest::newRow("word only") << QStringLiteral("oferta:") << QStringList{"oferta"};
}

void TestNavigation::splitFields()
{
    QFETCH(QString, address);
    QFETCH(QStringList, fields);
    QCOMPARE(LinkCommands::SplitFields(address), fields);
}

void TestNavigation::linkCommands_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // the call, "" for none, "error" for a conversion error

    QTest::newRow("edit") << QStringLiteral("edit:5") << QStringLiteral("Edit 5");
    // Command words are compared case-sensitively. An unknown word opens nothing and raises no
    // error.
    QTest::newRow("edit in capitals") << QStringLiteral("Edit:5") << QString();
    QTest::newRow("offer") << QStringLiteral("oferta:") << QStringLiteral("ShowOffer");
    QTest::newRow("new thread") << QStringLiteral("newtheard:3:99") << QStringLiteral("OpenNewChat 3 99");
    // "newtheard:3:" splits into two fields, too few, so nothing opens. With "::" a third field
    // exists but is empty and fails conversion.
    QTest::newRow("new thread, one field") << QStringLiteral("newtheard:3:") << QString();
    QTest::newRow("new thread, empty number") << QStringLiteral("newtheard:3::") << QStringLiteral("error");
    QTest::newRow("image viewer") << QStringLiteral("img:45:2:5:7") << QStringLiteral("ShowImageViewer 45 2 5 7");
    // The image viewer needs all four numbers; with only three, nothing opens.
    QTest::newRow("image viewer, three fields") << QStringLiteral("img:45:2:5") << QString();
    QTest::newRow("image viewer, bad number") << QStringLiteral("img:45:x:5:7") << QStringLiteral("error");
    QTest::newRow("thread") << QStringLiteral("theard:123") << QStringLiteral("OpenChat 123");
    QTest::newRow("thread, letters") << QStringLiteral("theard:abc") << QStringLiteral("error");
    // For theard the whole text after the word is converted, so a colon, a hexadecimal prefix, a
    // leading blank or no text each fail.
    QTest::newRow("thread, rest with a colon") << QStringLiteral("theard:12:3") << QStringLiteral("error");
    QTest::newRow("thread, hexadecimal") << QStringLiteral("theard:0x1F") << QStringLiteral("error");
    QTest::newRow("thread, blank") << QStringLiteral("theard: 12") << QStringLiteral("error");
    QTest::newRow("thread, nothing") << QStringLiteral("theard:") << QStringLiteral("error");
    // The range is a signed 32-bit integer: -2147483648 converts, 2147483648 does not.
    QTest::newRow("thread, lowest") << QStringLiteral("theard:-2147483648") << QStringLiteral("OpenChat -2147483648");
    QTest::newRow("thread, past 32 bits") << QStringLiteral("theard:2147483648") << QStringLiteral("error");
    QTest::newRow("thread, long") << QStringLiteral("theard:99999999999999999999") << QStringLiteral("error");
    // Plain http addresses and the icq, skype and mailto forms go to the system unchanged. https,
    // ftp and relative addresses open nothing.
    QTest::newRow("web") << QStringLiteral("http://example.com/a?b=1") << QStringLiteral("OpenSystem http://example.com/a?b=1");
    QTest::newRow("icq") << QStringLiteral("icq:12345") << QStringLiteral("OpenSystem icq:12345");
    QTest::newRow("skype") << QStringLiteral("skype:name?call") << QStringLiteral("OpenSystem skype:name?call");
    QTest::newRow("mail") << QStringLiteral("mailto:a@b.example") << QStringLiteral("OpenSystem mailto:a@b.example");
    QTest::newRow("secure web") << QStringLiteral("https://example.com/") << QString();
    QTest::newRow("unknown scheme") << QStringLiteral("ftp://example.com/") << QString();
    QTest::newRow("relative") << QStringLiteral("cat2.php?id_tab=1") << QString();
    QTest::newRow("user card") << QStringLiteral("info:7") << QStringLiteral("ShowUserCard 7");
    // info uses only its first field after the word. Further fields are ignored; with none,
    // nothing opens.
    QTest::newRow("user card, more fields") << QStringLiteral("info:7:x") << QStringLiteral("ShowUserCard 7");
    QTest::newRow("user card, no field") << QStringLiteral("info:") << QString();
    QTest::newRow("abuse") << QStringLiteral("abuse:12") << QStringLiteral("ShowAbuseDialog 12");
    QTest::newRow("hint") << QStringLiteral("hint:Price <b>incl.</b> tax") << QStringLiteral("ShowHint Price <b>incl.</b> tax");
    // A hint's text is its second field, so it ends at the next colon. Markup passes through as
    // text.
    QTest::newRow("hint ends at a colon") << QStringLiteral("hint:Note: more") << QStringLiteral("ShowHint Note");
}

void TestNavigation::linkCommands()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QStringList calls;
    const TLinkOpeners openers = RecordingOpeners(calls);
    QString outcome;
    // Only EConvertError is caught, so any other exception fails the test.
    try {
        LinkCommands::Run(address, openers);
        // Joined with '|', so a command that opened more than one thing would show in the outcome.
        outcome = calls.join(QLatin1Char('|'));
    } catch (const EConvertError &error) {
        // A conversion error must come before any opener is called.
        QVERIFY2(calls.isEmpty(), "a bad number must open nothing");
        QVERIFY(!error.Message().isEmpty());
        outcome = QStringLiteral("error");
    }
    QCOMPARE(outcome, expected);
}

void TestNavigation::linkTextFromThePage()
{
    // The engine reports the scheme in lower case; the page's attribute keeps the letters.
    QCOMPARE(LinkCommands::LinkAddress(QUrl(QStringLiteral("edit:5")), QStringLiteral("Edit:5"), QStringLiteral("edit:5")),
             QStringLiteral("Edit:5"));
    // When the third argument equals the requested address as encoded, the page's own text in the
    // second argument is returned, keeping its letters and spaces.
    QCOMPARE(LinkCommands::LinkAddress(QUrl(QStringLiteral("hint:a%20b")), QStringLiteral("hint:a b"), QStringLiteral("hint:a%20b")),
             QStringLiteral("hint:a b"));
    // Another element has the focus: the requested address, decoded.
    QCOMPARE(LinkCommands::LinkAddress(QUrl(QStringLiteral("hint:a%20b")), QStringLiteral("other"), QStringLiteral("http://x/other")),
             QStringLiteral("hint:a b"));
    // With both texts empty, the requested address is returned as it is.
    QCOMPARE(LinkCommands::LinkAddress(QUrl(QStringLiteral("theard:9")), QString(), QString()), QStringLiteral("theard:9"));
}

void TestNavigation::hintPlacement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QRect>("expected");
    const QRect desktop(0, 0, 1000, 800);
    // A 200 by 200 hint, its left edge at the pointer and its top 20 pixels below it.
    QTest::newRow("free") << QPoint(100, 100) << QRect(100, 120, 200, 200);
    // 950 + 200 would pass the right edge at 1000, so the hint is pulled back to 1000 - 200 = 800.
    QTest::newRow("right edge") << QPoint(950, 100) << QRect(800, 120, 200, 200);
    // 720 + 200 would pass the bottom at 800, so it moves up to 800 - 200 = 600; x stays at the
    // pointer.
    QTest::newRow("bottom edge") << QPoint(100, 700) << QRect(100, 600, 200, 200);
}

void TestNavigation::hintPlacement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    // Placement is computed against the given desktop rectangle, so no real screen is involved.
    QCOMPARE(LinkCommands::HintRect(pointer, QRect(0, 0, 1000, 800)), expected);
}

void TestNavigation::hintShowsPlainTextUntilAKey()
{
    QWidget window;
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The text is shown as plain text, so markup appears literally.
    LinkCommands::ShowHint(QStringLiteral("<b>not bold</b>"));
    QPointer<QWidget> hint = LinkCommands::CurrentHint();
    QVERIFY(hint && hint->isVisible());
    auto *label = qobject_cast<QLabel *>(hint.data());
    QVERIFY(label);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QStringLiteral("<b>not bold</b>"));
    // The same 200 by 200 size that HintRect uses.
    QCOMPARE(hint->size(), QSize(200, 200));
    // A second hint replaces the first.
    LinkCommands::ShowHint(QStringLiteral("second"));
    // The QPointer turns null only once the first hint's widget is destroyed; the wait allows that
    // to happen after the call returns.
    QVERIFY(QTest::qWaitFor([&] { return hint.isNull(); }, 2000));
    hint = LinkCommands::CurrentHint();
    QVERIFY(hint && hint->isVisible());
    // A key pressed in the window also destroys the current hint.
    QTest::keyClick(&window, Qt::Key_A);
    QVERIFY(QTest::qWaitFor([&] { return hint.isNull(); }, 2000));
}

// Creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestNavigation)
#include "TestNavigation.moc"
