#pragma once

#include "skin/Skin.h"

#include <QToolButton>

// A tool-strip button painted entirely by the skin: the piece of its image index in the
// state its flags give, with its text centred when DrawText is set. No default drawing.
class TSkinToolButton : public QToolButton
{
    Q_OBJECT

public:
    // section: "Help", "Scrolls", "Icons" or "Pages". skin: null takes the core object's skin.
    TSkinToolButton(const QString &section, int imageIndex, QWidget *parent = nullptr, TSkin *skin = nullptr);

    // The flags the button shows now (disabled, checked, pressed, hot, focused).
    TDrawStates DrawStates() const;

    QString Section;
    int ImageIndex = 0;
    bool DrawText = false;
    // The page bar draws its current page and page size checked whatever their real state.
    bool ForceChecked = false;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TSkin *FSkin;
};
