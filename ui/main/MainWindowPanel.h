#pragma once

#include "skin/SkinPanelLook.h"

#include <QWidget>

// A skinned panel of the main window: takes a panel section of the skin, paints its frame
// and sizes itself on the sides its alignment leaves to it.
class TMainWindowPanel : public QWidget, public ISkinPanel
{
    Q_OBJECT
public:
    TMainWindowPanel(const char *name, TAlign align, QWidget *parent);

    void ApplyPanelSkin(int innerWidth, int innerHeight, int borderLeft, int borderTop, int borderRight,
                        int borderBottom, const QImage &piece, qint32 color, int fontSize, qint32 fontColor) override;
    QColor Color() const { return FLook.Color; }
    const TSkinPanelLook &Look() const { return FLook; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TSkinPanelLook FLook;
    TAlign FAlign;
};
