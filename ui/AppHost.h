#pragma once

#include <exception>
#include <functional>

class QWidget;

// What Run offers the windows it creates: the answer to a second start of the program and the
// one place that reports a failure caught at the edge of an event.
namespace AppHost
{

// Called on the user-interface thread each time a second start asks this client to come to
// the front. Installing a handler replaces the previous one; an empty one ignores requests.
void SetWakeHandler(std::function<void()> handler);
bool HasWakeHandler();

// Restores a minimised window to its previous state, shows it and brings it to the foreground.
void BringToFront(QWidget *window);

// Called with every exception an event handler lets escape; the client keeps running.
// The default shows the message in a plain-text message box.
void SetErrorHandler(std::function<void(const std::exception &)> handler);

// For Run: hands a wake request or a caught failure to the installed handler.
void DispatchWake();
void ReportError(const std::exception &error);

}
