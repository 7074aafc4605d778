// Page addressing: which server page the main web view shows, with its query and posted body.
#include "Request.h"

#include "WebView.h"
#include "platform/TimeZone.h"

namespace
{
// Sent as the extra headers of every main-view navigation, with or without a body.
const QByteArray FormHeader = QByteArrayLiteral("Content-type: application/x-www-form-urlencoded\n\r");

bool IsCopiedUnchanged(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '@': case '!': case '$': case '\'': case '(': case ')': case '*': case '-': case '.': case '_':
        return true;
    default:
        return false;
    }
}

// Body values travel HTML-escaped for "<" and ">" only; the server shows them as HTML.
QByteArray EscapeAngles(QByteArray text)
{
    text.replace('<', "&lt;");
    text.replace('>', "&gt;");
    return text;
}

QByteArray AsParagraphs(QByteArray text)
{
    // Pairs are replaced first so that CR LF gives one paragraph break, not two: "a", CR LF, "b"
    // becomes "<p>a</p><p>b</p>".
    text.replace("\r\n", "</p><p>");
    // Text controls on this platform end lines with a bare line feed.
    text.replace('\n', "</p><p>");
    return "<p>" + text + "</p>";
}
}

QByteArray UrlEncode(const QByteArray &bytes)
{
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray result;
    // Each byte yields at most three characters, so this bounds the result; for example "a b<"
    // becomes "a+b%3C" and byte 0xC3 becomes "%C3".
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (c == '\0')
            break;
        if (IsCopiedUnchanged(c)) {
            result += c;
        } else if (c == ' ') {
            result += '+';
        } else {
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += Hex[byte >> 4];
            result += Hex[byte & 0x0F];
        }
    }
    return result;
}

int TRequest::GmtOffset()
{
    // Read afresh on every call, so each address carries the current bias, and cached in
    // GmtMinutes.
    GmtMinutes = Platform::StandardTimeZoneBias();
    return GmtMinutes;
}

bool TRequest::IsBrowserBusy() const
{
    return Browser && Browser->IsBusy();
}

void TRequest::ClearRequestParams()
{
    RequestParams.clear();
}

void TRequest::AddRequestParam(const QString &name, const QString &value, quint8 kind)
{
    RequestParams.append(TFilterParam{name, value, kind});
}

TFilterParam TRequest::GetRequestParam(int index) const
{
    // The index must lie in 0 to RequestParamCount() - 1.
    return RequestParams.at(index);
}

int TRequest::RequestParamCount() const
{
    return int(RequestParams.size());
}

void TRequest::Navigate()
{
    // For TabId 5, Page 2, Lang "en", AdvertsPerPage 20 and mode "mode=search&id_tab=", this gives
    // "cat2.php?mode=search&id_tab=5&lng=en&page=2&app=20&GMT=" followed by the offset.
    const auto listQuery = [&](const char *mode) {
        return CategoryScript + QLatin1Char('?') + QLatin1String(mode) + QString::number(TabId) + "&lng=" + Lang
               + "&page=" + QString::number(Page) + "&app=" + QString::number(AdvertsPerPage)
               + "&GMT=" + QString::number(GmtOffset());
    };
    QString address;
    switch (PageKind) {
    case 0:
        address = BaseUrl + "main.php";
        break;
    case 1:
        address = BaseUrl + listQuery("mode=search&id_tab=");
        break;
    case 2:
        address = BaseUrl + listQuery("mode=arhiv&id_tab=");
        break;
    case 3:
        address = BaseUrl + listQuery("mode=send&id_tab=");
        break;
    case 4:
        address = BaseUrl + "theards.php?lng=" + Lang + "&page=" + QString::number(Page)
                  + "&app=" + QString::number(ThreadsPerPage) + "&GMT=" + QString::number(GmtOffset());
        break;
    case 8:
    case 10:
        // The add and edit forms differ only in script name and take their page size from
        // ThreadsPerPage.
        address = BaseUrl + (PageKind == 8 ? "add.php" : "edit.php") + "?lng=" + Lang
                  + "&id_tab=" + QString::number(TabId) + "&page=" + QString::number(Page)
                  + "&app=" + QString::number(ThreadsPerPage) + "&GMT=" + QString::number(GmtOffset());
        break;
    case 9:
        address = BaseUrl + "help/index.php?lng=" + Lang;
        break;
    default:
        // Kinds without a page of their own are never stored by the operations below.
        return;
    }

    QByteArray query;
    QByteArray body;
    // Kind 0 extends the address's query, kinds 1 and 2 build the posted body, and other kinds are
    // skipped; only values are percent-encoded, while names go as they are.
    for (const TFilterParam &param : std::as_const(RequestParams)) {
        const QByteArray name = param.Name.toUtf8();
        const QByteArray value = param.Value.toUtf8();
        switch (param.Kind) {
        case 0:
            query += '&' + name + '=' + UrlEncode(value);
            break;
        case 1:
            // Escaping comes before encoding, so "<" is sent as "%26lt%3B".
            body += '&' + name + '=' + UrlEncode(EscapeAngles(value));
            break;
        case 2:
            body += '&' + name + '=' + UrlEncode(AsParagraphs(EscapeAngles(value)));
            break;
        default:
            break;
        }
    }
    // Every posted form ends with "add=add"; a request with no body parameters posts nothing.
    if (!body.isEmpty())
        body += "&add=add";

    // After an add or edit request is built, the state turns into the sent list with no
    // parameters, so a later Navigate, such as paging, shows that list and posts nothing again.
    if (PageKind == 8 || PageKind == 10) {
        PageKind = 3;
        RequestParams.clear();
    }

    if (Browser)
        Browser->Navigate(address + QString::fromUtf8(query), body, FormHeader);
}

void TRequest::ShowPage(int kind)
{
    switch (kind) {
    case 0: case 1: case 2: case 3: case 4: case 9:
        // Switching kind starts at page 1; showing the same kind again keeps the current page.
        if (kind != PageKind)
            Page = 1;
        PageKind = quint8(kind);
        Navigate();
        break;
    // Kinds 5 to 7 navigate directly and leave PageKind and Page as they were, so the next
    // Navigate rebuilds the previous page.
    case 5:
        if (Browser)
            Browser->Navigate(BaseUrl + "login.php?lng=" + Lang);
        break;
    case 6:
        if (Browser)
            Browser->Navigate(BaseUrl + "login.php?lng=" + Lang + "&logout");
        break;
    case 7:
        if (Browser)
            Browser->Navigate(BaseUrl + "edituser.php?lng=" + Lang);
        break;
    default:
        break;
    }
}

void TRequest::ShowTab(int tabId)
{
    TabId = tabId;
    PageKind = 1;
    Page = 1;
    Navigate();
}

void TRequest::GoToPage(int number)
{
    Page = number;
    Navigate();
}

// Form 0 opens the add page, 1 the search list and 2 the edit page, each at page 1; any other
// value re-navigates the current state.
void TRequest::SubmitForm(int formKind)
{
    switch (formKind) {
    case 0:
        Page = 1;
        PageKind = 8;
        break;
    case 1:
        Page = 1;
        PageKind = 1;
        break;
    case 2:
        Page = 1;
        PageKind = 10;
        break;
    default:
        break;
    }
    Navigate();
}
