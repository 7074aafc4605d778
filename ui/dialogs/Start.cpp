/*
 * Shows the splash window and drives the main window's start-up from it. The constructor shows the
 * splash and starts a timer set to StartWaits().Splash. On timeout, Button1Click builds the main
 * window's settings and menu, then pauses for StartWaits().Pause while events run. It shows the
 * main window unless the client starts in the tray, begins server selection and closes, which
 * deletes the splash. A failure in the build step is reported and quits the client.
 */
#include "Start.h"

#include "ui/AppHost.h"
#include "core/Globals.h"
#include "core/Log.h"
#include "core/Request.h"
#include "core/Product.h"
#include "ui/main/Form1.h"
#include "ui/main/LinkLabel.h"
#include "ui/main/Pause.h"
#include "ui/main/UiText.h"
#include "ui/main/WebBrowser.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

TStartWaits &StartWaits()
{
    // One instance shared by every caller, so wait lengths set before a TStart is built are the
    // ones it uses.
    static TStartWaits waits;
    return waits;
}

TStart::TStart(TForm1 *owner)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint)
    , FOwner(owner)
{
    setObjectName(QStringLiteral("Start"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(500, 400);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 500, 400);
    Image1->setPixmap(QPixmap(QStringLiteral(":/dialogs/splash.png")));

    TntLabel4 = new TLinkLabel(this);
    TntLabel4->setObjectName(QStringLiteral("TntLabel4"));
    TntLabel4->setText(Product().VendorSite);
    TntLabel4->move(13, 375);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(true);
    font.setUnderline(true);
    TntLabel4->setFont(font);
    TntLabel4->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    TntLabel4->adjustSize();
    connect(TntLabel4, &TLinkLabel::clicked, this, &TStart::TntLabel4Click);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(StartWaits().Splash);
    connect(Timer1, &QTimer::timeout, this, &TStart::Timer1Timer);
    Timer1->start();
    show();
}

void TStart::Timer1Timer()
{
    // Stopped first because Button1Click runs events during its pause, and a repeating timer could
    // start the start-up a second time.
    Timer1->stop();
    Button1Click();
}

void TStart::Button1Click()
{
    setUpdatesEnabled(false);
    try {
        Log::Write(QStringLiteral("start: main window start-up"));
        FOwner->FormCreate();
        FOwner->CreateMenu();
    } catch (const std::exception &error) {
        // Without its settings, texts or menu the client would run half-built: say why and end.
        setUpdatesEnabled(true);
        hide();
        AppHost::ReportError(error);
        close();
        FOwner->Quit();
        return;
    }
    PauseWithEvents(StartWaits().Pause);
    setUpdatesEnabled(true);
    FOwner->setUpdatesEnabled(false);
    if (!StartInTray)
        FOwner->ShowStarted();
    FOwner->Webbrowser1->setVisible(true);
    // QList::value returns an empty string for an out-of-range ServerIndex, so this log line
    // cannot fail.
    Log::Write(QStringLiteral("start: server check %1").arg(ServerCandidates().value(ServerIndex)));
    // Drawing resumes before the check: the wait lets the window paint and take the page.
    FOwner->setUpdatesEnabled(true);
    if (TRequest *request = Request())
        request->BeginServerSelection();
    Log::Write(QStringLiteral("start: splash closes"));
    // With WA_DeleteOnClose set, close also deletes the splash, so nothing may touch its members
    // after this call.
    close();
}

void TStart::TntLabel4Click()
{
    OpenExternal(Product().VendorSite);
}
