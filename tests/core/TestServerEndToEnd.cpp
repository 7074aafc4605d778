/*
 * Runs the request core against a live board server that is started once for the whole run. Every
 * page goes through an HTTP-backed web view, and each check reads the page's Meta block to see
 * what the server understood. Each test builds a TClient: it wires the core's callbacks into an
 * event list, and its Settle waits out each action. init resets the global server index and
 * resolved flag and makes the running board the default server, so every test starts resolved
 * unless it clears the flag itself.
 */
#include "core/Globals.h"
#include "core/Product.h"
#include "core/Request.h"

#include "BoardServer.h"
#include "HttpWebView.h"

#include <QtTest>

#include <cmath>

// The core against the running reference server: every address it builds is fetched over
// HTTP and the Meta block that comes back shows whether the server understood it.
class TestServerEndToEnd : public QObject
{
    Q_OBJECT

private:
    // Owned here and released in cleanupTestCase, so one server process serves every test and its
    // check mode carries over between them.
    std::unique_ptr<TBoardServer> FServer;
    QString FBase;
    // Used as the unreachable candidate: a request to port 1 fails, and the view's navigate-error
    // handler then moves the selection on.
    const QString FDead = QStringLiteral("http://127.0.0.1:1/"); // nothing listens there

    // Prefixes "check-mode" to the given words and sends them through Control; a false result
    // fails the test with the server's error text.
    void CheckMode(const QStringList &mode) { QVERIFY2(FServer->Control(QStringList{"check-mode"} + mode), qPrintable(FServer->Error())); }

    // A client on the board with a web view that fetches over HTTP.
    struct TClient
    {
        // Real HTTP view; it records the requested addresses, the status, the body and the Meta
        // block of the last page.
        THttpWebView View;
        TRequest Core;
        QStringList Events;
        // Counts OnUpdateOffer calls; UpdateOfferedByStamp expects exactly one.
        int Offers = 0;

        // Sets 20 adverts and 25 threads per page, which reappear as app=20 and app=25 in the
        // addresses MemberSession compares.
        explicit TClient(const QString &base)
        {
            Core.BaseUrl = base;
            Core.Lang = "en";
            Core.AdvertsPerPage = 20;
            Core.ThreadsPerPage = 25;
            Core.UpdateStamp = "~"; // above every stamp: no update offered
            Core.OnLogin = [this] { Events << "login"; };
            Core.OnLogout = [this] { Events << "logout"; };
            Core.OnServerResolved = [this] { Events << "resolved"; };
            // Accepts every offer; UpdateOfferedByStamp expects the "update" event once after one
            // offer.
            Core.OnUpdateOffer = [this](const QString &, const QString &) {
                ++Offers;
                return true;
            };
            Core.RunUpdateHook = [this] { Events << "update"; };
            Core.AttachBrowser(&View);
            // Stands in for the main window's navigate-error handler.
            View.OnNavigateError = [this](const QString &, const QString &) {
                // Only while the selection is unresolved does a failed navigation advance to the
                // next candidate; after that, errors are left alone.
                if (!ServerResolved)
                    Core.TryNextServer();
            };
        }
        // Runs action and waits until the view settled, reloads started by the pages included.
        bool Settle(const std::function<void()> &action)
        {
            // Taking the count before the action means an earlier finished navigation cannot
            // satisfy the wait; the IsBusy check also waits out reloads the page starts. After 20
            // s it returns false, and callers wrap it in QVERIFY.
            const quint64 before = View.FinishedNavigations();
            action();
            return QTest::qWaitFor([&] { return View.FinishedNavigations() > before && !View.IsBusy(); }, 20000);
        }
        QString Meta(const QString &name) const
        {
            QString value;
            bool found = false;
            for (const auto &[n, content] : View.MetaBlock()) {
                if (n == name) {
                    value = content;
                    found = true;
                }
            }
            return found ? value : QStringLiteral("<none>");
        }
        int MetaNumber(const QString &name) const { return Meta(name).toInt(); }
        void LogIn(const QByteArray &login, const QByteArray &password)
        {
            // The member fills in the server's own form inside the web view.
            QVERIFY(Settle([&] { View.Navigate(Core.BaseUrl + "login.php?lng=en", "login=" + login + "&password=" + password,
                                                 "Content-Type: application/x-www-form-urlencoded"); }));
            // Passes only if the core read the member's name back from the page the server
            // returned.
            QCOMPARE(Core.UserName, QString::fromLatin1(login));
        }
    };

private slots:
    void initTestCase()
    {
        // Set before the server starts; Moscow's UTC+3 offset is what shows up as GMT=-180
        // (minutes) in the addresses MemberSession expects.
        qputenv("TZ", "Europe/Moscow");
        FServer = std::make_unique<TBoardServer>();
        QVERIFY2(FServer->IsRunning(), qPrintable(FServer->Error()));
        FBase = FServer->Base();
    }
    void cleanupTestCase()
    {
        FServer.reset();
    }
    void init()
    {
        // These globals survive between tests, so each test starts from candidate 0 with the
        // server already resolved.
        ServerIndex = 0;
        ServerResolved = true;
        Product().DefaultServer = FBase;
    }

    // The selection asks check_server.php of each candidate until one names the server.
    void ServerSelection_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QStringList>("candidates"); // "board" stands for the running server
        // Number of check_server.php requests expected before main.php; for example dead, board,
        // dead gives 2.
        QTest::addColumn<int>("checks");
        QTest::newRow("candidate 0 answers") << QStringList{"self"} << QStringList{"board", "dead", "dead"} << 1;
        QTest::newRow("0 unreachable, 1 answers") << QStringList{"self"} << QStringList{"dead", "board", "dead"} << 2;
        // In "fail" mode even the running board does not name itself, so all three candidates are
        // asked.
        QTest::newRow("all three fail") << QStringList{"fail"} << QStringList{"board", "board", "dead"} << 3;
        QTest::newRow("no server meta anywhere") << QStringList{"nometa"} << QStringList{"board", "board", "board"} << 3;
    }
    void ServerSelection()
    {
        QFETCH(QStringList, mode);
        QFETCH(QStringList, candidates);
        QFETCH(int, checks);
        CheckMode(mode);
        QStringList addresses;
        for (const QString &c : candidates)
            addresses << (c == "board" ? FBase : FDead);
        Product().ServerCandidates = addresses;
        // Clearing the flag makes the navigate-error handler in TClient step to the next
        // candidate.
        ServerResolved = false;

        TClient client(FBase);
        client.Core.BeginServerSelection();
        // Waits until the flag is set, the view is idle and main.php has loaded; unreachable
        // candidates can take a while, hence the 30 s timeout.
        QTRY_VERIFY_WITH_TIMEOUT(ServerResolved && !client.View.IsBusy() && client.View.LastUrl.endsWith("main.php"), 30000);
        // main.php carries no lng: the page follows the client's language through Accept-Language.
        QTRY_COMPARE(client.Meta("caption"), QStringLiteral("Quillmart business board"));
        // Even in rows where no candidate answers, the core ends on FBase, which init also set as
        // the default server.
        QCOMPARE(client.Core.BaseUrl, FBase);
        QCOMPARE(client.Events.count("resolved"), 1);
        // One request per check plus main.php; for "0 unreachable, 1 answers" that is dead check,
        // board check, board main.php = 3.
        QCOMPARE(client.View.Requested.size(), checks + 1);
        for (int i = 0; i < checks; ++i)
            QCOMPARE(client.View.Requested[i], addresses[i] + "check_server.php");
        QCOMPARE(client.View.Requested.last(), FBase + "main.php");
        // Restores normal answers so the later tests, which share the server, are not affected.
        CheckMode({"self"});
    }

    // Lists: the server shows the asked list, page and page size.
    void Lists_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("caption");
        QTest::newRow("all, page 2 of single rows") << 1 << 0 << 2 << 1 << "All adverts";
        QTest::newRow("all, page 1 of 3") << 1 << 0 << 1 << 3 << "All adverts";
        // Tab 400 is a real tab on the demo board; its caption comes from the server.
        QTest::newRow("a tab") << 1 << 400 << 1 << 2 << "Transport and logistics";
        QTest::newRow("a tab, page 2") << 1 << 400 << 2 << 1 << "Transport and logistics";
    }
    void Lists()
    {
        QFETCH(int, kind);
        QFETCH(int, tab);
        QFETCH(int, page);
        QFETCH(int, size);
        QFETCH(QString, caption);
        TClient client(FBase);
        // Set before ShowTab so that both the first page and the paging below use this page size.
        client.Core.AdvertsPerPage = size;
        QVERIFY(client.Settle([&] { client.Core.ShowTab(tab); }));
        // Both tab 0 and tab 400 lead to list kind 1.
        QCOMPARE(client.Core.PageKind, quint8(kind));
        const int rows = client.MetaNumber("rows_count");
        // With fewer than two rows, page 2 of single rows would not exist.
        QVERIFY2(rows >= 2, "the demo board has too few adverts");
        QVERIFY(client.Settle([&] { client.Core.GoToPage(page); }));
        QCOMPARE(client.Meta("caption"), caption);
        QCOMPARE(client.MetaNumber("rows_count"), rows);
        // Pages are rows divided by size, rounded up; for example 5 rows at 3 per page gives 2
        // pages.
        QCOMPARE(client.MetaNumber("pages_count"), int(std::ceil(double(rows) / size)));
        QCOMPARE(client.MetaNumber("current_page"), page);
        // The core's own page state must follow what the server reported.
        QCOMPARE(client.Core.Page, page);
        QVERIFY(client.Core.PageInfoValid);
        QCOMPARE(client.Core.RowsCount, rows);
    }

    // A query parameter narrows the list; the tab's list is part of all adverts.
    void Filter()
    {
        TClient client(FBase);
        QVERIFY(client.Settle([&] { client.Core.ShowTab(0); }));
        const int all = client.MetaNumber("rows_count");
        QVERIFY(client.Settle([&] { client.Core.ShowTab(400); }));
        const int tab = client.MetaNumber("rows_count");
        // The tab's list must be non-empty and strictly smaller than the whole board.
        QVERIFY(tab > 0 && tab < all);
        // The text mixes a tilde and Cyrillic, so it also checks that these survive the trip to
        // the server.
        client.Core.AddRequestParam("q", QString::fromUtf8("no such words at all ~ Ж"), 0);
        QVERIFY(client.Settle([&] { client.Core.ShowTab(0); }));
        QCOMPARE(client.MetaNumber("rows_count"), 0);
        // An empty result still reports page 1.
        QCOMPARE(client.MetaNumber("current_page"), 1);
    }

    // Log-in, a posted advertisement with entities and paragraphs, the member's lists, log-out.
    void MemberSession()
    {
        TClient client(FBase);
        // A first page must be loaded before LogIn navigates to the form.
        QVERIFY(client.Settle([&] { client.Core.ShowPage(0); }));
        client.LogIn("anna", "anna-demo");
        QCOMPARE(client.Events.count("login"), 1);
        // The page after the log-in was asked again for the member.
        QCOMPARE(client.View.Requested.last(), FBase + "main.php");
        QCOMPARE(client.Core.UserFullName, QString::fromUtf8("Анна Смирнова"));

        QVERIFY(client.Settle([&] { client.Core.ShowPage(3); }));
        QCOMPARE(client.Meta("caption"), QString("My adverts"));
        const int own = client.MetaNumber("rows_count");
        // Set directly; the GoToPage that follows reloads the member's list narrowed to this tab.
        client.Core.TabId = 411;
        QVERIFY(client.Settle([&] { client.Core.GoToPage(1); }));
        const int ownInTab = client.MetaNumber("rows_count");
        // The member must have adverts outside tab 411, so the tab count is smaller.
        QVERIFY(ownInTab < own);

        // The title holds markup characters so the body check below can see the server escaped
        // them.
        client.Core.AddRequestParam("title", "Tractor <b> & co", 1);
        client.Core.AddRequestParam("id_deal", "1", 1);
        client.Core.AddRequestParam("text", "line one\r\nline two", 2);
        QVERIFY(client.Settle([&] { client.Core.SubmitForm(0); }));
        // Submitting posts to add.php with the current tab and page 1; GMT=-180 comes from the
        // time zone set in initTestCase.
        QVERIFY(client.View.Requested.last().startsWith(FBase + "add.php?lng=en&id_tab=411&page=1&app=25&GMT=-180"));
        QCOMPARE(client.View.Status, 200);
        QCOMPARE(client.Meta("caption"), QString("My adverts"));
        // The new advert adds exactly one row to the member's list.
        QCOMPARE(client.MetaNumber("rows_count"), own + 1);
        QVERIFY2(client.View.Body.contains("Tractor &lt;b&gt; &amp; co"), client.View.Body.left(2000).constData());
        // The paragraphs arrived as markup the server took apart, not as escaped text.
        QVERIFY(client.View.Body.contains("line two"));
        QVERIFY(!client.View.Body.contains("&lt;p&gt;"));
        QCOMPARE(int(client.Core.PageKind), 3);
        // A successful submit leaves no request parameters behind.
        QCOMPARE(client.Core.RequestParamCount(), 0);

        // The server answers with all of the member's adverts; the next page keeps the tab.
        QVERIFY(client.Settle([&] { client.Core.GoToPage(1); }));
        // Paging after the submit keeps tab 411 and uses cat2.php with send mode and 20 per page.
        QCOMPARE(client.View.Requested.last(), FBase + "cat2.php?mode=send&id_tab=411&lng=en&page=1&app=20&GMT=-180");
        QCOMPARE(client.MetaNumber("rows_count"), ownInTab + 1);

        QVERIFY(client.Settle([&] { client.Core.ShowPage(4); }));
        QCOMPARE(client.MetaNumber("current_page"), 1);
        // Page kind 4 is the thread list, paged with ThreadsPerPage (25).
        QVERIFY(client.View.Requested.last().startsWith(FBase + "theards.php?lng=en&page=1&app=25&GMT=-180"));

        // Kind 6 is the log-out: it clears the user name and fires OnLogout once.
        QVERIFY(client.Settle([&] { client.Core.ShowPage(6); }));
        QCOMPARE(client.Events.count("logout"), 1);
        QVERIFY(client.Core.UserName.isEmpty());
        QCOMPARE(client.View.Requested.last(), FBase + "login.php?lng=en&logout");
    }

    void HelpAndProfilePages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("address");
        QTest::newRow("help") << 9 << "help/index.php?lng=en";
        QTest::newRow("log-in form") << 5 << "login.php?lng=en";
        QTest::newRow("profile") << 7 << "edituser.php?lng=en";
    }
    void HelpAndProfilePages()
    {
        QFETCH(int, kind);
        QFETCH(QString, address);
        TClient client(FBase);
        QVERIFY(client.Settle([&] { client.Core.ShowPage(kind); }));
        QCOMPARE(client.View.Requested.last(), FBase + address);
        // Either status passes, as long as the page still carries a caption.
        QVERIFY(client.View.Status == 200 || client.View.Status == 403);
        QVERIFY(client.Meta("caption") != "<none>");
    }

    void UpdateOfferedByStamp()
    {
        TClient client(FBase);
        // "0" is below the server's stamp, so opening a page offers exactly one update.
        client.Core.UpdateStamp = "0";
        QVERIFY(client.Settle([&] { client.Core.ShowPage(0); }));
        QCOMPARE(client.Offers, 1);
        QCOMPARE(client.Events.count("update"), 1);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestServerEndToEnd)
#include "TestServerEndToEnd.moc"
