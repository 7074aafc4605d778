/*
 * Checks what TRequest does when its attached view reports a finished page. The page's meta block
 * of name and content pairs drives the two captions, the page counters, user details, log-in and
 * log-out, update offers and the style sheet. Server selection then walks the candidate addresses
 * through the same page-finished path. TFixture wires every hook to append a tag to Events, so
 * tests compare the order of callbacks as a string list. ServerIndex, ServerResolved,
 * NotifierTime, AppDir and Product() are globals shared by all tests, so the fixture and tests set
 * them before use.
 */
#include "core/Globals.h"
#include "core/NavigateWait.h"
#include "core/Product.h"
#include "core/Request.h"

#include "FakeWebView.h"
#include "TempAppDir.h"

#include <QtTest>

using TMeta = IWebView::TMetaBlock;
// Lets a TMetaBlock be a QFETCH column type in the data-driven tests.
Q_DECLARE_METATYPE(IWebView::TMetaBlock)

// What a loaded page reports back, the log-in state and the choice of the server.
class TestPageMeta : public QObject
{
    Q_OBJECT

private:
    // Tried by server selection in this order. Candidate0 is also set as the default server in
    // initTestCase.
    static constexpr const char *Candidate0 = "http://127.0.0.1:8080/";
    static constexpr const char *Candidate1 = "http://127.0.0.1:8081/";
    static constexpr const char *Candidate2 = "http://127.0.0.1:8082/";

    // A core on a resolved server, with a recording view and every hook recorded in order.
    struct TFixture
    {
        TFakeWebView View;
        TRequest Core;
        QTimer Notifier;
        QStringList Events;
        bool AcceptUpdate = false;

        TFixture()
        {
            // A resolved server makes each load an ordinary page instead of a server check. The
            // notifier runs every 60000 ms but is not started here. OnUpdateOffer returns
            // AcceptUpdate, so each row chooses between the update and quit paths.
            ServerIndex = 0;
            ServerResolved = true;
            NotifierTime = 0;
            Core.BaseUrl = QString::fromLatin1(Candidate0);
            Core.Lang = QStringLiteral("ru");
            Core.AdvertsPerPage = 20;
            Notifier.setInterval(60000);
            Core.NotifierTimer = &Notifier;
            Core.OnCaption = [this](int label, const QString &text) { Events << QStringLiteral("caption%1=%2").arg(label).arg(text); };
            Core.OnPageLoaded = [this] { Events << "loaded"; };
            Core.OnLogin = [this] { Events << "login"; };
            Core.OnLogout = [this] { Events << "logout"; };
            Core.OnServerResolved = [this] { Events << "resolved"; };
            Core.OnUpdateOffer = [this](const QString &, const QString &) {
                Events << "offer";
                return AcceptUpdate;
            };
            Core.RunUpdateHook = [this] { Events << "update"; };
            Core.QuitApplication = [this] { Events << "quit"; };
            Core.AttachBrowser(&View);
        }
        void Load(const TMeta &meta) { View.Complete(meta); }
    };

    // Builds a meta block from literal pairs in the given order. Repeated names are kept, which
    // the tests about the last value rely on.
    static TMeta Meta(std::initializer_list<std::pair<const char *, const char *>> rows)
    {
        TMeta meta;
        for (const auto &[name, content] : rows)
            meta.append({QString::fromUtf8(name), QString::fromUtf8(content)});
        return meta;
    }

    static void WriteFile(const QString &path, const QByteArray &content)
    {
        // Creates the parent folders first. A failed QVERIFY here returns only from this helper,
        // not from the calling test.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Moscow");
        // Product() is shared, so these values hold for every test in the class.
        Product().DefaultServer = QString::fromLatin1(Candidate0);
        Product().ServerCandidates = {QString::fromLatin1(Candidate0), QString::fromLatin1(Candidate1),
                                      QString::fromLatin1(Candidate2)};
    }

    void PageWithoutMeta()
    {
        TFixture f;
        f.Core.UserName = "bob";
        f.Core.PageInfoValid = true;
        f.Load({});
        // Every load first clears both captions, then raises loaded. A page without meta marks the
        // page information invalid but leaves the user name alone and sends nothing.
        QCOMPARE(f.Events, QStringList({"caption1=", "caption2=", "loaded"}));
        QVERIFY(!f.Core.PageInfoValid);
        QCOMPARE(f.Core.UserName, QString("bob"));
        QVERIFY(f.View.Requests.isEmpty());
    }

    void CaptionsAndUser()
    {
        TFixture f;
        f.Load(Meta({{"caption", "All"}, {"fio", "Ann Lee"}, {"user_company", "Acme"}, {"caption2", "<b>x</b>"}}));
        // The clears come first, then the captions the page sets. caption2 is passed on with its
        // markup untouched.
        QCOMPARE(f.Events, QStringList({"caption1=", "caption2=", "caption1=All", "caption2=<b>x</b>", "loaded"}));
        QCOMPARE(f.Core.UserFullName, QString("Ann Lee"));
        QCOMPARE(f.Core.UserCompany, QString("Acme"));
    }

    void FocusGoesToView()
    {
        TFixture f;
        f.Load({});
        // Focus is handed to the view only when the view reports itself focusable.
        QCOMPARE(f.View.FocusCount, 0);
        f.View.Focusable = true;
        f.Load({});
        QCOMPARE(f.View.FocusCount, 1);
    }

    void PageNumbers_data()
    {
        QTest::addColumn<TMeta>("meta");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("valid");
        // Starting from rows 5, pages 6 and page 7: a counter changes only when a row with its
        // exact name holds an integer. Text, an empty value, a number too large for int or a name
        // differing in case or trailing blank leaves it alone. In these rows PageInfoValid is true
        // only when at least one value was taken.
        QTest::newRow("all three") << Meta({{"rows_count", "120"}, {"pages_count", "6"}, {"current_page", "2"}}) << 120 << 6 << 2 << true;
        QTest::newRow("none kept") << TMeta() << 5 << 6 << 7 << false;
        QTest::newRow("rows not numeric") << Meta({{"rows_count", "many"}}) << 5 << 6 << 7 << false;
        QTest::newRow("pages empty") << Meta({{"pages_count", ""}}) << 5 << 6 << 7 << false;
        QTest::newRow("current page not numeric") << Meta({{"current_page", "2x"}}) << 5 << 6 << 7 << false;
        QTest::newRow("current page too large") << Meta({{"current_page", "99999999999"}}) << 5 << 6 << 7 << false;
        QTest::newRow("names exact") << Meta({{"Rows_count", "1"}, {"current_page ", "1"}}) << 5 << 6 << 7 << false;
        // current_page 2 is taken and the later "x" skipped, so page is 2. rows_count 1 is
        // replaced by 3. pages_count is absent and stays 6.
        QTest::newRow("last one wins") << Meta({{"current_page", "2"}, {"current_page", "x"}, {"rows_count", "1"}, {"rows_count", "3"}}) << 3 << 6 << 2 << true;
    }
    void PageNumbers()
    {
        QFETCH(TMeta, meta);
        QFETCH(int, rows);
        QFETCH(int, pages);
        QFETCH(int, page);
        QFETCH(bool, valid);
        TFixture f;
        f.Core.RowsCount = 5;
        f.Core.PagesCount = 6;
        f.Core.Page = 7;
        f.Load(meta);
        QCOMPARE(f.Core.RowsCount, rows);
        QCOMPARE(f.Core.PagesCount, pages);
        QCOMPARE(f.Core.Page, page);
        QCOMPARE(f.Core.PageInfoValid, valid);
    }

    void UpdateOffer_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<TMeta>("meta");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QStringList>("tail");
        const QStringList none{"loaded"};
        // The meta row named after UpdateChannel is compared with UpdateStamp. A greater stamp
        // raises one offer, and accepting runs the update hook while declining quits.
        QTest::newRow("17 to 18 accepted") << "user" << "17" << Meta({{"user", "18"}}) << true << QStringList{"loaded", "offer", "update"};
        QTest::newRow("17 to 18 declined") << "user" << "17" << Meta({{"user", "18"}}) << false << QStringList{"loaded", "offer", "quit"};
        QTest::newRow("equal stamps") << "user" << "18" << Meta({{"user", "18"}}) << true << none;
        // Stamps compare as text, so "10" sorts below "9" and no offer is made.
        QTest::newRow("9 to 10 sorts lower") << "user" << "9" << Meta({{"user", "10"}}) << true << none;
        QTest::newRow("test channel ignores user") << "test" << "17" << Meta({{"user", "18"}}) << true << none;
        QTest::newRow("test channel") << "test" << "17" << Meta({{"test", "18"}}) << true << QStringList{"loaded", "offer", "update"};
        // Two newer rows still raise a single offer.
        QTest::newRow("one offer for two rows") << "user" << "1" << Meta({{"user", "2"}, {"user", "3"}}) << true << QStringList{"loaded", "offer", "update"};
        QTest::newRow("dated stamps") << "user" << "2026-01-09" << Meta({{"user", "2026-01-10"}}) << true << QStringList{"loaded", "offer", "update"};
    }
    void UpdateOffer()
    {
        QFETCH(QString, channel);
        QFETCH(QString, stamp);
        QFETCH(TMeta, meta);
        QFETCH(bool, accept);
        QFETCH(QStringList, tail);
        TFixture f;
        f.Core.UpdateChannel = channel;
        f.Core.UpdateStamp = stamp;
        f.AcceptUpdate = accept;
        f.Load(meta);
        // mid(2) drops the two caption clears that open every load. loaded comes before offer, so
        // the offer is handled after OnPageLoaded.
        QCOMPARE(f.Events.mid(2), tail);
    }

    void StyleSheet_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // A css row names a sheet in the skin's folder as skins/<SkinName>/<name>.css. A missing
        // file, an empty name, or any name with .., a slash or a backslash falls back to skin.css,
        // whose text the view receives.
        QTest::newRow("named sheet") << "dark" << "DARK";
        QTest::newRow("missing sheet") << "light" << "SKIN";
        QTest::newRow("parent folder") << "../evil" << "SKIN";
        QTest::newRow("two up") << "../../evil" << "SKIN";
        QTest::newRow("absolute") << "/tmp/evil" << "SKIN";
        QTest::newRow("backslash") << "..\\evil" << "SKIN";
        QTest::newRow("dots only") << ".." << "SKIN";
        QTest::newRow("empty") << "" << "SKIN";
    }
    void StyleSheet()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TTempAppDir dir;
        AppDir = dir.Path();
        WriteFile(dir.FilePath("skins/blue/skin.css"), "SKIN");
        WriteFile(dir.FilePath("skins/blue/dark.css"), "DARK");
        // Two evil.css files sit where a name leaving the skin folder would point, so such a name
        // would change the sheet received.
        WriteFile(dir.FilePath("skins/evil.css"), "EVIL");
        WriteFile(dir.FilePath("evil.css"), "EVIL");
        TFixture f;
        f.Core.SkinName = "blue";
        // TMeta is filled here by brace initialisation instead of Meta, which takes const char
        // pairs.
        f.Load({{"css", name}});
        QCOMPARE(f.View.StyleSheets, QStringList{expected});
    }

    void StyleSheetWithoutSkinCss()
    {
        TTempAppDir dir;
        AppDir = dir.Path();
        TFixture f;
        f.Core.SkinName = "blue";
        f.Load(Meta({{"css", "dark"}}));
        // With no skin.css at all, no sheet is applied even when dark is asked for, and the load
        // still ends with loaded.
        QVERIFY(f.View.StyleSheets.isEmpty());
        QCOMPARE(f.Events.last(), QString("loaded"));
    }

    void LogInAndOut()
    {
        TFixture f;
        f.Core.PageKind = 1;
        f.Core.TabId = 3;
        f.Core.Page = 2;
        // Set to a non-zero value to show that a log-in resets it.
        NotifierTime = 77;

        // Logged out: a name arrives, the notifier starts afresh and the page is asked again.
        f.Load(Meta({{"username", "bob"}}));
        QCOMPARE(f.Events, QStringList({"caption1=", "caption2=", "login", "loaded"}));
        QCOMPARE(f.Core.UserName, QString("bob"));
        QVERIFY(f.Notifier.isActive());
        QCOMPARE(NotifierTime, 0);
        QCOMPARE(f.View.Requests.size(), 1);
        // The reload repeats the current page state: kind 1, tab 3, page 2.
        QCOMPARE(f.View.Requests[0].Url, QString("http://127.0.0.1:8080/cat2.php?mode=search&id_tab=3&lng=ru&page=2&app=20&GMT=-180"));

        // The reloaded page names the same user: nothing changes and nothing is reloaded.
        f.Events.clear();
        NotifierTime = 55;
        f.Load(Meta({{"username", "bob"}}));
        QCOMPARE(f.Events, QStringList({"caption1=", "caption2=", "loaded"}));
        QCOMPARE(f.View.Requests.size(), 1);
        QCOMPARE(NotifierTime, 55);

        // A page without the name leaves the state.
        f.Load({});
        QCOMPARE(f.Core.UserName, QString("bob"));
        QVERIFY(f.Notifier.isActive());

        // Log-out: the notifier stops, no reload.
        f.Events.clear();
        // A username row with an empty value means logged out, while a page with no username row
        // (above) changes nothing.
        f.Load(Meta({{"username", ""}}));
        QCOMPARE(f.Events, QStringList({"caption1=", "caption2=", "logout", "loaded"}));
        QVERIFY(f.Core.UserName.isEmpty());
        QVERIFY(!f.Notifier.isActive());
        QCOMPARE(f.View.Requests.size(), 1);

        // Another user after a log-out is a new log-in.
        f.Load(Meta({{"username", "ann"}}));
        // The log-in reloads the page, giving the second request.
        QCOMPARE(f.View.Requests.size(), 2);
        QVERIFY(f.Notifier.isActive());
    }

    void NavigateWaitReturns_data()
    {
        QTest::addColumn<int>("answer"); // 0 none, 1 page, 2 error, 3 at once
        QTest::addColumn<bool>("arrived");
        QTest::newRow("page arrives") << 1 << true;
        QTest::newRow("error arrives") << 2 << true;
        QTest::newRow("answered inside navigate") << 3 << true;
        QTest::newRow("time runs out") << 0 << false;
    }
    void NavigateWaitReturns()
    {
        QFETCH(int, answer);
        QFETCH(bool, arrived);
        TFakeWebView view;
        int completions = 0;
        view.OnNavigateComplete = [&] { ++completions; };
        view.OnRequest = [&](const TFakeWebView::TRecord &record) {
            if (answer == 1)
                view.CompleteLater({});
            else if (answer == 2)
                view.FailLater(record.Url);
            else if (answer == 3)
                view.Complete({});
        };
        // NavigateWait returns true once the page completes or fails before the timeout, even when
        // the answer comes inside Navigate itself. An error does not count as a completion. The
        // row that never answers uses a 20 ms timeout so the test stays short.
        QCOMPARE(NavigateWait(view, "http://127.0.0.1:1/x", answer == 0 ? 20 : 60000), arrived);
        QCOMPARE(completions, answer == 1 || answer == 3 ? 1 : 0);
        QCOMPARE(view.Requests.size(), 1);
    }

    // Each candidate answers with a server, without one, or fails; the selection runs inside
    // the real wait, the answers arriving from the event loop.
    void ServerSelection_data()
    {
        // An answer of "fail" makes the check page fail. "none" completes it without a server row.
        // Any other text is sent back as the server row.
        QTest::addColumn<QStringList>("answers"); // per candidate: a base address, "none" or "fail"
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("asked");
        QTest::newRow("candidate 0 answers") << QStringList{"http://127.0.0.1:9000/"} << "http://127.0.0.1:9000/" << 1;
        QTest::newRow("0 fails, 1 answers") << QStringList{"fail", "http://127.0.0.1:9001/"} << "http://127.0.0.1:9001/" << 2;
        QTest::newRow("0 without server, 1 answers") << QStringList{"none", "http://127.0.0.1:9001/"} << "http://127.0.0.1:9001/" << 2;
        QTest::newRow("2 answers") << QStringList{"fail", "none", "http://127.0.0.1:9002/"} << "http://127.0.0.1:9002/" << 3;
        QTest::newRow("all three fail") << QStringList{"fail", "fail", "fail"} << Candidate0 << 3;
        QTest::newRow("none names a server") << QStringList{"none", "none", "none"} << Candidate0 << 3;
        // Values that are not http addresses are skipped like a page without a server, and the
        // next candidate is asked.
        QTest::newRow("a lying server is skipped") << QStringList{"file:///etc/", "not an address", "http://127.0.0.1:9002/"} << "http://127.0.0.1:9002/" << 3;
    }
    void ServerSelection()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, base);
        QFETCH(int, asked);
        TFixture f;
        ServerResolved = false;
        // Stands in for the main window's navigate-error handler.
        f.View.OnNavigateError = [&f](const QString &, const QString &) {
            if (!ServerResolved)
                f.Core.TryNextServer();
        };
        f.View.OnRequest = [&f, answers](const TFakeWebView::TRecord &record) {
            if (!record.Url.endsWith("check_server.php")) {
                f.View.CompleteLater({});
                return;
            }
            // Candidates past the end of the list fail.
            const QString answer = answers.value(ServerIndex, "fail");
            if (answer == "fail")
                f.View.FailLater(record.Url);
            else if (answer == "none")
                f.View.CompleteLater(Meta({{"caption", "check"}}));
            else
                f.View.CompleteLater({{"server", answer}});
        };

        f.Core.BeginServerSelection();
        // QTRY_COMPARE runs the event loop until the count matches or its timeout passes. Each
        // check page that did not fail raises loaded, plus one for main.php: for "0 fails, 1
        // answers" that is 2 - 1 + 1 = 2.
        QTRY_COMPARE(f.Events.count("loaded"), asked - answers.count("fail") + 1);

        QVERIFY(ServerResolved);
        QCOMPARE(f.Core.BaseUrl, base);
        QCOMPARE(f.Events.count("resolved"), 1);
        QCOMPARE(f.View.Requests.size(), asked + 1);
        for (int i = 0; i < asked; ++i)
            QCOMPARE(f.View.Requests[i].Url, ServerCandidates()[i] + "check_server.php");
        QCOMPARE(f.View.Requests.last().Url, base + "main.php");
        QCOMPARE(int(f.Core.PageKind), 0);
    }

    // A wait that runs out: the selection goes on only when that page is answered later, and
    // nothing that arrives after the choice changes it.
    void ServerSelectionLateAnswers()
    {
        TFixture f;
        ServerResolved = false;
        QList<int> waits;
        // Replaces the wait with one that navigates but always reports a timeout, so the selection
        // cannot advance by itself and waits for a late answer.
        f.Core.WaitForPage = [&waits](IWebView &view, const QString &url, int timeoutMs) {
            waits << timeoutMs;
            view.Navigate(url);
            return false;
        };
        f.View.OnNavigateError = [&f](const QString &, const QString &) {
            if (!ServerResolved)
                f.Core.TryNextServer();
        };

        f.Core.BeginServerSelection();
        // The check page is waited for with a 10000 ms timeout.
        QCOMPARE(waits, QList<int>{10000});
        QCOMPARE(f.View.Requests.size(), 1);
        QVERIFY(!ServerResolved);

        f.View.Fail(f.View.Requests.last().Url); // candidate 0, late
        // The late error reaches TryNextServer through the handler, which moves to candidate 1 and
        // asks it.
        QCOMPARE(ServerIndex, 1);
        QCOMPARE(f.View.Requests.last().Url, QString("http://127.0.0.1:8081/check_server.php"));

        f.Load({{"server", "http://127.0.0.1:9001/"}}); // candidate 1, late
        QVERIFY(ServerResolved);
        QCOMPARE(f.Core.BaseUrl, QString("http://127.0.0.1:9001/"));
        QCOMPARE(f.View.Requests.last().Url, QString("http://127.0.0.1:9001/main.php"));
        const int requests = f.View.Requests.size();

        // After the choice: an error from a stray navigation and another candidate's answer.
        f.View.Fail("http://127.0.0.1:8082/check_server.php");
        // Once resolved, an explicit TryNextServer, a later error and another server answer change
        // neither the base, the index nor the requests, and resolved stays raised once.
        f.Core.TryNextServer();
        f.Load({{"server", "http://127.0.0.1:9009/"}});
        QCOMPARE(f.Core.BaseUrl, QString("http://127.0.0.1:9001/"));
        QCOMPARE(f.View.Requests.size(), requests);
        QCOMPARE(ServerIndex, 1);
        QCOMPARE(f.Events.count("resolved"), 1);
    }
};

QTEST_GUILESS_MAIN(TestPageMeta)
#include "TestPageMeta.moc"
