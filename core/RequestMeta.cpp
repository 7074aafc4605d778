// What every page reports back through its Meta block, the log-in state derived from it and
// the choice of the server at start.
#include "Request.h"

#include "Globals.h"
#include "Log.h"
#include "NavigateWait.h"
#include "WebView.h"
#include "config/Data.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QUrl>

namespace
{
template <typename... TArgs, typename THandler>
void Raise(const THandler &slot, TArgs &&...args)
{
    // A copy, so that a handler may replace itself while it runs.
    if (auto handler = slot)
        handler(std::forward<TArgs>(args)...);
}

// The server names a style sheet of the skin; anything but a plain file name would let a
// page reach files outside the skin folder.
bool IsPlainFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

// A base address the client can put script names behind.
bool IsServerBase(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
           && !url.host().isEmpty() && address.endsWith(QLatin1Char('/'));
}

// Numbers the server reports; a value that is not one leaves the previous value in place.
bool ReadNumber(const QString &name, const QString &content, int &field)
{
    bool ok = false;
    const int value = content.toInt(&ok, 10);
    if (!ok) {
        Log::Write(QStringLiteral("page meta %1: not a number, kept %2").arg(name).arg(field));
        return false;
    }
    field = value;
    return true;
}
}

// Texts of the update offer from the text table.
QString TRequest::HintText(const QString &key) const
{
    return Data ? Data->Hints.Translate(key) : QString();
}

void TRequest::ReadPageMeta()
{
    Raise(OnCaption, 1, QString());
    Raise(OnCaption, 2, QString());
    PageInfoValid = false;
    bool offerUpdate = false;

    const IWebView::TMetaBlock meta = Browser ? Browser->MetaBlock() : IWebView::TMetaBlock();
    for (const auto &[name, content] : meta) {
        if (name == QLatin1String("server")) {
            // Once chosen, the server stays until the process ends, even when a late answer of
            // another candidate arrives.
            if (ServerResolved) {
                Log::Write(QStringLiteral("page meta server after the selection ended: ignored"));
            } else if (!IsServerBase(content)) {
                Log::Write(QStringLiteral("page meta server is not a base address: ignored"));
            } else {
                BaseUrl = content;
                ServerResolved = true;
                ShowPage(0);
                Raise(OnServerResolved);
            }
        }
        if (name == UpdateChannel && content.compare(UpdateStamp, Qt::CaseSensitive) > 0)
            offerUpdate = true;
        if (name == QLatin1String("rows_count"))
            ReadNumber(name, content, RowsCount);
        if (name == QLatin1String("pages_count"))
            ReadNumber(name, content, PagesCount);
        if (name == QLatin1String("current_page") && ReadNumber(name, content, Page))
            PageInfoValid = true;
        if (name == QLatin1String("username"))
            SetUserName(content);
        if (name == QLatin1String("user_company"))
            UserCompany = content;
        if (name == QLatin1String("fio"))
            UserFullName = content;
        if (name == QLatin1String("caption"))
            Raise(OnCaption, 1, content);
        if (name == QLatin1String("caption2"))
            Raise(OnCaption, 2, content);
        if (name == QLatin1String("css"))
            AddSkinStyleSheet(content);
    }

    Raise(OnPageLoaded);

    if (Browser && Browser->CanFocus())
        Browser->Focus();

    if (offerUpdate) {
        const auto ask = OnUpdateOffer;
        if (!ask) {
            Log::Write(QStringLiteral("update offered, nobody to ask"));
        } else if (ask(HintText(QStringLiteral("update_message_header")),
                       HintText(QStringLiteral("update_message_text")))) {
            if (RunUpdateHook)
                Raise(RunUpdateHook);
            else
                Log::Write(QStringLiteral("update accepted, no update procedure installed"));
        } else if (QuitApplication) {
            Raise(QuitApplication);
        } else {
            QCoreApplication::quit();
        }
    }

    if (!ServerResolved)
        TryNextServer();
}

void TRequest::AddSkinStyleSheet(const QString &name)
{
    const QString folder = AppDir + QStringLiteral("skins/") + SkinName + QLatin1Char('/');
    QString path = folder + QStringLiteral("skin.css");
    if (IsPlainFileName(name) && QFile::exists(folder + name + QStringLiteral(".css")))
        path = folder + name + QStringLiteral(".css");
    else if (!IsPlainFileName(name))
        Log::Write(QStringLiteral("page meta css is not a plain file name: skin.css instead"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Log::Write(QStringLiteral("style sheet %1 cannot be read").arg(path));
        return;
    }
    if (Browser)
        Browser->AddStyleSheet(QString::fromUtf8(file.readAll()));
}

void TRequest::SetUserName(const QString &name)
{
    // The same name again changes nothing: a server that repeats "username" on every page
    // would otherwise reload the page for ever and restart the notifier each time.
    if (!name.isEmpty() && name == UserName)
        return;

    UserName = name;
    if (name.isEmpty()) {
        if (NotifierTimer)
            NotifierTimer->stop();
        Raise(OnLogout);
        return;
    }
    Raise(OnLogin);
    NotifierTime = 0;
    if (NotifierTimer)
        NotifierTimer->start();
    Navigate();
}

void TRequest::WaitForServerCheck()
{
    if (!Browser)
        return;
    const QString url = ServerCandidates().value(ServerIndex) + QStringLiteral("check_server.php");
    // The answer is read by ReadPageMeta (or the navigate-error handler) inside the wait or,
    // when the time ran out, whenever it arrives.
    if (WaitForPage)
        WaitForPage(*Browser, url, ServerWaitMs);
    else
        NavigateWait(*Browser, url, ServerWaitMs);
}

void TRequest::BeginServerSelection()
{
    if (!ServerResolved)
        WaitForServerCheck();
}

void TRequest::TryNextServer()
{
    // A failure reported after the choice was made must not start the selection again.
    if (ServerResolved)
        return;
    ++ServerIndex;
    if (ServerIndex > 2) {
        ServerResolved = true;
        ShowPage(0);
        Raise(OnServerResolved);
        return;
    }
    WaitForServerCheck();
}
