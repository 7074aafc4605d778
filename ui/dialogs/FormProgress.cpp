/*
 * Shows a small wait box and runs a submission from its own timer. showEvent starts a 200 ms
 * single-shot timer, so the box is on screen before Timer1Timer calls the submit function. Success
 * accepts both the box and the advertisement form. A thrown exception rejects only the box and
 * reports the error through AppHost.
 */
#include "FormProgress.h"

#include "ui/AppHost.h"
#include "ui/main/UiText.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QTimer>

TFormProgress::TFormProgress(QDialog *form, std::function<void()> submit)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog)
    , FForm(form)
    , FSubmit(std::move(submit))
{
    setObjectName(QStringLiteral("FormProgress"));
    setFixedSize(291, 48);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    TntLabel1 = new QLabel(this);
    TntLabel1->setObjectName(QStringLiteral("TntLabel1"));
    TntLabel1->setTextFormat(Qt::PlainText);
    TntLabel1->setAlignment(Qt::AlignCenter);
    TntLabel1->setGeometry(5, 17, 275, 16);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TFormProgress::Timer1Timer);
    // Without a form the box centres on whatever window is active; with neither it stays where the
    // system puts it.
    QWidget *centreOn = form ? static_cast<QWidget *>(form) : QApplication::activeWindow();
    if (centreOn)
        move(centreOn->window()->geometry().center() - rect().center());
}

void TFormProgress::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Starting the timer on show, not in the constructor, makes the 200 ms count from the moment
    // the box appears.
    Timer1->start();
}

void TFormProgress::Timer1Timer()
{
    Timer1->stop();
    try {
        if (FSubmit)
            FSubmit();
    } catch (const std::exception &error) {
        // The form stays open with what the member typed; only the wait box goes.
        reject();
        AppHost::ReportError(error);
        return;
    }
    // Accepting the box ends the exec in ShowWaitAndSubmit; the form is then accepted so it closes
    // with OK too.
    accept();
    if (FForm)
        FForm->accept();
}

void TFormProgress::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ShowWaitAndSubmit(QDialog *form, std::function<void()> submit)
{
    TFormProgress wait(form, std::move(submit));
    wait.TntLabel1->setText(UiText(QStringLiteral("wait")));
    QApplication::processEvents();
    wait.exec();
}
