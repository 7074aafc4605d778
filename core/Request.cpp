#include "Request.h"

#include "Globals.h"
#include "WebView.h"

namespace
{
TRequest *TheRequest = nullptr;
}

TRequest::TRequest() = default;

// The one TRequest lives until the process ends; tests create and destroy their own.
TRequest::~TRequest() = default;

void TRequest::AttachBrowser(IWebView *browser)
{
    Browser = browser;
    if (Browser)
        Browser->OnNavigateComplete = [this] { ReadPageMeta(); };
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
