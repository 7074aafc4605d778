#include "NavigateWait.h"

#include "WebView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

bool NavigateWait(IWebView &view, const QString &url, int timeoutMs, const QByteArray &postData,
                  const QByteArray &extraHeaders)
{
    const quint64 before = view.FinishedNavigations();
    view.Navigate(url, postData, extraHeaders);
    if (view.FinishedNavigations() != before)
        return true;

    // The timer only wakes the loop below when nothing else arrives in time.
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (view.FinishedNavigations() == before) {
        if (deadline.hasExpired())
            return false;
        // A coarse timer may fire a little before the deadline; without a new one the wait
        // below would block until some other event came, possibly never.
        if (!wake.isActive())
            wake.start(qMax<qint64>(1, deadline.remainingTime()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
