#include "WebBrowser.h"

#include "core/Log.h"
#include "core/Network.h"

#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkCookie>
#include <QCoreApplication>
#include <QAuthenticator>
#include <QPrinter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace
{
// Runs in the application's own script world, so page scripts cannot replace the DOM
// functions it calls; the DOM itself is the page's.
const char MetaScript[] =
    "(function(){var r=[];var m=document.getElementsByTagName('meta');"
    "for(var i=0;i<m.length;i++){var n=m[i].getAttribute('name');"
    "if(n!==null)r.push([n,m[i].getAttribute('content')||'']);}return r;})()";

// The style sheet travels as a JSON string literal and lands in textContent, so it can
// never become markup or script, whatever it contains.
QString StyleScript(const QString &css)
{
    return QStringLiteral("(function(a){var s=document.createElement('style');s.textContent=a;"
                          "(document.head||document.documentElement).appendChild(s);})(")
        + TWebBrowser::JsString(css) + QStringLiteral(");");
}
}

TWebPage::TWebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        // Not opening the request refuses the window; the command runs after the callback.
        const QUrl url = request.requestedUrl();
        QTimer::singleShot(0, this, [this, url] {
            if (OnNewWindow)
                OnNewWindow(url);
        });
    });
}

bool TWebPage::IsWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("about")
        || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

bool TWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!IsWebScheme(url.scheme())) {
        // Client commands ("theard:", "mailto:", ...) are never handed to the desktop by
        // the engine; the main window decides what each of them does.
        QTimer::singleShot(0, this, [this, url] {
            if (OnNewWindow)
                OnNewWindow(url);
        });
        return false;
    }
    if (isMainFrame && OnBeforeNavigate)
        OnBeforeNavigate(url);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

TWebBrowser::TWebBrowser(QWidget *parent, QWebEngineProfile *profile)
    : QWidget(parent)
{
    FProfile = profile ? profile : SharedProfile();
    FView = new QWebEngineView(this);
    FView->setObjectName(QStringLiteral("WebView"));
    FPage = new TWebPage(FProfile, FView);
    FView->setPage(FPage);
    // Our own context menu (copy, select all) replaces the engine's.
    FView->setContextMenuPolicy(Qt::CustomContextMenu);
    FView->setAcceptDrops(false);
    setAcceptDrops(false);
    FPage->setAudioMuted(true);
    QWebEngineSettings *settings = FPage->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, true);
    FView->installEventFilter(this);

    FCrashNotice = new QWidget(this);
    FCrashNotice->setObjectName(QStringLiteral("CrashNotice"));
    FCrashNotice->setAutoFillBackground(true);
    auto *noticeLayout = new QVBoxLayout(FCrashNotice);
    noticeLayout->addStretch();
    FCrashLabel = new QLabel(FCrashNotice);
    FCrashLabel->setTextFormat(Qt::PlainText);
    FCrashLabel->setAlignment(Qt::AlignCenter);
    FCrashLabel->setWordWrap(true);
    noticeLayout->addWidget(FCrashLabel);
    auto *reload = new QPushButton(QStringLiteral("Reload"), FCrashNotice);
    reload->setObjectName(QStringLiteral("CrashReloadButton"));
    noticeLayout->addWidget(reload, 0, Qt::AlignHCenter);
    noticeLayout->addStretch();
    connect(reload, &QPushButton::clicked, this, &TWebBrowser::Reload);

    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FStack->addWidget(FView);
    FStack->addWidget(FCrashNotice);
    FStack->setCurrentWidget(FView);

    connect(FPage, &QWebEnginePage::loadStarted, this, [this] { FBusy = true; });
    connect(FPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            FLoadingUrl = info.url();
    });
    connect(FPage, &QWebEnginePage::loadFinished, this, &TWebBrowser::HandleLoadFinished);
    connect(FPage, &QWebEnginePage::renderProcessTerminated, this, &TWebBrowser::HandleRenderProcessTerminated);
    connect(FView, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (OnContextMenu)
            OnContextMenu(FView->mapToGlobal(pos));
    });
    connect(FPage, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &, QAuthenticator *auth, const QString &) {
                auth->setUser(FProxy.UserName);
                auth->setPassword(FProxy.Password);
            });
    connect(FProfile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie &cookie) {
        if (FNetwork)
            FNetwork->SetCookie(cookie);
    });
    connect(FProfile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie &cookie) {
        if (FNetwork)
            FNetwork->RemoveCookie(cookie);
    });
}

TWebBrowser::~TWebBrowser()
{
    // The page must go before a profile it does not own; ours is a child and goes later.
    FView->setPage(nullptr);
    delete FPage;
    FPage = nullptr;
}

void TWebBrowser::Navigate(const QString &url, const QByteArray &postData, const QByteArray &extraHeaders)
{
    QWebEngineHttpRequest request{QUrl(url)};
    bool hasContentType = false;
    for (const QByteArray &line : extraHeaders.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const int colon = trimmed.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = trimmed.left(colon).trimmed();
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        request.setHeader(name, trimmed.mid(colon + 1).trimmed());
    }
    if (!postData.isEmpty()) {
        request.setMethod(QWebEngineHttpRequest::Post);
        request.setPostData(postData);
        // The board's scripts read posted fields as a form; the engine sends no type by itself.
        if (!hasContentType)
            request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    }
    FBusy = true;
    FMeta.clear();
    ++FGeneration;
    FLastUrl = QUrl(url);
    FStack->setCurrentWidget(FView);
    Log::Write(QStringLiteral("web view: navigate %1%2").arg(url, postData.isEmpty() ? QString() : QStringLiteral(" (POST)")));
    FPage->load(request);
}

bool TWebBrowser::IsBusy() const
{
    return FBusy;
}

IWebView::TMetaBlock TWebBrowser::MetaBlock() const
{
    return FMeta;
}

QUrl TWebBrowser::Url() const
{
    return FPage->url();
}

void TWebBrowser::HandleLoadFinished(bool ok)
{
    // A command link refused by the page ends as a failed load; the page shown is untouched
    // and no navigation failed (the server selection must not move on because of it).
    if (!ok && !TWebPage::IsWebScheme(FLoadingUrl.scheme())) {
        FBusy = false;
        return;
    }
    const quint64 generation = ++FGeneration;
    if (!ok) {
        FMeta.clear();
        FBusy = false;
        const QString url = FPage->requestedUrl().toString();
        Log::Write(QStringLiteral("web view: navigation failed: %1").arg(url));
        // From a timer, not a posted event: the handlers may wait for another page, and a
        // wait entered while posted events are delivered keeps the engine's work from running.
        QTimer::singleShot(1, this, [this, url] {
            if (OnDocumentComplete)
                OnDocumentComplete();
            RaiseNavigateError(url, QStringLiteral("The page could not be loaded."));
        });
        return;
    }
    ReadMeta(generation);
}

void TWebBrowser::ReadMeta(quint64 generation)
{
    FPage->runJavaScript(QString::fromLatin1(MetaScript), QWebEngineScript::ApplicationWorld,
                         [this, generation](const QVariant &result) {
                             // A newer navigation has started: its own read will follow.
                             if (generation != FGeneration)
                                 return;
                             FMeta.clear();
                             for (const QVariant &pair : result.toList()) {
                                 const QVariantList items = pair.toList();
                                 if (items.size() == 2)
                                     FMeta.append({items.at(0).toString(), items.at(1).toString()});
                             }
                             FBusy = false;
                             Log::Write(QStringLiteral("web view: meta block read, %1 entries, %2")
                                            .arg(FMeta.size())
                                            .arg(FPage->url().toString(QUrl::RemoveQuery)));
                             // The handlers may navigate or wait; never inside the engine's callback,
                             // and from a timer for the reason given above.
                             QTimer::singleShot(1, this, [this, generation] {
                                 if (generation != FGeneration)
                                     return;
                                 if (OnDocumentComplete)
                                     OnDocumentComplete();
                                 RaiseNavigateComplete();
                             });
                         });
}

void TWebBrowser::AddStyleSheet(const QString &css)
{
    FPage->runJavaScript(StyleScript(css), QWebEngineScript::ApplicationWorld);
}

void TWebBrowser::ApplyProxy(const TProxySettings &proxy)
{
    FProxy = proxy;
    // The engine follows the application proxy, which the client's own traffic shares.
    TNetwork::Instance().SetProxy(proxy);
    if (!proxy.UserAgent.isEmpty())
        FProfile->setHttpUserAgent(proxy.UserAgent);
}

void TWebBrowser::SetPageLanguage(const QString &code)
{
    FProfile->setHttpAcceptLanguage(code);
}

bool TWebBrowser::CanFocus() const
{
    return isVisible() && isEnabled();
}

void TWebBrowser::Focus()
{
    FView->setFocus();
}

void TWebBrowser::ShareCookiesWith(TNetwork *network)
{
    FNetwork = network;
    if (network)
        FProfile->cookieStore()->loadAllCookies();
}

QWebEngineProfile *TWebBrowser::SharedProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile)
        profile = new QWebEngineProfile(QStringLiteral("Quillmart"), QCoreApplication::instance());
    return profile;
}

void TWebBrowser::Print(QPrinter *printer, const std::function<void(bool)> &done)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(FView, &QWebEngineView::printFinished, this, [connection, done](bool success) {
        disconnect(*connection);
        if (done)
            QTimer::singleShot(0, [done, success] { done(success); });
    });
    FView->print(printer);
}

QString TWebBrowser::JsString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Strip the brackets of the one-element array, leaving the quoted literal.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString TWebBrowser::ToolTipHtml(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + plain.toHtmlEscaped() + QStringLiteral("</p>");
}

bool TWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // The engine hands a page's title attribute to the view's tool tip as it stands, and a
    // tool tip renders markup; replace it with the escaped form once per change.
    if (watched == FView && event->type() == QEvent::ToolTipChange) {
        const QString tip = FView->toolTip();
        if (!tip.isEmpty() && tip != FView->property("qmToolTipHtml").toString()) {
            const QString html = ToolTipHtml(tip);
            FView->setProperty("qmToolTipHtml", html);
            FView->setToolTip(html);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TWebBrowser::HandleRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
{
    if (status == QWebEnginePage::NormalTerminationStatus)
        return;
    Log::Write(QStringLiteral("web view: render process ended (status %1, code %2)").arg(int(status)).arg(exitCode));
    FBusy = false;
    FCrashLabel->setText(QStringLiteral("The page stopped working because its display process ended unexpectedly.\n"
                                        "Press Reload to show it again."));
    FStack->setCurrentWidget(FCrashNotice);
}

bool TWebBrowser::CrashNoticeVisible() const
{
    return FStack->currentWidget() == FCrashNotice;
}

void TWebBrowser::Reload()
{
    FStack->setCurrentWidget(FView);
    if (FPage->url().isValid() && !FPage->url().isEmpty())
        FPage->triggerAction(QWebEnginePage::Reload);
    else if (FLastUrl.isValid())
        Navigate(FLastUrl.toString());
}
