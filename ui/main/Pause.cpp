/*
 * Waits ms milliseconds inside a local event loop that skips user input.
 */
#include "Pause.h"

#include <QEventLoop>
#include <QTimer>

void PauseWithEvents(int ms)
{
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
