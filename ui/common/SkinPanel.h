#pragma once

#include "skin/Skin.h"
#include "skin/SkinPanelLook.h"

#include <QWidget>

#include <functional>

class QPainter;

// Raised at the end of every paint, with the panel's painter; the owner draws on top.
using TSkinPanleOnPaintEvent = std::function<void(QPainter &ACanvas)>;

// The nine-slice skinned panel the main window is built of. The painting lives in
// TSkinPanelLook; this widget forwards to it and applies the size rules of its alignment.
class TSkinPanel : public QWidget, public ISkinPanel
{
    Q_OBJECT

public:
    explicit TSkinPanel(QWidget *parent = nullptr);

    // Called through TPanelParam::ApplyTo each time a skin is loaded.
    void ApplyPanelSkin(int innerWidth, int innerHeight, int borderLeft, int borderTop, int borderRight,
                        int borderBottom, const QImage &piece, qint32 color, int fontSize, qint32 fontColor) override;

    QString Caption() const { return FLook.Caption; }
    void SetCaption(const QString &caption);
    const QImage &Frame() const { return FLook.Frame; }
    QMargins Padding() const { return FLook.Padding; }
    QColor Color() const { return FLook.Color; }
    QColor FontColor() const { return FLook.FontColor; }
    const TSkinPanelLook &Look() const { return FLook; }

    // Which sides the skin sizes: a panel filling its parent keeps the size it is given,
    // one along the top or bottom gets only a height, one at the left or right only a width.
    TAlign Align = TAlign::None;
    TSkinPanleOnPaintEvent OnPaint;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TSkinPanelLook FLook;
};
