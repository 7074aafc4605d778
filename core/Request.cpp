/*
 * Sets up and tears down the client core. The constructor creates the tabs, skin and data objects
 * and links the tabs to the skin and to this object's font name; the destructor frees them. Start
 * loads the saved settings, opens the language archive, loads the skin and creates the one-minute
 * timer whose ticks call PollNotifierHook. AttachBrowser routes each completed navigation to
 * ReadPageMeta, and Request and SetRequest keep the one process-wide pointer.
 */
#include "Request.h"

#include "Globals.h"
#include "Network.h"
#include "WebView.h"
#include "config/Data.h"
#include "config/Tabs.h"
#include "skin/Skin.h"

#include <QTimer>

namespace
{
TRequest *TheRequest = nullptr;
}

TRequest::TRequest()
{
    Tabs = new TTabs;
    Skin = new TSkin;
    Data = new TData;
    // The category rows take their look from the skin and the font setting.
    Tabs->Skin = Skin;
    Tabs->FontName = [this] { return FontName; };
}

// The one TRequest lives until the process ends; tests create and destroy their own.
TRequest::~TRequest()
{
    // A timer created with an owner is deleted by that owner, so deleting it here as well would
    // free it twice.
    if (FOwnsNotifierTimer)
        delete NotifierTimer;
    delete Data;
    delete Skin;
    delete Tabs;
}

void TRequest::Start(QObject *timerOwner)
{
    // Start resets the script, so a "cat1" word from ApplyCommandLine takes effect only when
    // applied after Start.
    CategoryScript = QStringLiteral("cat2.php");
    // LoadParams sets Lang and SkinName, which the next three calls use.
    LoadParams();
    OpenLanguageArchive();
    Skin->SetBaseDir(AppDir);
    Skin->Load(SkinName);

    NotifierTimer = new QTimer(timerOwner);
    FOwnsNotifierTimer = timerOwner == nullptr;
    NotifierTimer->setInterval(60000);
    QObject::connect(NotifierTimer, &QTimer::timeout, NotifierTimer, [this] {
        if (auto poll = PollNotifierHook)
            poll();
    });
}

void TRequest::AttachBrowser(IWebView *browser)
{
    Browser = browser;
    if (Browser)
        Browser->OnNavigateComplete = [this] { ReadPageMeta(); };
    ApplyPageLanguage();
}

void TRequest::ApplyPageLanguage()
{
    if (Lang.isEmpty())
        return;
    TNetwork::Instance().SetAcceptLanguage(Lang);
    if (Browser)
        Browser->SetPageLanguage(Lang);
}

void TRequest::ApplyCommandLine(const QStringList &arguments)
{
    for (const QString &word : arguments) {
        if (word == QLatin1String("test2"))
            UpdateChannel = QStringLiteral("test");
        else if (word == QLatin1String("cat1"))
            CategoryScript = QStringLiteral("cat1.php");
        else if (word == QLatin1String("tray"))
            StartInTray = true;
    }
}

TRequest *Request()
{
    return TheRequest;
}

void SetRequest(TRequest *request)
{
    TheRequest = request;
}
