#pragma once

#include <QByteArray>
#include <QString>

class IWebView;

// Navigates view and waits up to timeoutMs for that navigation to finish (complete or
// failed) while pending events keep running, so handlers may run nested inside the wait.
// Returns false when the time ran out; the view's own handlers still run when the page
// arrives later.
bool NavigateWait(IWebView &view, const QString &url, int timeoutMs, const QByteArray &postData = {},
                  const QByteArray &extraHeaders = {});
