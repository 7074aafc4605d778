/*
 * Builds the terms dialog: a web view fills the space above a 37-pixel bar holding a right-aligned
 * OK button. ShowOffer points the view at the server's terms page before showing it modally.
 */
#include "FormOferta.h"

#include "core/Request.h"
#include "ui/main/WebBrowser.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TFormOferta::TFormOferta(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FormOferta"));
    setWindowTitle(QStringLiteral("Quillmart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    EmbeddedWB1 = new TWebBrowser(this);
    EmbeddedWB1->setObjectName(QStringLiteral("EmbeddedWB1"));
    layout->addWidget(EmbeddedWB1, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(37);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(7, 7, 7, 5);
    bar->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(75, 25);
    bar->addWidget(Button1);
    layout->addWidget(Panel1);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    resize(603, 413);
    // Centred on the owner's top-level window; with no owner the dialog stays where the system
    // puts it.
    if (owner)
        move(owner->window()->geometry().center() - rect().center());
}

void ShowOffer(QWidget *owner)
{
    TFormOferta offer(owner);
    if (TRequest *request = Request())
        offer.EmbeddedWB1->Navigate(request->BaseUrl + QStringLiteral("oferta.php?lng=") + request->Lang);
    offer.exec();
}
