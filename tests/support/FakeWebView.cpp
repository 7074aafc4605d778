/*
 * Navigate records each request, taking POST when there is a body and GET otherwise, then hands it
 * to the OnRequest script. Complete and Fail clear Busy and raise the view's events at once. The
 * Later forms queue the same calls on a zero timer tied to FContext, so they run from the event
 * loop.
 */
#include "FakeWebView.h"

#include <QTimer>

void TFakeWebView::Navigate(const QString &url, const QByteArray &postData, const QByteArray &extraHeaders)
{
    const TRecord record{url, postData.isEmpty() ? QByteArray("GET") : QByteArray("POST"), postData, extraHeaders};
    Requests.append(record);
    // Calls a copy, so the script may replace OnRequest without destroying the function that is
    // running.
    if (auto respond = OnRequest)
        respond(record);
}

void TFakeWebView::ApplyProxy(const TProxySettings &proxy)
{
    Proxy = proxy;
    ++ProxyApplied;
}

void TFakeWebView::Complete(const TMetaBlock &meta)
{
    Meta = meta;
    Busy = false;
    RaiseNavigateComplete();
}

void TFakeWebView::Fail(const QString &url, const QString &description)
{
    Busy = false;
    RaiseNavigateError(url, description);
}

void TFakeWebView::CompleteLater(const TMetaBlock &meta)
{
    // Bound to FContext, the queued call is dropped if the view is destroyed first.
    QTimer::singleShot(0, &FContext, [this, meta] { Complete(meta); });
}

void TFakeWebView::FailLater(const QString &url)
{
    QTimer::singleShot(0, &FContext, [this, url] { Fail(url); });
}
