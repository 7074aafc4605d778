#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// What the client does for the links of a server page that ask for a new window. Each
// window a link can open plugs its opener into one table; an entry left empty does nothing,
// so a window arrives by filling its entry.
struct TLinkOpeners
{
    std::function<void(qint32 advertId)> Edit;
    std::function<void()> ShowOffer;
    std::function<void(qint32 tabId, qint32 userId)> OpenNewChat;
    std::function<void(qint32 advertId, qint32 first, qint32 count, qint32 ownerId)> ShowImageViewer;
    std::function<void(qint32 threadId)> OpenChat;
    std::function<void(qint32 userId)> ShowUserCard;
    std::function<void(qint32 advertId)> ShowAbuseDialog;
    // The desktop's default handler of an outside address (browser, mail, messengers).
    std::function<void(const QString &address)> OpenSystem;
    std::function<void(const QString &text)> ShowHint;
};

// The table the main window dispatches through. It starts with the desktop handler and the
// hint popup; the main window adds the offer window, the other windows their own entries.
TLinkOpeners &LinkOpeners();

class QWidget;
class TWebBrowser;

// The main web view's events of this area: the page asks for a new window (refused by the
// view) and the link's command runs; a failed navigation while no server has answered yet
// moves the server selection on to the next candidate.
class TLinkCommands : public QObject
{
    Q_OBJECT
public:
    // focusAfter takes the keyboard focus from the web view after each command.
    TLinkCommands(TWebBrowser *browser, QWidget *focusAfter, QObject *parent = nullptr);

    // The openers used; the process-wide table unless a test installs its own.
    TLinkOpeners *Openers = &LinkOpeners();

    void WebBrowser1NewWindow2(const QUrl &requested);
    void Webbrowser1NavigateError(const QString &url, const QString &description);
    // Runs one command; a failure goes to the central error report.
    void RunLinkCommand(const QString &address);

signals:
    // A link's command has run (or was found to be none).
    void LinkHandled(const QString &address);

private:
    QPointer<TWebBrowser> FBrowser;
    QPointer<QWidget> FFocusAfter;
};

namespace LinkCommands
{
// The address split at every ":"; two adjacent ":" give an empty field, one at the very
// end no extra field.
QStringList SplitFields(const QString &address);
// A 32-bit signed decimal number; anything else throws EConvertError.
qint32 ToNumber(const QString &text);
// Runs the command the address names (case-sensitive, in the order of the command table).
// Returns false when no command word matched; a matching link with too few fields is
// ignored. A bad number throws EConvertError before anything is opened.
bool Run(const QString &address, const TLinkOpeners &openers);

// The text of the link that asked for a window. The page's own attribute text when the
// active element is that link (the engine lower-cases schemes and escapes characters);
// otherwise the requested address, decoded.
QString LinkAddress(const QUrl &requested, const QString &rawHref, const QString &resolvedHref);

// Where the hint popup goes: 200 by 200 pixels, 20 below the pointer, inside the desktop.
QRect HintRect(const QPoint &pointer, const QRect &desktop);
// The plain hint popup near the mouse pointer; hidden at the next click or key press, after
// a few seconds or when the next hint replaces it.
void ShowHint(const QString &text);
// The hint popup now on screen, if any (tests look at it).
class QWidget *CurrentHint();
}
