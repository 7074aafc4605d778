#pragma once

#include "core/WebView.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include <functional>

class QLabel;
class TNetwork;
class QPrinter;
class QPushButton;
class QStackedLayout;
class QWebEngineProfile;
class QWebEngineView;

// The page of the main web view. It refuses every new window and every navigation to a
// scheme the board uses for client commands, handing the address to the owner instead, so
// that neither Chromium nor the desktop ever acts on such an address by itself.
class TWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit TWebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // A link that asked for a new window, or named a non-web scheme.
    std::function<void(const QUrl &)> OnNewWindow;
    // A top-level navigation to a web address is about to start.
    std::function<void(const QUrl &)> OnBeforeNavigate;

    static bool IsWebScheme(const QString &scheme);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
};

// The Qt WebEngine implementation of the core's web view. Holds the view and, above it, a
// notice with a reload button for when the page's render process dies.
class TWebBrowser : public QWidget, public IWebView
{
    Q_OBJECT
public:
    // profile: the one the view uses; null gives SharedProfile().
    explicit TWebBrowser(QWidget *parent = nullptr, QWebEngineProfile *profile = nullptr);
    ~TWebBrowser() override;

    void Navigate(const QString &url, const QByteArray &postData = {}, const QByteArray &extraHeaders = {}) override;
    bool IsBusy() const override;
    TMetaBlock MetaBlock() const override;
    void AddStyleSheet(const QString &css) override;
    void ApplyProxy(const TProxySettings &proxy) override;
    void SetPageLanguage(const QString &code) override;
    bool CanFocus() const override;
    void Focus() override;

    QWebEngineView *View() const { return FView; }
    TWebPage *Page() const { return FPage; }
    QUrl Url() const;
    // The document has finished loading and its meta block was read.
    bool IsDocumentComplete() const { return !FBusy; }

    // Cookies the page receives are mirrored into the client's own network access, so
    // downloads run in the same session.
    void ShareCookiesWith(TNetwork *network);
    // The profile every view of the client shares unless given another: one cookie store,
    // kept on disk, so the member stays logged in across starts as with the system browser.
    static QWebEngineProfile *SharedProfile();
    void Print(QPrinter *printer, const std::function<void(bool)> &done);

    // Plain text of a page's tool tip made safe for Qt's tool tip (which renders rich text).
    static QString ToolTipHtml(const QString &plain);
    // text as a JavaScript string literal (JSON), safe to splice into a script.
    static QString JsString(const QString &text);

    std::function<void()> OnDocumentComplete;
    std::function<void(const QPoint &)> OnContextMenu;

    bool CrashNoticeVisible() const;

public slots:
    void HandleRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void Reload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void HandleLoadFinished(bool ok);
    void ReadMeta(quint64 generation);

    QWebEngineProfile *FProfile = nullptr;
    QWebEngineView *FView = nullptr;
    TWebPage *FPage = nullptr;
    QWidget *FCrashNotice = nullptr;
    QLabel *FCrashLabel = nullptr;
    QStackedLayout *FStack = nullptr;
    TNetwork *FNetwork = nullptr;
    TMetaBlock FMeta;
    TProxySettings FProxy;
    bool FBusy = false;
    quint64 FGeneration = 0; // ties a meta read to the navigation that asked for it
    QUrl FLastUrl;
    QUrl FLoadingUrl; // of the load in progress, as the engine started it
};
