#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QTimer;

// The wait window: a small white box shown while an advertisement form is submitted.
class TFormProgress : public QDialog
{
    Q_OBJECT
public:
    // form: the advertisement form that closes together with this window; submit: its submission.
    TFormProgress(QDialog *form, std::function<void()> submit);

    QLabel *TntLabel1 = nullptr;
    QTimer *Timer1 = nullptr;

    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QDialog *FForm;
    std::function<void()> FSubmit;
};

// Shows the wait window modally; 200 ms after it appears the submission runs, then both
// the wait window and the form close with the result OK.
void ShowWaitAndSubmit(QDialog *form, std::function<void()> submit);
