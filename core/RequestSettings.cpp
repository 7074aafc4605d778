// TRequest: the member's settings in params.xml and what they drive.
#include "Request.h"

#include "Errors.h"
#include "Network.h"
#include "WebView.h"
#include "platform/SecretStore.h"
#include "skin/Skin.h"

#include <QDomElement>
#include <QDomProcessingInstruction>

namespace
{

const QString ParamsEntry = QStringLiteral("params.xml");
const QString PasswordKey = QStringLiteral("proxy_password");

QDomElement ParamsElement(const QDomDocument &document)
{
    QDomElement params = document.documentElement();
    if (params.isNull() || params.tagName() != QLatin1String("params"))
        throw EConfigError(QStringLiteral("params.xml: the document element \"params\" is missing"));
    return params;
}

QString Text(const QDomElement &params, const QString &key)
{
    const QDomElement element = params.firstChildElement(key);
    if (element.isNull())
        throw EConfigError(QStringLiteral("params.xml: the setting \"%1\" is missing").arg(key));
    if (!element.hasAttribute(QStringLiteral("value")))
        throw EConfigError(QStringLiteral("params.xml: the setting \"%1\" has no value").arg(key));
    return element.attribute(QStringLiteral("value"));
}

int Integer(const QDomElement &params, const QString &key)
{
    const QString text = Text(params, key);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw EConfigError(QStringLiteral("params.xml: the setting \"%1\" is not a whole number: \"%2\"").arg(key, text));
    return value;
}

bool Boolean(const QDomElement &params, const QString &key)
{
    const QString text = Text(params, key);
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw EConfigError(QStringLiteral("params.xml: the setting \"%1\" is neither true nor false: \"%2\"").arg(key, text));
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Puts the proxy password into the secret store. False when there is no store: the password
// then lives for this session only and params.xml keeps whatever it held.
bool StoreProxyPassword(const QString &password)
{
    ISecretStore &store = SecretStore();
    if (password.isEmpty()) {
        if (store.IsAvailable())
            store.Remove(PasswordKey);
        return true;
    }
    return store.Write(PasswordKey, password);
}

} // namespace

void TRequest::LoadParams()
{
    const QDomDocument document = LoadMainXml(ParamsEntry);
    const QDomElement params = ParamsElement(document);
    Lang = Text(params, QStringLiteral("lng"));
    ApplyPageLanguage();
    AdvertsPerPage = Integer(params, QStringLiteral("advapp"));
    ThreadsPerPage = Integer(params, QStringLiteral("mailapp"));
    FontName = Text(params, QStringLiteral("font"));
    UpdateStamp = Text(params, QStringLiteral("update"));
    ProxyUse = Boolean(params, QStringLiteral("proxy_use"));
    ProxyAuth = Boolean(params, QStringLiteral("proxy_auth"));
    Proxy.Address = Text(params, QStringLiteral("proxy_adress"));
    Proxy.Port = Integer(params, QStringLiteral("proxy_port"));
    Proxy.UserName = Text(params, QStringLiteral("proxy_username"));
    const QString legacyPassword = Text(params, PasswordKey);
    CountryId = Text(params, QStringLiteral("id_country"));
    RegionId = Text(params, QStringLiteral("id_region"));
    CurrencyId = Text(params, QStringLiteral("id_currency"));
    Location = Text(params, QStringLiteral("location"));
    SkinName = Text(params, QStringLiteral("skin_name"));

    // A password still in the file (written by an older version) moves to the secret store;
    // ApplyProxy then blanks it in the file, or leaves the file alone when there is no store.
    if (!legacyPassword.isEmpty())
        Proxy.Password = legacyPassword;
    else
        Proxy.Password = SecretStore().Read(PasswordKey).value_or(QString());

    ApplyProxy(ProxyUse, ProxyAuth);
    if (OnFontChange)
        OnFontChange();
}

void TRequest::SaveParam(const QString &key, const QString &value)
{
    QDomDocument document = LoadMainXml(ParamsEntry);
    QDomElement params = ParamsElement(document);
    QDomElement element = params.firstChildElement(key);
    // Every start stores the six proxy keys again; a value already there is not worth a
    // synced rewrite of the whole archive.
    if (!element.isNull() && element.hasAttribute(QStringLiteral("value")) && element.attribute(QStringLiteral("value")) == value)
        return;
    if (element.isNull())
        element = params.appendChild(document.createElement(key)).toElement();
    element.setAttribute(QStringLiteral("value"), value);
    // The document is serialised as UTF-8 whatever it declared when read, so the declaration
    // must say so too, or the next read would decode it wrongly.
    const QDomNode first = document.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        document.removeChild(first);
    document.insertBefore(document.createProcessingInstruction(QStringLiteral("xml"),
                                                               QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")),
                          document.firstChild());
    WriteMainEntry(ParamsEntry, document.toByteArray(1));
}

void TRequest::ApplyProxy(bool use, bool auth)
{
    TProxySettings view;
    if (use) {
        view.Address = Proxy.Address;
        view.Port = Proxy.Port;
        if (auth) {
            view.UserName = Proxy.UserName;
            view.Password = Proxy.Password;
        }
    }
    ProxyUse = use;
    ProxyAuth = auth;
    TNetwork::Instance().SetProxy(view);
    if (Browser)
        Browser->ApplyProxy(view);

    SaveParam(QStringLiteral("proxy_use"), BoolText(use));
    SaveParam(QStringLiteral("proxy_auth"), BoolText(auth));
    SaveParam(QStringLiteral("proxy_adress"), Proxy.Address);
    SaveParam(QStringLiteral("proxy_port"), QString::number(Proxy.Port));
    SaveParam(QStringLiteral("proxy_username"), Proxy.UserName);
    if (StoreProxyPassword(Proxy.Password))
        SaveParam(PasswordKey, QString());
}

void TRequest::SetFont(const QString &name)
{
    FontName = name;
    SaveParam(QStringLiteral("font"), name);
    if (OnFontChange)
        OnFontChange();
}

void TRequest::SetSkin(const QString &name)
{
    // A skin that does not load must not become the setting, or the next start would fail
    // on it; the skin object keeps the previous skin in force.
    const QString previous = SkinName;
    SkinName = name; // before the load: its change notification rebuilds the menu ticks
    if (Skin) {
        try {
            Skin->Load(name);
        } catch (...) {
            SkinName = previous;
            throw;
        }
    }
    SaveParam(QStringLiteral("skin_name"), name);
}

void TRequest::SetPageSize(int count)
{
    Page = 1;
    if (PageKind == 4) {
        SaveParam(QStringLiteral("mailapp"), QString::number(count));
        ThreadsPerPage = count;
    } else {
        AdvertsPerPage = count;
        SaveParam(QStringLiteral("advapp"), QString::number(count));
    }
    Navigate();
}

int TRequest::PageSizeChoice(int choice) const
{
    return (PageKind == 4 ? 25 : 10) * choice;
}

int TRequest::CurrentPageSize() const
{
    return PageKind == 4 ? ThreadsPerPage : AdvertsPerPage;
}

void TRequest::SetCountry(const QString &value)
{
    CountryId = value;
    SaveParam(QStringLiteral("id_country"), value);
}

void TRequest::SetRegion(const QString &value)
{
    RegionId = value;
    SaveParam(QStringLiteral("id_region"), value);
}

void TRequest::SetCurrency(const QString &value)
{
    CurrencyId = value;
    SaveParam(QStringLiteral("id_currency"), value);
}

void TRequest::SetLocation(const QString &value)
{
    Location = value;
    SaveParam(QStringLiteral("location"), value);
}
