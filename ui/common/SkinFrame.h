#pragma once

#include "skin/SkinFrame.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QWidget;
class TSkin;

// The frame of a borderless skinned window: installed on the window, it removes the system
// frame, paints outline, header band and title with the colours of a form section, and
// turns presses in the band or on the edges into the window manager's move and resize.
class TSkinFrame : public QObject
{
    Q_OBJECT

public:
    enum class TVariant { DragOnly, DragAndResize };

    // section: "Form", "AdvForm" or "OptForm". skin: null takes the core object's skin.
    TSkinFrame(QWidget *window, TVariant variant, const QString &section, TSkin *skin = nullptr);

    void SetTitle(const QString &title);
    QString Title() const { return FTitle; }
    THitArea HitTest(QPoint clientPosition) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const TSkin *CurrentSkin() const;
    bool Press(QPoint position, QPoint globalPosition);
    void Move(QPoint position, QPoint globalPosition);

    QPointer<QWidget> FWindow;
    TVariant FVariant;
    QString FSection;
    TSkin *FSkin;
    QString FTitle;
    // Fallback where the platform offers no system move or resize (offscreen, some X11 setups).
    THitArea FDragging = THitArea::Nowhere;
    QPoint FPressGlobal;
    QRect FPressGeometry;
};
