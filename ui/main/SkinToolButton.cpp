/*
 * Paints a tool button from the skin. paintEvent finds the section named by Section, builds flags
 * from the pressed, checked, disabled and hover states, and has the skin draw the piece with the
 * translated text.
 */
#include "SkinToolButton.h"

#include "UiText.h"
#include "core/Request.h"
#include "skin/Skin.h"

#include <QPainter>

TSkinToolButton::TSkinToolButton(const char *name, const QString &section, int imageIndex, QWidget *parent)
    : QToolButton(parent)
    , Section(section)
    , ImageIndex(imageIndex)
{
    setObjectName(QLatin1String(name));
    setAutoRaise(true);
}

void TSkinToolButton::paintEvent(QPaintEvent *event)
{
    // A separator draws only a frame in the window text colour, without any skin lookup.
    if (Separator) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    const TRequest *request = Request();
    const TIconParam *icons = nullptr;
    if (request && request->Skin) {
        // There is no break, so when names repeat the last matching section wins.
        for (const TIconParam &item : request->Skin->IconParams.Items)
            if (item.Section == Section)
                icons = &item;
    }
    // Only state slot 0 is tested, so a button without that piece gets Qt's ordinary painting.
    if (!icons || ImageIndex < 0 || ImageIndex >= int(icons->Pieces.size()) || icons->Pieces[size_t(ImageIndex)][0].isNull()) {
        QToolButton::paintEvent(event);
        return;
    }
    TDrawStates flags;
    if (isDown())
        flags |= TDrawState::Selected;
    if (isChecked())
        flags |= TDrawState::Checked;
    if (!isEnabled())
        flags |= TDrawState::Disabled;
    if (underMouse())
        flags |= TDrawState::Hot;
    QPainter painter(this);
    painter.setFont(font());
    icons->DrawButton(ImageIndex, QPoint(0, 0), flags, painter, TextKey.isEmpty() ? QString() : UiText(TextKey));
}
