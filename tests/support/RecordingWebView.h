/*
 * Stands in for the web view and only records: each navigation address, with post data and headers
 * dropped, style sheets, and the last proxy with a count. It is never busy and returns whatever
 * Meta a test sets.
 */
#pragma once

#include "core/WebView.h"

#include <QStringList>

// Records what the core asks of the web view.
class TRecordingWebView : public IWebView
{
public:
    void Navigate(const QString &url, const QByteArray & = {}, const QByteArray & = {}) override { Navigations.append(url); }
    bool IsBusy() const override { return false; }
    TMetaBlock MetaBlock() const override { return Meta; }
    void AddStyleSheet(const QString &css) override { StyleSheets.append(css); }
    void ApplyProxy(const TProxySettings &proxy) override
    {
        Proxy = proxy;
        ++ProxyApplied;
    }

    QStringList Navigations;
    QStringList StyleSheets;
    TMetaBlock Meta;
    TProxySettings Proxy;
    int ProxyApplied = 0;
};
