/*
 * Turns the addresses of links clicked in the server's pages into application commands. A
 * new-window request from the page is answered by reading the focused link's own href through a
 * script, choosing which address to use, and running it on a later event-loop turn. Run matches
 * the address against a table of command words, checks the colon-separated field count, parses
 * numbers strictly with ToNumber, and calls the matching function of a shared openers table. Hints
 * appear in a single shared plain-text popup that closes on a timer or on any click, key or wheel.
 * Navigation errors raised before a server is settled move the request on to the next server.
 */
#include "LinkCommands.h"

#include "AppHost.h"
#include "WebBrowser.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/Globals.h"
#include "core/Request.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEngineScript>
#include <QToolTip>

#include <limits>

namespace
{
// Read in the application's own script world, so the page cannot stand in for the DOM calls.
const char ActiveLinkScript[] =
    "(function(){var e=document.activeElement;"
    "if(!e||!e.getAttribute)return null;var h=e.getAttribute('href');"
    "if(h===null)return null;return [h,String(e.href)];})()";

// Long enough to read a sentence; the next click or key press ends it sooner.
constexpr int HintShowMs = 6000;

// The rest of the address after a command word, as far as the command reads it.
QString Rest(const QString &address, const QString &word)
{
    // Skips the command word and keeps at most 100 characters, so "theard:42" gives "42".
    return address.mid(word.size(), 100);
}

void OpenSystemDefault(const QString &address)
{
    // Only the four outside schemes reach here; the desktop picks the program.
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

// A plain tool-tip window: the text is never read as markup.
class THintPopup : public QLabel
{
public:
    // WA_DeleteOnClose makes every close, whether from the timer or the event filter, delete the
    // popup, which turns the QPointer in Hint() null. The application-wide filter lets it see
    // events aimed at any widget.
    THintPopup()
        : QLabel(nullptr, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
    {
        setObjectName(QStringLiteral("HintPopup"));
        setAttribute(Qt::WA_DeleteOnClose);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setAutoFillBackground(true);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setMargin(2);
        FTimer.setSingleShot(true);
        FTimer.setInterval(HintShowMs);
        QObject::connect(&FTimer, &QTimer::timeout, this, &QWidget::close);
        qApp->installEventFilter(this);
    }

    void Show(const QString &text, const QRect &place)
    {
        // The place comes from HintRect, and each Show restarts the six-second timer.
        setText(text);
        setGeometry(place);
        show();
        raise();
        FTimer.start();
    }

protected:
    // The filter only closes the popup; the event is still passed on and not consumed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            close();
            break;
        default:
            break;
        }
        return QLabel::eventFilter(watched, event);
    }

private:
    QTimer FTimer;
};

// Only one popup exists at a time; the pointer becomes null by itself once the popup is deleted.
QPointer<THintPopup> &Hint()
{
    static QPointer<THintPopup> hint;
    return hint;
}

using TCommandAction = void (*)(const QString &address, const QStringList &fields, const TLinkOpeners &openers);

// Run requires FieldsNeeded + 1 fields, because index 0 holds the command word itself.
struct TCommand
{
    const char *Word;
    int FieldsNeeded; // fields after the command word
    TCommandAction Action;
};

// A missing opener is only logged, and the command is otherwise dropped.
template <typename TFunction, typename... TArgs>
void Call(const TFunction &opener, const char *what, TArgs... args)
{
    if (opener)
        opener(args...);
    else
        Log::Write(QStringLiteral("link command %1: no window for it yet").arg(QLatin1String(what)));
}

// In the order the words are compared; none is the start of another.
const TCommand Commands[] = {
    {"edit:", 0, [](const QString &a, const QStringList &, const TLinkOpeners &o) {
         // The number is read from the rest of the address, not from the split fields, so
         // "edit:12" gives 12; text that is not a number throws EConvertError.
         Call(o.Edit, "edit", LinkCommands::ToNumber(Rest(a, QStringLiteral("edit:"))));
     }},
    {"oferta:", 0, [](const QString &, const QStringList &, const TLinkOpeners &o) { Call(o.ShowOffer, "oferta"); }},
    {"newtheard:", 2, [](const QString &, const QStringList &f, const TLinkOpeners &o) {
         // "newtheard:3:77" splits into ["newtheard", "3", "77"], which gives tab 3 and user 77.
         const qint32 tab = LinkCommands::ToNumber(f[1]);
         const qint32 user = LinkCommands::ToNumber(f[2]);
         Call(o.OpenNewChat, "newtheard", tab, user);
     }},
    {"img:", 4, [](const QString &, const QStringList &f, const TLinkOpeners &o) {
         // The fields follow the order img:advert:first:count:owner.
         const qint32 advert = LinkCommands::ToNumber(f[1]);
         const qint32 first = LinkCommands::ToNumber(f[2]);
         const qint32 count = LinkCommands::ToNumber(f[3]);
         const qint32 owner = LinkCommands::ToNumber(f[4]);
         Call(o.ShowImageViewer, "img", advert, first, count, owner);
     }},
    {"theard:", 0, [](const QString &a, const QStringList &, const TLinkOpeners &o) {
         Call(o.OpenChat, "theard", LinkCommands::ToNumber(Rest(a, QStringLiteral("theard:"))));
     }},
    {"http://", 0, [](const QString &a, const QStringList &, const TLinkOpeners &o) { Call(o.OpenSystem, "http", a); }},
    {"icq:", 0, [](const QString &a, const QStringList &, const TLinkOpeners &o) { Call(o.OpenSystem, "icq", a); }},
    {"skype:", 0, [](const QString &a, const QStringList &, const TLinkOpeners &o) { Call(o.OpenSystem, "skype", a); }},
    {"mailto:", 0, [](const QString &a, const QStringList &, const TLinkOpeners &o) { Call(o.OpenSystem, "mailto", a); }},
    {"info:", 1, [](const QString &, const QStringList &f, const TLinkOpeners &o) {
         Call(o.ShowUserCard, "info", LinkCommands::ToNumber(f[1]));
     }},
    {"abuse:", 1, [](const QString &, const QStringList &f, const TLinkOpeners &o) {
         Call(o.ShowAbuseDialog, "abuse", LinkCommands::ToNumber(f[1]));
     }},
    {"hint:", 1, [](const QString &, const QStringList &f, const TLinkOpeners &o) { Call(o.ShowHint, "hint", f[1]); }},
};
}

TLinkOpeners &LinkOpeners()
{
    // Built once on first use; only OpenSystem and ShowHint have defaults, and the other openers
    // stay empty until they are set, so Call only logs them.
    static TLinkOpeners openers = [] {
        TLinkOpeners table;
        table.OpenSystem = OpenSystemDefault;
        table.ShowHint = LinkCommands::ShowHint;
        return table;
    }();
    return openers;
}

namespace LinkCommands
{
QStringList SplitFields(const QString &address)
{
    // A trailing colon is dropped, so "info:" gives ["info"] and fails the one-field check instead
    // of passing on an empty number.
    QStringList fields = address.split(QLatin1Char(':'));
    if (address.endsWith(QLatin1Char(':')))
        fields.removeLast();
    return fields;
}

qint32 ToNumber(const QString &text)
{
    // Decimal only: no blanks, no hexadecimal prefix, nothing after the digits.
    int index = 0;
    bool negative = false;
    if (index < text.size() && (text[index] == QLatin1Char('-') || text[index] == QLatin1Char('+'))) {
        negative = text[index] == QLatin1Char('-');
        ++index;
    }
    // An empty text, or a lone sign, is rejected.
    if (index == text.size())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const QChar c = text[index];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        value = value * 10 + (c.unicode() - '0');
        // The running check stops long digit strings before they can overflow; the limit is max +
        // 1 so that "-2147483648" can pass, while "2147483648" is rejected below.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return qint32(value);
}

bool Run(const QString &address, const TLinkOpeners &openers)
{
    // The first matching word wins. Too few fields still counts as handled, and false comes back
    // only when no word matches.
    for (const TCommand &command : Commands) {
        if (!address.startsWith(QLatin1String(command.Word), Qt::CaseSensitive))
            continue;
        const QStringList fields = SplitFields(address);
        if (fields.size() < command.FieldsNeeded + 1) {
            Log::Write(QStringLiteral("link command %1: too few fields, ignored").arg(QLatin1String(command.Word)));
            return true;
        }
        command.Action(address, fields, openers);
        return true;
    }
    return false;
}

QString LinkAddress(const QUrl &requested, const QString &rawHref, const QString &resolvedHref)
{
    // The script returns a null href when no focused link has one. The page's raw href is used
    // only when its resolved form equals the requested URL, so "info:5" reaches Run as written;
    // otherwise the requested URL is used, percent-decoded.
    if (!rawHref.isNull() && QUrl(resolvedHref) == requested)
        return rawHref;
    return QUrl::fromPercentEncoding(requested.toEncoded());
}

QRect HintRect(const QPoint &pointer, const QRect &desktop)
{
    // The box is 200×200, starting 20 pixels below the pointer. With the pointer at (1900, 1000)
    // on a 1920×1080 desktop, the box moves to left 1720 and top 880; left and top are checked
    // last, so they win on a small desktop.
    QRect place(pointer.x(), pointer.y() + 20, 200, 200);
    // With no screen the rectangle is invalid and the box is not clamped.
    if (desktop.isValid()) {
        if (place.right() > desktop.right())
            place.moveRight(desktop.right());
        if (place.bottom() > desktop.bottom())
            place.moveBottom(desktop.bottom());
        if (place.left() < desktop.left())
            place.moveLeft(desktop.left());
        if (place.top() < desktop.top())
            place.moveTop(desktop.top());
    }
    return place;
}

void ShowHint(const QString &text)
{
    // The previous hint is closed, and so deleted, before the new one is made.
    if (Hint())
        Hint()->close();
    const QPoint pointer = QCursor::pos();
    const QScreen *screen = QGuiApplication::screenAt(pointer);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    Hint() = new THintPopup;
    Hint()->Show(text, HintRect(pointer, screen ? screen->availableVirtualGeometry() : QRect()));
}

QWidget *CurrentHint()
{
    return Hint().data();
}
}

// The page's new-window requests and the browser's navigation errors are both routed into this
// object.
TLinkCommands::TLinkCommands(TWebBrowser *browser, QWidget *focusAfter, QObject *parent)
    : QObject(parent)
    , FBrowser(browser)
    , FFocusAfter(focusAfter)
{
    setObjectName(QStringLiteral("LinkCommands"));
    browser->Page()->OnNewWindow = [this](const QUrl &url) { WebBrowser1NewWindow2(url); };
    browser->OnNavigateError = [this](const QString &url, const QString &description) {
        Webbrowser1NavigateError(url, description);
    };
}

void TLinkCommands::WebBrowser1NewWindow2(const QUrl &requested)
{
    if (!FBrowser)
        return;
    // The window itself was refused by the web view; what remains is the link's own text.
    QPointer<TLinkCommands> self(this);
    FBrowser->Page()->runJavaScript(
        QString::fromLatin1(ActiveLinkScript), QWebEngineScript::ApplicationWorld, [self, requested](const QVariant &result) {
            // Anything other than a two-element list gives null strings, and LinkAddress then
            // falls back to the requested URL.
            const QVariantList pair = result.toList();
            const QString address = LinkCommands::LinkAddress(requested, pair.size() == 2 ? pair[0].toString() : QString(),
                                                              pair.size() == 2 ? pair[1].toString() : QString());
            // Commands may open modal windows: never inside the engine's callback.
            QTimer::singleShot(0, self, [self, address] {
                if (self)
                    self->RunLinkCommand(address);
            });
        });
}

void TLinkCommands::RunLinkCommand(const QString &address)
{
    Log::Write(QStringLiteral("link command: %1").arg(address.left(120)));
    try {
        // Run's result is ignored. A std::exception raised by a command is reported, and focus and
        // the LinkHandled signal still follow either way.
        LinkCommands::Run(address, *Openers);
    } catch (const std::exception &error) {
        AppHost::ReportError(error);
    }
    if (FFocusAfter)
        FFocusAfter->setFocus();
    emit LinkHandled(address);
}

void TLinkCommands::Webbrowser1NavigateError(const QString &url, const QString &)
{
    // Once a server was settled, the web view's own error page is all there is to it.
    if (ServerResolved)
        return;
    Log::Write(QStringLiteral("server selection: %1 failed").arg(url));
    // With no request registered, the error is only logged.
    if (TRequest *request = Request())
        request->TryNextServer();
}
