#pragma once

#include "core/WebView.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QNetworkReply;

// A web view without a browser: fetches each address with a real HTTP request, reads the meta
// elements of the answer and reports completion or failure from the event loop. Enough to
// drive the core against a running server.
class THttpWebView : public QObject, public IWebView
{
public:
    void Navigate(const QString &url, const QByteArray &postData = {}, const QByteArray &extraHeaders = {}) override;
    bool IsBusy() const override { return !FReply.isNull(); }
    TMetaBlock MetaBlock() const override { return FMeta; }
    void AddStyleSheet(const QString &) override {}
    void ApplyProxy(const TProxySettings &) override {}
    void SetPageLanguage(const QString &code) override { Language = code; }

    // The meta elements of an HTML text, in document order.
    static TMetaBlock ParseMeta(const QByteArray &html);

    QStringList Requested; // every address asked for, in order
    QByteArray Body;  // of the last loaded page
    QString Language; // sent as Accept-Language
    int Status = 0;   // HTTP status of the last loaded page
    QString LastUrl;  // as requested

private:
    QNetworkAccessManager FNetwork;
    QPointer<QNetworkReply> FReply;
    TMetaBlock FMeta;
};
