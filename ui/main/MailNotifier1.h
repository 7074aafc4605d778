#pragma once

#include <QWidget>

// The new-mail popup. Created first at start so that it exists before the main window;
// it never shows itself here and hides rather than closes. Its counts and fading come
// with the messaging windows.
class TMailNotifier1 : public QWidget
{
    Q_OBJECT
public:
    TMailNotifier1();

protected:
    void closeEvent(QCloseEvent *event) override;
};

TMailNotifier1 *MailNotifier1();
