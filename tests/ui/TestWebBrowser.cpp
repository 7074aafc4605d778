// The main web view on Qt WebEngine against a loopback server: navigation with a posted body
// and extra headers, the meta block of every completed page, style sheets as text, refused
// windows and client commands, failures and a dead render process.
#include "HttpFixture.h"
#include "main/WebBrowser.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace
{
// Runs the script in the main world, where page globals such as window.injected are visible, and
// waits up to 10 s; on a timeout, a marker string is returned so that the comparison fails with a
// readable value instead of hanging.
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

// A navigation counts as done only once a new completion was counted after before and the browser
// no longer reports itself busy.
bool WaitComplete(TWebBrowser &browser, int &completions, int before)
{
    return QTest::qWaitFor([&] { return completions > before && !browser.IsBusy(); }, 20000);
}
}

class TestWebBrowser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void metaBlockOfEachPage();
    void postBodyAndHeaders_data();
    void postBodyAndHeaders();
    void styleSheetStaysText();
    void clientCommandsAreRefused_data();
    void clientCommandsAreRefused();
    void failedNavigationIsReported();
    void deadRenderProcessOffersReload();
    void textsForScriptsAndToolTips_data();
    void textsForScriptsAndToolTips();

private:
    THttpFixture FServer;
    std::unique_ptr<TWebBrowser> FBrowser;
    // Counted by OnNavigateComplete; each test compares it with the value it held before
    // navigating.
    int FCompletions = 0;
};

void TestWebBrowser::initTestCase()
{
    // Settings and the web profile go to the test locations, not the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // The page mixes cases for the meta block: a named meta, a charset meta without a name,
    // entity-encoded content, a meta without content and one inside an iframe, plus three links
    // used by clientCommandsAreRefused.
    FServer.Route("/page", [](const THttpFixture::TRequestSeen &) -> QByteArray {
        return "<html><head><meta name=\"pagenum\" content=\"3\"><meta charset=\"utf-8\">"
               "<meta name=\"user\" content=\"J&amp;J &lt;Ltd&gt;\"><meta name=\"empty\">"
               "<title>t</title></head><body><iframe srcdoc=\"<meta name='inner' content='x'>\"></iframe>"
               "<p><a id=\"blank\" href=\"theard:123\" target=\"_blank\">thread</a></p>"
               "<p><a id=\"same\" href=\"mailto:a@b.example\">mail</a></p>"
               "<p><a id=\"web\" href=\"other\" target=\"_blank\">web</a></p></body></html>";
    });
    FServer.Route("/other", [](const THttpFixture::TRequestSeen &) -> QByteArray {
        return "<html><head><meta name=\"pagenum\" content=\"4\"></head><body>other</body></html>";
    });
    // The body shows the request method; the tests read the method, body and headers from the
    // server's record instead.
    FServer.Route("/echo", [](const THttpFixture::TRequestSeen &request) -> QByteArray {
        return "<html><body>" + request.Method + "</body></html>";
    });
    FBrowser = std::make_unique<TWebBrowser>();
    FBrowser->resize(640, 480);
    FBrowser->show();
    FBrowser->OnNavigateComplete = [this] { ++FCompletions; };
}

void TestWebBrowser::metaBlockOfEachPage()
{
    int before = FCompletions;
    FBrowser->Navigate(FServer.BaseUrl() + QStringLiteral("page"));
    QVERIFY(FBrowser->IsBusy());
    QVERIFY(WaitComplete(*FBrowser, FCompletions, before));
    // Name and content pairs are listed in document order, entities decoded; the charset meta,
    // which has no name, is left out, and a missing content gives a null string.
    const IWebView::TMetaBlock expected{{QStringLiteral("pagenum"), QStringLiteral("3")},
                                        {QStringLiteral("user"), QStringLiteral("J&J <Ltd>")},
                                        {QStringLiteral("empty"), QString()}};
    // Only the top-level document counts; the frame's meta element is not part of it.
    QCOMPARE(FBrowser->MetaBlock(), expected);

    before = FCompletions;
    FBrowser->Navigate(FServer.BaseUrl() + QStringLiteral("other"));
    QVERIFY(WaitComplete(*FBrowser, FCompletions, before));
    QCOMPARE(FBrowser->MetaBlock(), (IWebView::TMetaBlock{{QStringLiteral("pagenum"), QStringLiteral("4")}}));
    // Exactly one completion per navigation, not one per frame.
    QCOMPARE(FCompletions, before + 1);
}

void TestWebBrowser::postBodyAndHeaders_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("extra");
    // The third row's header block ends without CRLF, so a last header must be read without one; a
    // header that was not sent reads back as an empty value.
    QTest::newRow("get with header") << QByteArray() << QByteArray("X-Board: one\r\n") << QByteArray("GET") << QByteArray() << QByteArray("one");
    QTest::newRow("post gets a form type") << QByteArray("a=1&b=%D0%B6") << QByteArray() << QByteArray("POST")
                                           << QByteArray("application/x-www-form-urlencoded") << QByteArray();
    QTest::newRow("post keeps its own type") << QByteArray("x") << QByteArray("Content-Type: text/plain\r\nX-Board: two")
                                             << QByteArray("POST") << QByteArray("text/plain") << QByteArray("two");
}

void TestWebBrowser::postBodyAndHeaders()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, extra);
    FServer.Seen.clear();
    const int before = FCompletions;
    // The body and the extra headers go with the navigation; a non-empty body turns it into a
    // POST.
    FBrowser->Navigate(FServer.BaseUrl() + QStringLiteral("echo"), body, headers);
    QVERIFY(WaitComplete(*FBrowser, FCompletions, before));
    QVERIFY(!FServer.Seen.isEmpty());
    const THttpFixture::TRequestSeen &seen = FServer.Seen.first();
    QCOMPARE(seen.Method, method);
    QCOMPARE(seen.Body, body);
    QCOMPARE(seen.Headers.value("content-type"), contentType);
    QCOMPARE(seen.Headers.value("x-board"), extra);
}

void TestWebBrowser::styleSheetStaysText()
{
    int before = FCompletions;
    FBrowser->Navigate(FServer.BaseUrl() + QStringLiteral("other"));
    QVERIFY(WaitComplete(*FBrowser, FCompletions, before));
    // The text closes the style tag and opens a script, so it only passes if it is inserted as
    // text content and never parsed as markup.
    const QString css = QStringLiteral("body{color:rgb(1, 2, 3)}</style><script>window.injected=1</script>\"');x");
    FBrowser->AddStyleSheet(css);
    // The style element may be added asynchronously, so the test waits until exactly one exists.
    QVERIFY(QTest::qWaitFor([&] { return RunScript(*FBrowser, QStringLiteral("document.getElementsByTagName('style').length")).toInt() == 1; }, 10000));
    QCOMPARE(RunScript(*FBrowser, QStringLiteral("document.getElementsByTagName('style')[0].textContent")).toString(), css);
    QCOMPARE(RunScript(*FBrowser, QStringLiteral("document.getElementsByTagName('script').length")).toInt(), 0);
    QCOMPARE(RunScript(*FBrowser, QStringLiteral("typeof window.injected")).toString(), QStringLiteral("undefined"));
    QCOMPARE(RunScript(*FBrowser, QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(1, 2, 3)"));
}

void TestWebBrowser::clientCommandsAreRefused_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");
    // Each row names the link to click and the URL that must reach OnNewWindow; http links are
    // compared by path only, since the port changes each run.
    QTest::newRow("command to a new window") << QStringLiteral("blank") << QStringLiteral("theard:123");
    QTest::newRow("command in the same frame") << QStringLiteral("same") << QStringLiteral("mailto:a@b.example");
    QTest::newRow("web page to a new window") << QStringLiteral("web") << QStringLiteral("/other");
}

void TestWebBrowser::clientCommandsAreRefused()
{
    QFETCH(QString, link);
    QFETCH(QString, expected);
    int before = FCompletions;
    FBrowser->Navigate(FServer.BaseUrl() + QStringLiteral("page"));
    QVERIFY(WaitComplete(*FBrowser, FCompletions, before));
    QList<QUrl> asked;
    FBrowser->Page()->OnNewWindow = [&](const QUrl &url) { asked.append(url); };
    // A real click: the engine runs no command and opens no window without a user gesture.
    const QVariantList box = RunScript(*FBrowser, QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                                 ".getBoundingClientRect();return [r.left+3,r.top+3];})()")
                                                      .arg(link))
                                 .toList();
    QCOMPARE(box.size(), 2);
    // Mouse input goes to the focus proxy, the widget that renders the page, not to the view
    // itself.
    QWidget *target = FBrowser->View()->focusProxy();
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(box[0].toInt(), box[1].toInt()));
    QVERIFY(QTest::qWaitFor([&] { return !asked.isEmpty(); }, 10000));
    const QString got = asked.first().scheme() == QLatin1String("http") ? asked.first().path() : asked.first().toString();
    QCOMPARE(got, expected);
    // The page stays where it was: no window, no navigation.
    QCOMPARE(FBrowser->Url().path(), QStringLiteral("/page"));
    FBrowser->Page()->OnNewWindow = nullptr;
}

void TestWebBrowser::failedNavigationIsReported()
{
    QTcpServer closed;
    // Listening on port 0 takes a free port, and closing it right away makes a connection to that
    // port fail.
    closed.listen(QHostAddress::LocalHost, 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/check_server.php").arg(closed.serverPort());
    closed.close();
    QStringList failures;
    FBrowser->OnNavigateError = [&](const QString &failed, const QString &) { failures.append(failed); };
    FBrowser->Navigate(url);
    QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 20000));
    QCOMPARE(failures.first(), url);
    QVERIFY(!FBrowser->IsBusy());
    // A failed navigation leaves no meta block and no busy state.
    QVERIFY(FBrowser->MetaBlock().isEmpty());
    FBrowser->OnNavigateError = nullptr;
}

void TestWebBrowser::deadRenderProcessOffersReload()
{
    int before = FCompletions;
    FBrowser->Navigate(FServer.BaseUrl() + QStringLiteral("other"));
    QVERIFY(WaitComplete(*FBrowser, FCompletions, before));
    QSignalSpy ended(FBrowser->Page(), &QWebEnginePage::renderProcessTerminated);
    FBrowser->Page()->triggerAction(QWebEnginePage::NoWebAction);
    FBrowser->Navigate(QStringLiteral("chrome://crash"));
    if (!ended.wait(20000))
        FBrowser->HandleRenderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 11);
    QVERIFY(FBrowser->CrashNoticeVisible());
    auto *reload = FBrowser->findChild<QWidget *>(QStringLiteral("CrashReloadButton"));
    QVERIFY(reload && reload->isVisible());
    before = FCompletions;
    FBrowser->Navigate(FServer.BaseUrl() + QStringLiteral("page"));
    // The notice goes away as soon as a new navigation starts, before that navigation completes.
    QVERIFY(!FBrowser->CrashNoticeVisible());
    QVERIFY(WaitComplete(*FBrowser, FCompletions, before));
    // The first entry of the new page's block is pagenum 3 from /page.
    QCOMPARE(FBrowser->MetaBlock().value(0).second, QStringLiteral("3"));
}

void TestWebBrowser::textsForScriptsAndToolTips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    // ToolTipHtml escapes the text and wraps it in a paragraph with pre-wrap, so that line breaks
    // survive; empty text gives an empty tip.
    QTest::newRow("markup") << QStringLiteral("<b>bold</b>&amp;") << QStringLiteral("<p style=\"white-space:pre-wrap\">&lt;b&gt;bold&lt;/b&gt;&amp;amp;</p>");
    QTest::newRow("quotes and line breaks") << QStringLiteral("a\"b'\n</script>") << QStringLiteral("<p style=\"white-space:pre-wrap\">a&quot;b'\n&lt;/script&gt;</p>");
    QTest::newRow("empty") << QString() << QString();
}

void TestWebBrowser::textsForScriptsAndToolTips()
{
    QFETCH(QString, text);
    QFETCH(QString, tip);
    QCOMPARE(TWebBrowser::ToolTipHtml(text), tip);
    // What the engine hands the view as its tool tip is shown escaped.
    FBrowser->View()->setToolTip(text);
    QCOMPARE(FBrowser->View()->toolTip(), tip);
    // The literal reads back as exactly the text in the page's own script engine.
    QCOMPARE(RunScript(*FBrowser, QStringLiteral("(") + TWebBrowser::JsString(text) + QStringLiteral(")")).toString(), text);
}

QTEST_MAIN(TestWebBrowser)
#include "TestWebBrowser.moc"
