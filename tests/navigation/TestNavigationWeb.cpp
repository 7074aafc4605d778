// Link commands and the server selection in the real web view against the reference board
// server: real clicks on links of served pages reach a recording table of openers, and the
// start-up check falls over from candidate to candidate.
#include "AppHost.h"
#include "BoardServer.h"
#include "LinkCommands.h"
#include "WebBrowser.h"
#include "core/Globals.h"
#include "core/NavigateWait.h"
#include "core/Product.h"
#include "core/Request.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QtTest>

namespace
{
// Runs the script in the page's main world and spins the event loop until the result callback
// fires. After 10 seconds it gives up and returns the text "<script timed out>". That value is not
// a three-element list, so ClickLink treats it the same as a missing link.
QVariant RunScript(TWebBrowser &browser, const QString &script)
{
    QVariant result;
    bool done = false;
    browser.Page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<script timed out>");
    return result;
}

// Builds the text an opener logs: the name, then each number after a space. For example,
// Record("ShowImageViewer", {45, 2, 5, 7}) gives "ShowImageViewer 45 2 5 7". This is the exact
// form the data functions expect.
QString Record(const char *name, std::initializer_list<qint32> numbers)
{
    QString text = QLatin1String(name);
    for (const qint32 number : numbers)
        text += QLatin1Char(' ') + QString::number(number);
    return text;
}
}

// Drives a real web view against three reference servers. TLinkCommands reports each opener call
// through FOpeners, whose lambdas log it into FCalls. Errors raised through AppHost land in
// FErrors, so each case checks both lists after a click.
class TestNavigationWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void servedLinksReachTheirOpeners_data();
    void servedLinksReachTheirOpeners();
    void linkEdgeCases_data();
    void linkEdgeCases();
    void waitInsideAnEventLetsThePageLoad();
    void serverFailOver_data();
    void serverFailOver();

private:
    // Navigates and waits for a fresh page completion with the browser idle.
    bool LoadPage(const QString &url);
    // Clicks the first link whose href matches the selector and waits until its command ran.
    bool ClickLink(const QString &selector, QString *href = nullptr);

    // The three servers run in the modes self, nometa and fail. serverFailOver maps its candidate
    // modes to their base addresses.
    std::unique_ptr<TBoardServer> FSelf;
    std::unique_ptr<TBoardServer> FNoMeta;
    std::unique_ptr<TBoardServer> FFail;
    // Request state registered through SetRequest. The server selection moves its BaseUrl, so
    // serverFailOver resets it before each row.
    TRequest FCore;
    std::unique_ptr<TWebBrowser> FBrowser;
    std::unique_ptr<TLinkCommands> FLinks;
    // Table of callbacks that TLinkCommands calls. initTestCase fills every entry with a logging
    // lambda.
    TLinkOpeners FOpeners;
    // One entry per opener call, in the form Record builds.
    QStringList FCalls;
    QStringList FErrors;
    // Incremented by the wrapped OnNavigateComplete. LoadPage waits for it to rise past its value
    // before the navigation.
    int FCompletions = 0;
};

void TestNavigationWeb::initTestCase()
{
    // If any server failed to start, the whole test case stops here and reports that server's
    // error text.
    FSelf = std::make_unique<TBoardServer>(QStringLiteral("self"));
    FNoMeta = std::make_unique<TBoardServer>(QStringLiteral("nometa"));
    FFail = std::make_unique<TBoardServer>(QStringLiteral("fail"));
    for (const auto *server : {FSelf.get(), FNoMeta.get(), FFail.get()})
        QVERIFY2(server->IsRunning(), qPrintable(server->Error()));

    // Every opener only appends a line. The data rows compare these lines, so a changed opener
    // signature must be mirrored in its Record call.
    FOpeners.Edit = [this](qint32 a) { FCalls << Record("Edit", {a}); };
    FOpeners.ShowOffer = [this] { FCalls << QStringLiteral("ShowOffer"); };
    FOpeners.OpenNewChat = [this](qint32 a, qint32 b) { FCalls << Record("OpenNewChat", {a, b}); };
    FOpeners.ShowImageViewer = [this](qint32 a, qint32 b, qint32 c, qint32 d) { FCalls << Record("ShowImageViewer", {a, b, c, d}); };
    FOpeners.OpenChat = [this](qint32 a) { FCalls << Record("OpenChat", {a}); };
    FOpeners.ShowUserCard = [this](qint32 a) { FCalls << Record("ShowUserCard", {a}); };
    FOpeners.ShowAbuseDialog = [this](qint32 a) { FCalls << Record("ShowAbuseDialog", {a}); };
    FOpeners.OpenSystem = [this](const QString &address) { FCalls << QStringLiteral("OpenSystem ") + address; };
    FOpeners.ShowHint = [this](const QString &text) { FCalls << QStringLiteral("ShowHint ") + text; };
    // Collecting errors instead of letting them surface lets linkEdgeCases expect exactly one
    // conversion error for a bad number.
    AppHost::SetErrorHandler([this](const std::exception &error) { FErrors << QString::fromUtf8(error.what()); });

    FCore.Lang = QStringLiteral("en");
    FCore.AdvertsPerPage = 10;
    FCore.ThreadsPerPage = 25;
    // The request starts on the self server, so pages and relative links resolve there.
    FCore.BaseUrl = FSelf->Base();
    SetRequest(&FCore);
    FBrowser = std::make_unique<TWebBrowser>();
    FBrowser->resize(1000, 700);
    // The view is shown at a fixed size so that the viewport coordinates ClickLink computes fall
    // inside a laid-out widget.
    FBrowser->show();
    FCore.AttachBrowser(FBrowser.get());
    FLinks = std::make_unique<TLinkCommands>(FBrowser.get(), nullptr);
    FLinks->Openers = &FOpeners;
    // Page loads are counted around the core's own handler.
    auto readMeta = FBrowser->OnNavigateComplete;
    FBrowser->OnNavigateComplete = [this, readMeta] {
        ++FCompletions;
        readMeta();
    };
    // The link tests start from a settled selection. serverFailOver clears this flag to run the
    // selection again.
    ServerResolved = true;
}

void TestNavigationWeb::cleanupTestCase()
{
    // Link commands hold the browser, so they go first. The request is unregistered only after the
    // browser is gone.
    FLinks.reset();
    FBrowser.reset();
    SetRequest(nullptr);
    AppHost::SetErrorHandler(nullptr);
}

bool TestNavigationWeb::LoadPage(const QString &url)
{
    // A completion left over from an earlier load cannot satisfy the wait, because the counter
    // must exceed this snapshot. The wait also needs the browser idle, within 20 seconds.
    const int before = FCompletions;
    FBrowser->Navigate(url);
    return QTest::qWaitFor([&] { return FCompletions > before && !FBrowser->IsBusy(); }, 20000);
}

bool TestNavigationWeb::ClickLink(const QString &selector, QString *href)
{
    // The script takes the first element the selector matches and scrolls it to the vertical
    // centre. It returns a point 2 px inside the left edge at half height, plus the raw href
    // attribute, or null when nothing matches.
    const QVariantList box = RunScript(*FBrowser, QStringLiteral("(function(){var a=document.querySelector(%1);if(!a)return null;"
                                                                 "a.scrollIntoView({block:'center'});var r=a.getBoundingClientRect();"
                                                                 "return [r.left+2,r.top+r.height/2,a.getAttribute('href')];})()")
                                                      .arg(TWebBrowser::JsString(selector)))
                                 .toList();
    // A null result or the timeout text both end up here as "no link".
    if (box.size() != 3) {
        qWarning("no link %s", qPrintable(selector));
        return false;
    }
    if (href)
        *href = box[2].toString();
    // The spy must exist before the click, because the command may be handled while mouseClick is
    // still running.
    QSignalSpy handled(FLinks.get(), &TLinkCommands::LinkHandled);
    // Mouse events go to the view's focus proxy, the child widget that QWebEngineView routes input
    // through.
    QWidget *target = FBrowser->View()->focusProxy();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(box[0].toInt(), box[1].toInt()));
    // wait only sees signals emitted after it starts. The count check covers a LinkHandled already
    // emitted during the click itself.
    return handled.wait(10000) || handled.count() > 0;
}

// Each row gives a selector for a link on the served main page and the opener it must reach. The
// expected numbers come from that link's own href.
void TestNavigationWeb::servedLinksReachTheirOpeners_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("opener");
    QTest::newRow("picture") << QStringLiteral("a[href^='img:']") << QStringLiteral("ShowImageViewer");
    QTest::newRow("member") << QStringLiteral("a[href^='info:']") << QStringLiteral("ShowUserCard");
    QTest::newRow("write") << QStringLiteral("a[href^='newtheard:']") << QStringLiteral("OpenNewChat");
    QTest::newRow("abuse") << QStringLiteral("a[href^='abuse:']") << QStringLiteral("ShowAbuseDialog");
    // An exact match on "oferta:" means a link with no numbers, so the expected call is the bare
    // name.
    QTest::newRow("terms of offer") << QStringLiteral("a[href='oferta:']") << QStringLiteral("ShowOffer");
}

void TestNavigationWeb::servedLinksReachTheirOpeners()
{
    QFETCH(QString, selector);
    QFETCH(QString, opener);
    QVERIFY(LoadPage(FSelf->Base() + QStringLiteral("main.php?lng=en")));
    FCalls.clear();
    FErrors.clear();
    QString href;
    QVERIFY(ClickLink(selector, &href));
    // The numbers of the link, in order, after the command word.
    QStringList numbers = href.split(QLatin1Char(':'), Qt::SkipEmptyParts).mid(1);
    const QString expected = numbers.isEmpty() ? opener : opener + QLatin1Char(' ') + numbers.join(QLatin1Char(' '));
    QCOMPARE(FCalls, QStringList{expected});
    QVERIFY(FErrors.isEmpty());
    // The page stayed where it was.
    QCOMPARE(FBrowser->Url().path(), QStringLiteral("/main.php"));
}

// Each row gives an href placed on a probe link, whether the link opens in a new window, and the
// expected result.
void TestNavigationWeb::linkEdgeCases_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<QString>("expected"); // the call; "" none; "error" a conversion error
    QTest::newRow("thread") << QStringLiteral("theard:123") << true << QStringLiteral("OpenChat 123");
    // Letters where a number belongs must produce one error and no opener call.
    QTest::newRow("thread, letters") << QStringLiteral("theard:abc") << true << QStringLiteral("error");
    QTest::newRow("image viewer") << QStringLiteral("img:45:2:5:7") << true << QStringLiteral("ShowImageViewer 45 2 5 7");
    QTest::newRow("new thread") << QStringLiteral("newtheard:3:99") << true << QStringLiteral("OpenNewChat 3 99");
    // The command word is matched case-sensitively: "Edit:5" reaches no opener, while "edit:5"
    // reaches Edit.
    QTest::newRow("edit in capitals") << QStringLiteral("Edit:5") << true << QString();
    QTest::newRow("edit") << QStringLiteral("edit:5") << true << QStringLiteral("Edit 5");
    // Secure web links and unknown schemes reach no opener and raise no error. The click must
    // still emit LinkHandled, since ClickLink waits for it.
    QTest::newRow("secure web") << QStringLiteral("https://127.0.0.1:1/x") << true << QString();
    QTest::newRow("unknown scheme") << QStringLiteral("news:board") << true << QString();
    QTest::newRow("hint") << QStringLiteral("hint:Checked once a minute") << true << QStringLiteral("ShowHint Checked once a minute");
    QTest::newRow("web to the desktop") << QStringLiteral("http://127.0.0.1:1/site") << true << QStringLiteral("OpenSystem http://127.0.0.1:1/site");
    // Both links have no target, so these rows check that links without a new-window target are
    // routed as well.
    QTest::newRow("mail in the same window") << QStringLiteral("mailto:a@b.example") << false << QStringLiteral("OpenSystem mailto:a@b.example");
    QTest::newRow("thread in the same window") << QStringLiteral("theard:77") << false << QStringLiteral("OpenChat 77");
}

void TestNavigationWeb::linkEdgeCases()
{
    QFETCH(QString, href);
    QFETCH(bool, newWindow);
    QFETCH(QString, expected);
    QVERIFY(LoadPage(FSelf->Base() + QStringLiteral("help/index.php?lng=en")));
    // Inserts a large block anchor with id probe at the top of the body, so it is easy to hit. The
    // href goes through JsString, so spaces, colons and quotes arrive intact.
    const QString add = QStringLiteral("(function(h,b){var a=document.createElement('a');a.id='probe';a.href=h;"
                                       "if(b)a.target='_blank';a.textContent='probe link';a.style.cssText='display:block;font-size:40px';"
                                       "document.body.insertBefore(a,document.body.firstChild);return true;})(%1,%2)")
                            .arg(TWebBrowser::JsString(href), newWindow ? QStringLiteral("true") : QStringLiteral("false"));
    QCOMPARE(RunScript(*FBrowser, add).toBool(), true);
    FCalls.clear();
    FErrors.clear();
    QVERIFY(ClickLink(QStringLiteral("#probe")));
    // "error" expects exactly one collected error and no call at all.
    if (expected == QLatin1String("error")) {
        QCOMPARE(FErrors.size(), 1);
        QVERIFY(FCalls.isEmpty());
    } else {
        QVERIFY2(FErrors.isEmpty(), qPrintable(FErrors.join(QLatin1Char('\n'))));
        // Joining with "|" makes an extra call visible in the mismatch. An empty expected text
        // means no call was made.
        QCOMPARE(FCalls.join(QLatin1Char('|')), expected);
    }
    // No row may navigate the page away, including the web and unknown-scheme links.
    QCOMPARE(FBrowser->Url().path(), QStringLiteral("/help/index.php"));
}

void TestNavigationWeb::waitInsideAnEventLetsThePageLoad()
{
    // The server selection waits from inside event handlers; the engine must go on meanwhile.
    int finished = -1;
    // The single-shot timer makes NavigateWait run inside an event handler, as the server
    // selection does. The value stays -1 until the handler has run, and then holds 1 or 0 for
    // NavigateWait's result.
    QTimer::singleShot(0, this, [&] {
        finished = NavigateWait(*FBrowser, FSelf->Base() + QStringLiteral("main.php?lng=en"), 15000) ? 1 : 0;
    });
    // The outer limit of 30 seconds is longer than NavigateWait's 15, so a timeout inside it still
    // reports 0 instead of hanging this wait.
    QVERIFY(QTest::qWaitFor([&] { return finished >= 0; }, 30000));
    QCOMPARE(finished, 1);
    QCOMPARE(FBrowser->Url().path(), QStringLiteral("/main.php"));
}

void TestNavigationWeb::serverFailOver_data()
{
    QTest::addColumn<QStringList>("modes");  // the three candidates, in order
    QTest::addColumn<int>("index");          // ServerIndex at the end
    QTest::addColumn<QString>("chosen");     // the base address in force at the end
    // Index 0: the first candidate answers, and the later failing ones are never needed.
    QTest::newRow("first answers") << QStringList{"self", "fail", "fail"} << 0 << QStringLiteral("self");
    // The fail and nometa candidates are skipped, ending at index 2 on the self server.
    QTest::newRow("third answers") << QStringList{"fail", "nometa", "self"} << 2 << QStringLiteral("self");
    // With no answer, the index ends at 3, the candidate count. The base stays at the default,
    // which is the first candidate's fail server.
    QTest::newRow("none answers") << QStringList{"fail", "nometa", "fail"} << 3 << QStringLiteral("fail");
}

void TestNavigationWeb::serverFailOver()
{
    QFETCH(QStringList, modes);
    QFETCH(int, index);
    QFETCH(QString, chosen);
    // Any mode other than self or nometa maps to the fail server.
    const auto base = [this](const QString &mode) {
        return mode == QLatin1String("self") ? FSelf->Base() : mode == QLatin1String("nometa") ? FNoMeta->Base() : FFail->Base();
    };
    Product().ServerCandidates = {base(modes[0]), base(modes[1]), base(modes[2])};
    Product().DefaultServer = base(modes[0]);
    // The start-up state is restored: base at the default server, index 0, selection unresolved.
    FCore.BaseUrl = DefaultServer();
    FCore.PageKind = 0;
    ServerIndex = 0;
    ServerResolved = false;

    // As at start: candidate 0 is asked without waiting; the handlers do the rest.
    FBrowser->Navigate(ServerCandidates().value(0) + QStringLiteral("check_server.php"));
    // The selection counts as done only when it is resolved, the browser is idle, and the view has
    // landed on main.php. This can take up to 60 seconds across three candidates.
    QVERIFY(QTest::qWaitFor([&] { return ServerResolved && !FBrowser->IsBusy() && FBrowser->Url().path() == QLatin1String("/main.php"); },
                            60000));
    QCOMPARE(ServerIndex, index);
    QCOMPARE(FCore.BaseUrl, base(chosen));
    // The view must show main.php on the chosen base. The query is ignored.
    QCOMPARE(FBrowser->Url().toString(QUrl::RemoveQuery), base(chosen) + QStringLiteral("main.php"));

    // Once settled, a failed navigation changes nothing.
    QTcpServer closed;
    // Listening on port 0 picks a free port. Closing it right away leaves an address where
    // connections are refused.
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QString gone = QStringLiteral("http://127.0.0.1:%1/check_server.php").arg(closed.serverPort());
    closed.close();
    const quint64 before = FBrowser->FinishedNavigations();
    FBrowser->Navigate(gone);
    // Waits on FinishedNavigations, not FCompletions, until a navigation past the snapshot has
    // finished and the browser is idle.
    QVERIFY(QTest::qWaitFor([&] { return FBrowser->FinishedNavigations() > before && !FBrowser->IsBusy(); }, 20000));
    // A zero wait processes queued events, so handlers posted by the failed load run before the
    // checks below.
    QTest::qWait(0);
    QCOMPARE(ServerIndex, index);
    QCOMPARE(FCore.BaseUrl, base(chosen));
    QVERIFY(!FBrowser->IsBusy());
}

QTEST_MAIN(TestNavigationWeb)
#include "TestNavigationWeb.moc"
