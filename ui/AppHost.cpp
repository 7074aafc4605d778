/*
 * Keeps two process-wide handlers, one for wake requests and one for failures caught at the edge
 * of an event, each in a function-local static so it exists from its first use. The Set functions
 * replace a handler. DispatchWake and ReportError write to the log first and then call whatever
 * handler is installed. Failures are shown by default in a plain-text critical message box.
 */
#include "AppHost.h"

#include "core/Log.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace AppHost
{
namespace
{
std::function<void()> &WakeHandler()
{
    // Starts empty, so a wake that arrives before any handler is installed is only logged.
    static std::function<void()> handler;
    return handler;
}

void ShowError(const std::exception &error)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillmart"), QString::fromUtf8(error.what()), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::function<void(const std::exception &)> &ErrorHandler()
{
    static std::function<void(const std::exception &)> handler = ShowError;
    return handler;
}
}

void SetWakeHandler(std::function<void()> handler)
{
    WakeHandler() = std::move(handler);
}

bool HasWakeHandler()
{
    return static_cast<bool>(WakeHandler());
}

void BringToFront(QWidget *window)
{
    if (!window)
        return;
    // Only the minimised flag goes: a maximised window comes back maximised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void SetErrorHandler(std::function<void(const std::exception &)> handler)
{
    ErrorHandler() = std::move(handler);
}

void DispatchWake()
{
    // The request is logged before the handler check, so it shows in the log even while an empty
    // handler ignores it.
    Log::Write(QStringLiteral("Run: wake request from a second start"));
    if (WakeHandler())
        WakeHandler()();
}

void ReportError(const std::exception &error)
{
    Log::Write(QStringLiteral("Run: failure caught at the edge of an event: ") + QString::fromUtf8(error.what()));
    if (ErrorHandler())
        ErrorHandler()(error);
}

}
