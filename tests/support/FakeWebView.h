#pragma once

#include "core/WebView.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// A web view that loads nothing: it records every request exactly and answers only when a
// test tells it to, at once or from the event loop (as a real view does).
class TFakeWebView : public IWebView
{
public:
    struct TRecord
    {
        QString Url;
        QByteArray Method; // "GET" or "POST"
        QByteArray Body;
        QByteArray Headers;
    };

    void Navigate(const QString &url, const QByteArray &postData = {}, const QByteArray &extraHeaders = {}) override;
    bool IsBusy() const override { return Busy; }
    TMetaBlock MetaBlock() const override { return Meta; }
    void AddStyleSheet(const QString &css) override { StyleSheets.append(css); }
    void ApplyProxy(const TProxySettings &proxy) override;
    bool CanFocus() const override { return Focusable; }
    void Focus() override { ++FocusCount; }

    // The loaded page reports meta; raised now.
    void Complete(const TMetaBlock &meta);
    void Fail(const QString &url, const QString &description = QStringLiteral("failed"));
    // The same, from the event loop.
    void CompleteLater(const TMetaBlock &meta);
    void FailLater(const QString &url);

    QList<TRecord> Requests;
    TMetaBlock Meta;
    bool Busy = false;
    QStringList StyleSheets;
    TProxySettings Proxy;
    int ProxyApplied = 0;
    bool Focusable = false;
    int FocusCount = 0;
    // Called after each request was recorded; tests script the server's answers here.
    std::function<void(const TRecord &)> OnRequest;

private:
    QObject FContext; // answers still queued die with the view
};
