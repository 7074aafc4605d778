#pragma once

#include "ProxySettings.h"

#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkCookieJar;

// The client's own HTTP traffic (downloads, notifier, update) shares one access manager, one
// cookie jar and the application proxy with the main window's web view, so the server sees
// the same logged-in member on both roads.
//
// Seam for the web view: it mirrors its cookie store into CookieJar() by calling SetCookie
// and RemoveCookie from QWebEngineCookieStore::cookieAdded / cookieRemoved, and installs
// OnServerCookie to hand cookies that arrive with the client's own downloads to
// QWebEngineCookieStore::setCookie (SetCookie does not raise it, so nothing loops).
class TNetwork
{
public:
    // Inactivity limit of every download: no byte for this long aborts it.
    static constexpr int DefaultIdleTimeoutMs = 30000;
    // Downloads into memory larger than this are refused.
    static constexpr qint64 DefaultMemoryLimit = 32ll * 1024 * 1024;

    using TProgress = std::function<void(qint64 received, qint64 expected)>;

    struct TResult
    {
        bool Ok = false;
        int HttpStatus = 0;
        QString Error; // for the trace and error texts; empty when Ok
    };

    static TNetwork &Instance();

    // A cookie the server set on a download's answer (cookie, address of that answer).
    std::function<void(const QNetworkCookie &, const QUrl &)> OnServerCookie;

    QNetworkAccessManager &Manager();
    QNetworkCookieJar &CookieJar();
    void SetCookie(const QNetworkCookie &cookie);
    void RemoveCookie(const QNetworkCookie &cookie);
    QList<QNetworkCookie> CookiesFor(const QUrl &url);

    // Application-wide proxy: an empty address means direct connections. Local addresses
    // (loopback, localhost, names without a dot) always go direct.
    void SetProxy(const TProxySettings &proxy);
    // Sent as Accept-Language with every download, like the web view's pages.
    void SetAcceptLanguage(const QString &code) { FAcceptLanguage = code; }
    const QString &AcceptLanguage() const { return FAcceptLanguage; }

    int IdleTimeout() const { return FIdleTimeoutMs; }
    void SetIdleTimeout(int ms) { FIdleTimeoutMs = ms; }

    // Blocking HTTP GET of url into sink, at most maxBytes (negative: no bound). The caller
    // waits in a local event loop that repaints but handles no user input. Only http and
    // https addresses are fetched. Ok only for a complete 2xx answer.
    TResult Get(const QUrl &url, QIODevice &sink, qint64 maxBytes, const TProgress &progress = {});

private:
    TNetwork() = default;
    QNetworkAccessManager *FManager = nullptr;
    int FIdleTimeoutMs = DefaultIdleTimeoutMs;
    QString FAcceptLanguage;
};
