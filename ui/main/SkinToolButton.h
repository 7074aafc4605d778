#pragma once

#include <QToolButton>

// A tool bar button painted by the skin: the piece of its icon section for its image index
// and state, with an optional centred text. Before a skin is loaded it paints as usual.
class TSkinToolButton : public QToolButton
{
    Q_OBJECT
public:
    TSkinToolButton(const char *name, const QString &section, int imageIndex, QWidget *parent);

    QString Section;
    int ImageIndex = 0;
    bool Separator = false;
    QString TextKey; // the text drawn on the button (a key of the text table); empty for none

protected:
    void paintEvent(QPaintEvent *event) override;
};
