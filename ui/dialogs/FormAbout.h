#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class TLinkLabel;

// The About window: product texts from the text table and the library's own version.
class TFormAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget *owner);

    QLabel *Image1 = nullptr;
    QLabel *TntLabel1 = nullptr;
    QLabel *TntLabel2 = nullptr;
    QLabel *TntLabel3 = nullptr;
    TLinkLabel *TntLabel4 = nullptr;
    QLabel *TntLabelVersion = nullptr;
    QPushButton *Button1 = nullptr;

    // The version line: the text of "about_version", a blank and major.minor.release.build;
    // empty when the version is unknown.
    static QString VersionLine(const QString &prefix, const QString &version);

    void TntLabel4Click();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool FWasActive = false;
};

// Opens the About window modally (menu command "about1").
void ShowAbout(QWidget *owner);
