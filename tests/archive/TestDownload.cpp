/*
 * Exercises the download layer against a local HTTP fixture: in-memory downloads, downloads into
 * the cache folder, XML fetching, cookie exchange and proxy routing. Each test gets a fresh
 * temporary program folder, assigned to the global AppDir, plus a fresh fixture server and a
 * TRequest whose base URL points at that server. Answers are registered per path with SetAnswer
 * before a download, and RequestCount and LastHeaders read back what reached the server. cleanup
 * restores the shared TNetwork singleton's idle timeout and the application proxy factory, so one
 * test's settings don't leak into the next.
 */
#include "Download.h"
#include "Errors.h"
#include "Globals.h"
#include "HttpFixture.h"
#include "Network.h"
#include "Request.h"
#include "TempAppDir.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <QTest>

// Registered so TAnswer can serve as a QTest data column in the _data functions below.
Q_DECLARE_METATYPE(THttpFixture::TAnswer)

namespace
{

// Returns a marker instead of an empty array when the file can't be opened, so a missing file
// never compares equal to an expected empty content.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// The file is flushed and closed when `file` goes out of scope at the end of the function.
void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A loopback port that nothing listens on.
quint16 ClosedPort()
{
    // Port 0 lets the system pick a free port. The server is closed right away, so the port number
    // is known but nothing is bound to it, and connections to it are refused.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloadIntoMemory_data();
    void downloadIntoMemory();
    void failedCacheDownloadKeepsPreviousFile_data();
    void failedCacheDownloadKeepsPreviousFile();
    void keepExistingMakesNoRequest();
    void cacheFolderIsCreated();
    void fetchXmlFallsBackToOldFile();
    void downloadXmlOutcomes();
    void sessionCookiesTravelWithDownloads();
    void downloadsGoThroughTheProxy();

private:
    std::unique_ptr<TTempAppDir> FDir;
    std::unique_ptr<THttpFixture> FServer;
    std::unique_ptr<TRequest> FRequest;
};

void TestDownload::init()
{
    // AppDir is global, so it is pointed at the fresh temporary folder before any download that
    // writes under it runs.
    FDir = std::make_unique<TTempAppDir>();
    AppDir = FDir->Path();
    FServer = std::make_unique<THttpFixture>();
    QVERIFY(FServer->IsListening());
    FRequest = std::make_unique<TRequest>();
    FRequest->BaseUrl = FServer->BaseUrl();
    // The network object is shared by every test. The short idle timeout lets the "hangs" rows
    // give up quickly, and cleanup puts the default back.
    TNetwork::Instance().SetIdleTimeout(300);
}

void TestDownload::cleanup()
{
    TNetwork::Instance().SetIdleTimeout(TNetwork::DefaultIdleTimeoutMs);
    // Drops any application-wide proxy factory installed during the test, so later downloads
    // connect directly.
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    // Teardown runs in reverse order of creation: the request first, then the server, then the
    // folder.
    FRequest.reset();
    FServer.reset();
    FDir.reset();
}

void TestDownload::downloadIntoMemory_data()
{
    QTest::addColumn<THttpFixture::TAnswer>("answer");
    QTest::addColumn<bool>("expected");
    // The first three fields are the status, the body and whether the server hangs. Going by the
    // row names, the fourth is the length announced to the client, and -1 is the ordinary case.
    QTest::newRow("ok") << THttpFixture::TAnswer{200, "picture bytes", false, -1} << true;
    // An empty body still counts as success: the result holds a value, just an empty one.
    QTest::newRow("empty body") << THttpFixture::TAnswer{200, "", false, -1} << true;
    QTest::newRow("not found") << THttpFixture::TAnswer{404, "missing", false, -1} << false;
    QTest::newRow("server error") << THttpFixture::TAnswer{500, "oops", false, -1} << false;
    QTest::newRow("hangs") << THttpFixture::TAnswer{200, "", true, -1} << false;
    // An announced size one byte past the memory limit is enough to refuse the download, even
    // though the body is a single byte.
    QTest::newRow("announces too much") << THttpFixture::TAnswer{200, "x", false, TNetwork::DefaultMemoryLimit + 1} << false;
    // Here the body itself is one byte over the limit, so the limit is checked against the bytes
    // received and not only against the announced size.
    QTest::newRow("sends too much") << THttpFixture::TAnswer{200, QByteArray(TNetwork::DefaultMemoryLimit + 1, 'x'), false, -2} << false;
    // Five bytes arrive where 1000 were announced, and a truncated body counts as failure.
    QTest::newRow("ends early") << THttpFixture::TAnswer{200, "short", false, 1000} << false;
}

void TestDownload::downloadIntoMemory()
{
    QFETCH(THttpFixture::TAnswer, answer);
    QFETCH(bool, expected);
    FServer->SetAnswer(QStringLiteral("/image.jpg"), answer);
    // DownloadToStream takes a full URL rather than one relative to FRequest->BaseUrl, so the
    // fixture's base is prefixed here.
    const std::optional<QByteArray> body = DownloadToStream(FServer->BaseUrl() + QStringLiteral("image.jpg"));
    QCOMPARE(body.has_value(), expected);
    // Only a success has a body to compare; dereferencing an empty optional is undefined.
    if (expected)
        QCOMPARE(*body, answer.Body);
}

void TestDownload::failedCacheDownloadKeepsPreviousFile_data()
{
    QTest::addColumn<THttpFixture::TAnswer>("answer");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ok replaces") << THttpFixture::TAnswer{200, "<new/>", false, -1} << QByteArray("<new/>");
    // Every failure row expects the old content, so the cache file is replaced only after a
    // complete, successful answer.
    QTest::newRow("404 keeps") << THttpFixture::TAnswer{404, "<error/>", false, -1} << QByteArray("<old/>");
    QTest::newRow("hang keeps") << THttpFixture::TAnswer{200, "", true, -1} << QByteArray("<old/>");
    QTest::newRow("cut short keeps") << THttpFixture::TAnswer{200, "<ne", false, 100} << QByteArray("<old/>");
}

void TestDownload::failedCacheDownloadKeepsPreviousFile()
{
    QFETCH(THttpFixture::TAnswer, answer);
    QFETCH(QByteArray, expected);
    // The previous copy must exist before the download, or the keep-on-failure rows would prove
    // nothing.
    WriteFile(CacheDir() + QStringLiteral("notifier.xml"), "<old/>");
    FServer->SetAnswer(QStringLiteral("/notifier.php"), answer);
    FRequest->DownloadToCache(QStringLiteral("notifier.php?lng=ru"), QStringLiteral("notifier.xml"), false);
    // Exactly one request is made per row. A failure is not retried, and with the last argument
    // false an existing file doesn't suppress the request.
    QCOMPARE(FServer->RequestCount(QStringLiteral("/notifier.php")), 1);
    QCOMPARE(ReadFile(CacheDir() + QStringLiteral("notifier.xml")), expected);
}

void TestDownload::keepExistingMakesNoRequest()
{
    WriteFile(CacheDir() + QStringLiteral("pack.zip"), "kept");
    FServer->SetAnswer(QStringLiteral("/pack.zip"), {200, "fresh", false, -1});
    // With the last argument true and the file already present, no request is sent at all and the
    // file is left as it was.
    FRequest->DownloadToCache(QStringLiteral("pack.zip"), QStringLiteral("pack.zip"), true);
    QCOMPARE(FServer->RequestCount(QStringLiteral("/pack.zip")), 0);
    QCOMPARE(ReadFile(CacheDir() + QStringLiteral("pack.zip")), QByteArray("kept"));
    // Names reach the cache only as plain names.
    QVERIFY_THROWS_EXCEPTION(EConfigError, FRequest->DownloadToCache(QStringLiteral("pack.zip"), QStringLiteral("../main.db"), false));
}

void TestDownload::cacheFolderIsCreated()
{
    // Removing the cache folder shows that DownloadToCache creates it on demand.
    QVERIFY(QDir(FDir->FilePath(QStringLiteral("cache"))).removeRecursively());
    FServer->SetAnswer(QStringLiteral("/a.xml"), {200, "<a/>", false, -1});
    FRequest->DownloadToCache(QStringLiteral("a.xml"), QStringLiteral("a.xml"), false);
    QCOMPARE(ReadFile(FDir->FilePath(QStringLiteral("cache/a.xml"))), QByteArray("<a/>"));
}

void TestDownload::fetchXmlFallsBackToOldFile()
{
    // temp.xml in the cache is the copy FetchXml falls back to when the server can't be reached.
    WriteFile(CacheDir() + QStringLiteral("temp.xml"), "<listing old=\"1\"/>");
    // Points the request at a refused port, so the download fails at once instead of timing out.
    FRequest->BaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort());
    const QDomDocument document = FRequest->FetchXml(QStringLiteral("update.php"), false);
    QCOMPARE(document.documentElement().attribute(QStringLiteral("old")), QStringLiteral("1"));
}

void TestDownload::downloadXmlOutcomes()
{
    FServer->SetAnswer(QStringLiteral("/card.php"), {200, "<card name=\"x\"/>", false, -1});
    FServer->SetAnswer(QStringLiteral("/bad.php"), {200, "<card><oops></card>", false, -1});
    QCOMPARE(DownloadXml(FServer->BaseUrl() + QStringLiteral("card.php")).documentElement().attribute(QStringLiteral("name")),
             QStringLiteral("x"));
    // missing.php has no answer registered. A failed download yields a null document rather than
    // an exception.
    QVERIFY(DownloadXml(FServer->BaseUrl() + QStringLiteral("missing.php")).documentElement().isNull());
    try {
        DownloadXml(FServer->BaseUrl() + QStringLiteral("bad.php"));
        QFAIL("malformed XML must not parse");
    } catch (const EXmlError &e) {
        // Malformed XML throws EXmlError, and its message names the URL that was downloaded.
        QVERIFY2(e.Message().contains(QStringLiteral("bad.php")), qPrintable(e.Message()));
    }
}

void TestDownload::sessionCookiesTravelWithDownloads()
{
    // What the web view's cookie store hands over after the member logged in.
    QNetworkCookie session("PHPSESSID", "abc123");
    session.setDomain(QStringLiteral("127.0.0.1"));
    session.setPath(QStringLiteral("/"));
    TNetwork::Instance().SetCookie(session);
    FServer->SetAnswer(QStringLiteral("/mail.php"), {200, "<thread/>", false, -1});
    QVERIFY(DownloadToStream(FServer->BaseUrl() + QStringLiteral("mail.php")).has_value());
    QVERIFY(FServer->LastHeaders(QStringLiteral("/mail.php")).contains("PHPSESSID=abc123"));
    // After removal, the same request must go out without the cookie.
    TNetwork::Instance().RemoveCookie(session);
    QVERIFY(DownloadToStream(FServer->BaseUrl() + QStringLiteral("mail.php")).has_value());
    QVERIFY(!FServer->LastHeaders(QStringLiteral("/mail.php")).contains("PHPSESSID"));

    // Cookies the server sets on the client's own requests go back to the web view.
    QList<QNetworkCookie> handedOver;
    // The callback captures the local list by reference, so it is cleared again before the list
    // goes out of scope.
    TNetwork::Instance().OnServerCookie = [&](const QNetworkCookie &cookie, const QUrl &) { handedOver.append(cookie); };
    // The fifth field is raw header text added to the answer; this cookie names no domain.
    THttpFixture::TAnswer answer{200, "<n/>", false, -1, "Set-Cookie: seen=1; Path=/\r\n"};
    FServer->SetAnswer(QStringLiteral("/notifier.php"), answer);
    QVERIFY(DownloadToStream(FServer->BaseUrl() + QStringLiteral("notifier.php")).has_value());
    TNetwork::Instance().OnServerCookie = nullptr;
    QCOMPARE(handedOver.size(), 1);
    QCOMPARE(handedOver[0].name(), QByteArray("seen"));
    // The domain is expected to come from the request's host, since the Set-Cookie header named
    // none.
    QCOMPARE(handedOver[0].domain(), QStringLiteral("127.0.0.1"));
}

void TestDownload::downloadsGoThroughTheProxy()
{
    // The fixture plays the proxy: a proxied request names the whole address.
    THttpFixture proxy;
    // A client talking to a proxy sends the absolute URL in its request line, so the answer is
    // keyed by the whole address rather than by a path.
    proxy.SetAnswer(QStringLiteral("http://board.example.test/notifier.php"), {200, "<via-proxy/>", false, -1});
    TProxySettings settings;
    settings.Address = QStringLiteral("127.0.0.1");
    // The fixture listens on a port the system chose, so the port is read back from its base URL.
    settings.Port = QUrl(proxy.BaseUrl()).port();
    TNetwork::Instance().SetProxy(settings);
    // The .test host never resolves, so the answer can only come through the proxy. value_or turns
    // a failure into a visible mismatch instead of a throw from value().
    QCOMPARE(DownloadToStream(QStringLiteral("http://board.example.test/notifier.php")).value_or("<failed>"),
             QByteArray("<via-proxy/>"));
    // Local addresses bypass it.
    FServer->SetAnswer(QStringLiteral("/local.php"), {200, "<direct/>", false, -1});
    // FServer is also on 127.0.0.1. Had the proxy been used, the proxy fixture would have received
    // an unregistered absolute URL, and the body would differ.
    QCOMPARE(DownloadToStream(FServer->BaseUrl() + QStringLiteral("local.php")).value_or("<failed>"), QByteArray("<direct/>"));
}

QTEST_GUILESS_MAIN(TestDownload)
#include "TestDownload.moc"
