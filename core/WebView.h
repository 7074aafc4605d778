#pragma once

#include "ProxySettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// What the core needs of the main window's web view. The Qt WebEngine implementation lives
// with the main window; tests use a recording fake. All calls happen on the UI thread.
class IWebView
{
public:
    using TMetaBlock = QList<QPair<QString, QString>>; // (name, content) in document order

    virtual ~IWebView() = default;

    // Opens url; a non-empty postData makes it a POST carrying exactly those bytes.
    // extraHeaders is raw header text ("Name: value" lines).
    virtual void Navigate(const QString &url, const QByteArray &postData = {}, const QByteArray &extraHeaders = {}) = 0;
    virtual bool IsBusy() const = 0;
    // The meta elements of the loaded top-level document.
    virtual TMetaBlock MetaBlock() const = 0;
    // Inserts a local style sheet, handed over as text, into the loaded page.
    virtual void AddStyleSheet(const QString &css) = 0;
    virtual void ApplyProxy(const TProxySettings &proxy) = 0;
    // The client's language, sent as Accept-Language: the scripts requested without lng
    // (the home page, the server check) answer in it.
    virtual void SetPageLanguage(const QString &code) { Q_UNUSED(code); }
    virtual bool CanFocus() const { return false; }
    virtual void Focus() {}

    // Raised after each completed top-level navigation, once the meta block can be read.
    std::function<void()> OnNavigateComplete;
    // Raised when a top-level navigation fails (url, description).
    std::function<void(const QString &, const QString &)> OnNavigateError;

    // Implementations report through these rather than calling the handlers directly: a
    // handler may install another handler while it runs (nested waits), and a wait watches
    // the count of finished navigations.
    void RaiseNavigateComplete()
    {
        ++FFinishedNavigations;
        if (auto handler = OnNavigateComplete)
            handler();
    }
    void RaiseNavigateError(const QString &url, const QString &description)
    {
        ++FFinishedNavigations;
        if (auto handler = OnNavigateError)
            handler(url, description);
    }
    // Completed plus failed top-level navigations so far.
    quint64 FinishedNavigations() const { return FFinishedNavigations; }

private:
    quint64 FFinishedNavigations = 0;
};
