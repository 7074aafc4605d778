/*
 * Fetches each address through a QNetworkAccessManager, as GET or as POST when there is a body. It
 * adds Accept-Language and any extra header lines, and aborts a reply still loading. When a reply
 * finishes, it keeps the status and body, parses the meta elements and raises completion. It
 * raises an error only for a failed connection or an empty error answer. ParseMeta scans <meta>
 * tags that carry a name attribute. Attribute reads a single- or double-quoted value and decodes
 * five common entities.
 */
#include "HttpWebView.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace
{
QString DecodeEntities(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // &amp; is decoded last, so "&amp;lt;" becomes "&lt;" and not "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

QString Attribute(const QString &tag, const QString &name)
{
    // Only quoted values match. An unquoted or missing attribute gives an empty string.
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)')").arg(name),
                                QRegularExpression::CaseInsensitiveOption);
    const auto match = re.match(tag);
    if (!match.hasMatch())
        return {};
    // Group 2 is null when the single-quoted branch matched, so group 3 is taken instead.
    return DecodeEntities(match.captured(2).isNull() ? match.captured(3) : match.captured(2));
}
}

IWebView::TMetaBlock THttpWebView::ParseMeta(const QByteArray &html)
{
    TMetaBlock meta;
    static const QRegularExpression tagRe(QStringLiteral("<meta\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(html);
    for (auto it = tagRe.globalMatch(text); it.hasNext();) {
        const QString tag = it.next().captured(0);
        // Tags without a name attribute, such as charset ones, are not part of the meta block.
        if (!tag.contains(QRegularExpression(QStringLiteral("\\bname\\s*="), QRegularExpression::CaseInsensitiveOption)))
            continue;
        meta.append({Attribute(tag, QStringLiteral("name")), Attribute(tag, QStringLiteral("content"))});
    }
    return meta;
}

void THttpWebView::Navigate(const QString &url, const QByteArray &postData, const QByteArray &extraHeaders)
{
    if (FReply) {
        // A new navigation replaces one still loading, as in a browser.
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
    }
    LastUrl = url;
    Requested.append(url);
    // The address is taken as already encoded.
    QNetworkRequest request(QUrl::fromEncoded(url.toUtf8()));
    if (!Language.isEmpty())
        request.setRawHeader("Accept-Language", Language.toLatin1());
    // Extra headers arrive as "Name: value" lines, whatever the line ends.
    for (const QByteArray &line : extraHeaders.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const int colon = trimmed.indexOf(':');
        if (colon > 0)
            request.setRawHeader(trimmed.left(colon).trimmed(), trimmed.mid(colon + 1).trimmed());
    }
    FReply = postData.isEmpty() ? FNetwork.get(request) : FNetwork.post(request, postData);
    // The lambda keeps this reply, because FReply may point at a newer one by the time this
    // finishes.
    QNetworkReply *reply = FReply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Only the current reply clears FReply, so IsBusy stays true while a newer navigation
        // loads.
        if (FReply == reply)
            FReply = nullptr;
        Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // Like a browser, an HTTP error that brings a page shows that page; only a failed
        // connection or an empty error answer is a failed navigation.
        if (reply->error() != QNetworkReply::NoError && (Status == 0 || body.isEmpty())) {
            RaiseNavigateError(reply->url().toString(), reply->errorString());
            return;
        }
        Body = body;
        FMeta = ParseMeta(Body);
        RaiseNavigateComplete();
    });
}
