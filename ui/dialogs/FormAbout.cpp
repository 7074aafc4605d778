/*
 * Builds the About dialog by hand: a full-size background image, labels filled from the text
 * table, a link to the vendor site, a version line and an OK button. It is then centred on the
 * primary screen. VersionLine accepts one to four dotted unsigned numbers and pads them to four.
 * The dialog accepts itself when it loses activation after having been active once.
 */
#include "FormAbout.h"

#include "core/Product.h"
#include "ui/main/LinkLabel.h"
#include "ui/main/UiText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#ifndef QM_VERSION_TEXT
// Without a version supplied by the build the text is empty, so VersionLine returns an empty line
// and the version label stays blank.
#define QM_VERSION_TEXT ""
#endif

namespace
{
QLabel *MakeLabel(QWidget *parent, const char *name, int x, int y, bool bold = false)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Tahoma"));
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    label->move(x, y);
    return label;
}
}

TFormAbout::TFormAbout(QWidget *owner)
    : QDialog(owner, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("FormAbout"));
    setFixedSize(500, 400);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 500, 400);
    Image1->setPixmap(QPixmap(QStringLiteral(":/dialogs/about.png")));
    TntLabel1 = MakeLabel(this, "TntLabel1", 13, 301, true);
    TntLabel2 = MakeLabel(this, "TntLabel2", 13, 320);
    TntLabel3 = MakeLabel(this, "TntLabel3", 13, 339);
    TntLabel4 = new TLinkLabel(this);
    TntLabel4->setObjectName(QStringLiteral("TntLabel4"));
    QFont linkFont(QStringLiteral("Tahoma"));
    linkFont.setUnderline(true);
    TntLabel4->setFont(linkFont);
    TntLabel4->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    TntLabel4->move(13, 375);
    connect(TntLabel4, &TLinkLabel::clicked, this, &TFormAbout::TntLabel4Click);
    TntLabelVersion = MakeLabel(this, "TntLabelVersion", 119, 191);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(417, 369, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    TntLabel1->setText(UiText(QStringLiteral("about_1")));
    TntLabel2->setText(UiText(QStringLiteral("about_2")));
    TntLabel3->setText(UiText(QStringLiteral("about_3")));
    TntLabel4->setText(UiText(QStringLiteral("about_4")));
    // The library carries its version from the build, so no file needs to be found and read.
    TntLabelVersion->setText(VersionLine(UiText(QStringLiteral("about_version")), QStringLiteral(QM_VERSION_TEXT)));
    // The labels are placed with move, not a layout, so each is sized to its final text only after
    // that text is set.
    for (QLabel *label : {TntLabel1, TntLabel2, TntLabel3, static_cast<QLabel *>(TntLabel4), TntLabelVersion})
        label->adjustSize();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TFormAbout::VersionLine(const QString &prefix, const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 4)
        return {};
    for (const QString &part : parts) {
        bool ok = false;
        part.toUInt(&ok);
        if (!ok)
            return {};
    }
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return prefix + QLatin1Char(' ') + parts.join(QLatin1Char('.'));
}

void TFormAbout::TntLabel4Click()
{
    OpenExternal(Product().VendorSite);
}

void TFormAbout::changeEvent(QEvent *event)
{
    // Clicking anywhere else closes the window, as if OK was pressed.
    if (event->type() == QEvent::ActivationChange) {
        // FWasActive ignores a deactivation that arrives before the dialog was ever active, which
        // would otherwise close it as it opens.
        if (isActiveWindow())
            FWasActive = true;
        else if (FWasActive && isVisible())
            accept();
    }
    QDialog::changeEvent(event);
}

void ShowAbout(QWidget *owner)
{
    TFormAbout about(owner);
    // exec blocks in a local event loop, and the stack-held dialog is destroyed when it returns.
    about.exec();
}
