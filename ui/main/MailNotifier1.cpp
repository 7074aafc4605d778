#include "MailNotifier1.h"

#include <QCloseEvent>

namespace
{
TMailNotifier1 *TheNotifier = nullptr;
}

TMailNotifier1::TMailNotifier1()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("MailNotifier1"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Off screen until a popup is due, so an accidental show never covers anything.
    setGeometry(-10000, -10000, 1, 1);
    TheNotifier = this;
}

void TMailNotifier1::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}

TMailNotifier1 *MailNotifier1()
{
    return TheNotifier;
}
