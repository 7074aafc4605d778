/*
 * The shared HTTP layer: one lazily created access manager whose cookie jar reports server-set
 * cookies through OnServerCookie, and a proxy factory that sends local hosts direct. It also
 * provides a blocking GET, which runs the reply in a local event loop and streams chunks into the
 * sink. An idle timer, a byte limit or a failed write can abort that GET, and after the loop these
 * flags pick the single error reported.
 */
#include "Network.h"

#include "Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QTimer>

namespace
{

class TCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    // Only the cookies the network stack takes from answers pass here.
    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url) override
    {
        // True when at least one cookie changed the jar; cookies failing validation are skipped
        // and never reach OnServerCookie.
        bool any = false;
        for (QNetworkCookie cookie : cookies) {
            cookie.normalize(url);
            if (!validateCookie(cookie, url))
                continue;
            // An expired cookie deletes: insertCookie says false then, but the web view must hear of it.
            any = insertCookie(cookie) || any;
            if (TNetwork::Instance().OnServerCookie)
                TNetwork::Instance().OnServerCookie(cookie, url);
        }
        return any;
    }
};

// Empty is not local. A literal address is local only if loopback, e.g. 127.0.0.1. A name is local
// only without a dot, e.g. "intranet" but not "example.com".
bool IsLocalHost(const QString &host)
{
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (address.setAddress(host))
        return address.isLoopback();
    return !host.contains(QLatin1Char('.'));
}

class TProxyFactory : public QNetworkProxyFactory
{
public:
    explicit TProxyFactory(const QNetworkProxy &proxy) : FProxy(proxy) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        // Decided per query, so one factory serves both the direct and the proxied case.
        if (FProxy.type() == QNetworkProxy::NoProxy || IsLocalHost(query.peerHostName()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return {FProxy};
    }

private:
    QNetworkProxy FProxy;
};

} // namespace

TNetwork &TNetwork::Instance()
{
    static TNetwork network;
    return network;
}

QNetworkAccessManager &TNetwork::Manager()
{
    if (!FManager) {
        // Parented to the application so it goes before the event dispatcher does.
        FManager = new QNetworkAccessManager(QCoreApplication::instance());
        FManager->setCookieJar(new TCookieJar(FManager));
        FManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // Clears the pointer when the application deletes the manager, so a later call builds a
        // new one instead of using a dangling pointer.
        QObject::connect(FManager, &QObject::destroyed, [this]() { FManager = nullptr; });
    }
    return *FManager;
}

QNetworkCookieJar &TNetwork::CookieJar()
{
    return *Manager().cookieJar();
}

void TNetwork::SetCookie(const QNetworkCookie &cookie)
{
    CookieJar().insertCookie(cookie);
}

void TNetwork::RemoveCookie(const QNetworkCookie &cookie)
{
    CookieJar().deleteCookie(cookie);
}

QList<QNetworkCookie> TNetwork::CookiesFor(const QUrl &url)
{
    return CookieJar().cookiesForUrl(url);
}

void TNetwork::SetProxy(const TProxySettings &proxy)
{
    QNetworkProxy applied(QNetworkProxy::NoProxy);
    if (!proxy.Address.isEmpty())
        applied = QNetworkProxy(QNetworkProxy::HttpProxy, proxy.Address, quint16(proxy.Port), proxy.UserName, proxy.Password);
    // Takes ownership; replaces any earlier factory or application proxy.
    QNetworkProxyFactory::setApplicationProxyFactory(new TProxyFactory(applied));
}

TNetwork::TResult TNetwork::Get(const QUrl &url, QIODevice &sink, qint64 maxBytes, const TProgress &progress)
{
    TResult result;
    const QString scheme = url.scheme().toLower();
    // Rejects e.g. file: or ftp: addresses before any request is made; HttpStatus stays 0.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.Error = QStringLiteral("not an HTTP address");
        return result;
    }
    // RemoveUserInfo keeps a user name or password in the URL out of the trace.
    if (Log::Enabled())
        Log::Write(QStringLiteral("GET %1").arg(url.toString(QUrl::RemoveUserInfo)));

    QNetworkRequest request(url);
    if (!FAcceptLanguage.isEmpty())
        request.setRawHeader("Accept-Language", FAcceptLanguage.toLatin1());
    QNetworkReply *reply = Manager().get(request);
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    qint64 received = 0;
    bool timedOut = false;
    bool tooLarge = false;
    bool writeFailed = false;

    // Once an abort flag is set, it reads and drops data. Each chunk restarts the idle timer, so
    // the limit bounds silence, not total time. The limit check runs before writing: with maxBytes
    // 100, 90 received and a 20-byte chunk, it aborts without writing those 20.
    auto consume = [&]() {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty() || tooLarge || writeFailed)
            return;
        idle.start(FIdleTimeoutMs);
        if (maxBytes >= 0 && received + chunk.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (sink.write(chunk) != chunk.size()) {
            writeFailed = true;
            reply->abort();
            return;
        }
        received += chunk.size();
        // Expected is the Content-Length header, or 0 when the server sent none.
        if (progress)
            progress(received, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    };
    // Refuses early when the announced length already exceeds the limit, before any body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&]() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (maxBytes >= 0 && length.isValid() && length.toLongLong() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, consume);
    QObject::connect(&idle, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start(FIdleTimeoutMs);
    // The window keeps repainting meanwhile, but no click or key reaches it.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    // Picks up bytes that arrived without a readyRead handled before finished.
    if (!tooLarge && !timedOut && !writeFailed)
        consume();

    // 0 when no HTTP answer arrived, e.g. on a connection error.
    result.HttpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The flags are tested first because abort also sets a reply error, which would otherwise hide
    // the real reason.
    if (timedOut)
        result.Error = QStringLiteral("no answer within %1 s").arg(FIdleTimeoutMs / 1000.0);
    else if (tooLarge)
        result.Error = QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes);
    else if (writeFailed)
        result.Error = QStringLiteral("cannot store the answer: %1").arg(sink.errorString());
    else if (reply->error() != QNetworkReply::NoError)
        result.Error = reply->errorString();
    else if (result.HttpStatus < 200 || result.HttpStatus > 299)
        result.Error = QStringLiteral("HTTP status %1").arg(result.HttpStatus);
    else
        result.Ok = true;
    reply->deleteLater();
    if (!result.Ok && Log::Enabled())
        Log::Write(QStringLiteral("GET failed: %1").arg(result.Error));
    return result;
}
