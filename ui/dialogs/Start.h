#pragma once

#include <QWidget>

class QLabel;
class TLinkLabel;
class QTimer;
class TForm1;

// The waits of the start, in milliseconds. Tests shorten them; the product never changes them.
struct TStartWaits
{
    int Splash = 1000; // from the splash appearing to the start-up
    int Pause = 2000;  // after the language data, before the main window shows
};
TStartWaits &StartWaits();

// The splash window: shown while the program starts; its timer runs the main window's
// start-up, shows the main window and starts the check of the first server candidate.
class TStart : public QWidget
{
    Q_OBJECT
public:
    explicit TStart(TForm1 *owner);

    QLabel *Image1 = nullptr;
    TLinkLabel *TntLabel4 = nullptr;
    QTimer *Timer1 = nullptr;

    void Timer1Timer();
    void Button1Click();
    void TntLabel4Click();

private:
    TForm1 *FOwner;
};
