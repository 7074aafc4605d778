/*
 * Builds and searches the main menu tree. LoadFromXml clears the tree and FillList turns every
 * child element, whatever its tag, into an entry, recursing into elements that have children so
 * nesting in the file becomes nesting of lists; lists own their entries through unique_ptr.
 * FindByCommand searches depth first, and AddItem uses it to attach an extra entry under an
 * existing one.
 */
#include "MenuData.h"

// Defined here, where TMenuDataItem is complete, since the header declares the list before the
// item its unique_ptrs destroy.
TMenuDataList::~TMenuDataList() = default;

TMenuDataItem *TMenuDataList::AddEntry()
{
    FItems.push_back(std::make_unique<TMenuDataItem>());
    return FItems.back().get();
}

TMenuDataItem *TMenuDataList::FindByCommand(const QString &command) const
{
    for (const auto &item : FItems) {
        // An entry is checked before its sub-list, so a parent wins over a descendant with the
        // same command.
        if (item->Command == command)
            return item.get();
        if (item->SubItems)
            if (TMenuDataItem *found = item->SubItems->FindByCommand(command))
                return found;
    }
    return nullptr;
}

namespace
{
void FillList(TMenuDataList &list, const QDomElement &parent, const QString &titleAttribute)
{
    const QString commandAttribute = QStringLiteral("command");
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        TMenuDataItem *item = list.AddEntry();
        item->Title = child.attribute(titleAttribute);
        item->Command = child.attribute(commandAttribute);
        // A sub-list is made only for an element with child elements, so leaf entries keep
        // SubItems null and SubCount 0.
        if (!child.firstChildElement().isNull()) {
            item->SubItems = std::make_unique<TMenuDataList>();
            FillList(*item->SubItems, child, titleAttribute);
        }
    }
}
} // namespace

void TMenuData::LoadFromXml(const QDomElement &menuElement, const QString &languageCode)
{
    Items.Clear();
    // A missing title attribute for the language leaves the title empty.
    FillList(Items, menuElement, QStringLiteral("name_") + languageCode);
}

void TMenuData::AddItem(const QString &parentCommand, const QString &command, const QString &title)
{
    TMenuDataItem *parent = Items.FindByCommand(parentCommand);
    if (!parent)
        return;
    if (!parent->SubItems)
        parent->SubItems = std::make_unique<TMenuDataList>();
    TMenuDataItem *item = parent->SubItems->AddEntry();
    item->Command = command;
    item->Title = title;
}
