#pragma once

#include <QDialog>

class QPushButton;
class QWidget;
class TWebBrowser;

// The terms-of-offer window: a web view showing the server's terms page.
class TFormOferta : public QDialog
{
    Q_OBJECT
public:
    explicit TFormOferta(QWidget *owner);

    TWebBrowser *EmbeddedWB1 = nullptr;
    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr;
};

// Opens the terms page (link command "oferta:") modally.
void ShowOffer(QWidget *owner);
