/*
 * Finds the loaded skin's icon sections and paints buttons from them. DrawSkinButton turns the
 * button's state into draw flags and asks SkinIconSection for the section. The skin draws the
 * piece when one exists for that index and state; otherwise an outline and the text stand in.
 */
#include "SkinButton.h"

#include "core/Errors.h"
#include "core/Request.h"
#include "skin/Skin.h"

#include <QAbstractButton>
#include <QPainter>

const TIconParam *SkinIconSection(const QString &name)
{
    const TRequest *request = Request();
    if (!request || !request->Skin)
        return nullptr;
    try {
        return &request->Skin->IconParams.Find(name);
    } catch (const EQuillmartError &) {
        // Painting must never fail; a skin without the section shows plain buttons.
        return nullptr;
    }
}

void DrawSkinButton(QPainter &painter, const QAbstractButton &button, const QString &section, int imageIndex,
                    const QString &text, bool forceChecked)
{
    TDrawStates flags;
    if (!button.isEnabled())
        flags |= TDrawState::Disabled;
    if (button.isDown())
        flags |= TDrawState::Selected;
    if (button.isChecked() || forceChecked)
        flags |= TDrawState::Checked;
    if (button.underMouse())
        flags |= TDrawState::Hot;
    const TIconParam *icons = SkinIconSection(section);
    // The piece is looked up for the exact state the flags map to, so a skin lacking one state's
    // piece falls back for that state alone.
    if (icons && imageIndex >= 0 && imageIndex < int(icons->Pieces.size())
        && !icons->Pieces[size_t(imageIndex)][size_t(TIconParam::StateOf(flags))].isNull()) {
        icons->DrawButton(imageIndex, QPoint(0, 0), flags, painter, text);
        return;
    }
    painter.setPen(button.palette().color(button.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    if (flags & (TDrawState::Checked | TDrawState::Selected | TDrawState::Hot))
        painter.drawRect(button.rect().adjusted(0, 0, -1, -1));
    painter.drawText(button.rect(), Qt::AlignCenter, text);
}
