/*
 * Small UI helpers: text lookup through the current request's data, opening web addresses on the
 * desktop, and changing only a widget's font family.
 */
#include "UiText.h"

#include "config/Data.h"
#include "core/Request.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

QString UiText(const QString &key)
{
    const TRequest *request = Request();
    // With no request or data yet, every key yields an empty string.
    if (!request || !request->Data)
        return {};
    return request->Data->Hints.Translate(key);
}

void OpenExternal(const QString &address)
{
    const QUrl url(address);
    // Only web addresses reach the desktop from here; the address is a product setting.
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(url);
}

void SetFontName(QWidget *widget, const QString &name)
{
    if (!widget || name.isEmpty())
        return;
    QFont font = widget->font();
    font.setFamily(name);
    widget->setFont(font);
}
