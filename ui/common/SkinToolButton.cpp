/*
 * A tool button painted wholly by the skin: DrawStates turns the widget's state into draw flags,
 * and paintEvent hands them with the image index to the section's DrawButton.
 */
#include "SkinToolButton.h"

#include "core/Request.h"

#include <QPainter>

TSkinToolButton::TSkinToolButton(const QString &section, int imageIndex, QWidget *parent, TSkin *skin)
    : QToolButton(parent), Section(section), ImageIndex(imageIndex), FSkin(skin)
{
    setAutoRaise(true);
}

TDrawStates TSkinToolButton::DrawStates() const
{
    TDrawStates flags;
    if (!isEnabled())
        flags |= TDrawState::Disabled;
    if (isChecked() || ForceChecked)
        flags |= TDrawState::Checked;
    if (isDown())
        flags |= TDrawState::Selected;
    if (underMouse())
        flags |= TDrawState::Hot;
    if (hasFocus())
        flags |= TDrawState::Focused;
    return flags;
}

void TSkinToolButton::paintEvent(QPaintEvent *)
{
    const TSkin *skin = FSkin ? FSkin : (Request() ? Request()->Skin : nullptr);
    // With no skin available the button paints nothing at all, not even Qt's default look.
    if (!skin)
        return;
    QPainter painter(this);
    painter.setFont(font());
    skin->IconParams.Find(Section).DrawButton(ImageIndex, QPoint(0, 0), DrawStates(), painter,
                                              DrawText ? text() : QString());
}
