/*
 * Keeps the category tree read from tabs.xml and which of its rows are open. LoadFromXml validates
 * every row into a separate list and swaps it in only when all rows pass, then reopens the branch
 * of SelectedId and renders the row images, which raises OnChange. Select closes every row below
 * level 0 and opens the branch of the new selection; RowHeight turns visibility and level into the
 * height a view lays out.
 */
#include "Tabs.h"

#include "core/Errors.h"
#include "skin/Skin.h"

#include <QSet>

TTabs::~TTabs() = default;

TTab *TTabs::AddTab()
{
    FItems.push_back(std::make_unique<TTab>());
    return FItems.back().get();
}

namespace
{
qint32 RequiredInteger(const QDomElement &row, int rowNumber, const QString &name)
{
    // Leading and trailing spaces are allowed, so " 5 " reads as 5, while a present but empty
    // attribute fails as non-integer; rowNumber counts child elements from 1.
    if (!row.hasAttribute(name))
        throw EConfigError(QStringLiteral("tabs.xml, category %1: the attribute \"%2\" is missing")
                               .arg(rowNumber)
                               .arg(name));
    const QString text = row.attribute(name);
    bool ok = false;
    const qint32 value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConfigError(QStringLiteral("tabs.xml, category %1: the attribute \"%2\" is not an integer: \"%3\"")
                               .arg(rowNumber)
                               .arg(name, text));
    return value;
}
} // namespace

void TTabs::LoadFromXml(const QDomElement &element, const QString &languageCode)
{
    // Built aside and swapped in, so a broken file leaves the categories that were shown.
    std::vector<std::unique_ptr<TTab>> rows;
    const QString titleAttribute = QStringLiteral("name_") + languageCode;
    int rowNumber = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        ++rowNumber;
        auto tab = std::make_unique<TTab>();
        tab->IdTab = RequiredInteger(child, rowNumber, QStringLiteral("id_tab"));
        tab->IdSubTab = RequiredInteger(child, rowNumber, QStringLiteral("id_sub_tab"));
        tab->Level = RequiredInteger(child, rowNumber, QStringLiteral("level"));
        // The skin defines rows for exactly three levels.
        if (tab->Level < 0 || tab->Level > 2)
            throw EConfigError(QStringLiteral("tabs.xml, category %1: the level %2 is outside 0..2")
                                   .arg(rowNumber)
                                   .arg(tab->Level));
        tab->Name = child.attribute(titleAttribute);
        // Only top-level rows start open; Expand then reopens the branch of the kept selection.
        tab->Visible = tab->Level == 0;
        rows.push_back(std::move(tab));
    }
    FItems = std::move(rows);
    Expand(SelectedId);
    RenderImages();
}

void TTabs::RenderImages()
{
    // Without a skin the images stay as they were, yet OnChange is still raised.
    if (Skin) {
        const QString font = FontName ? FontName() : QString();
        for (const auto &tab : FItems)
            for (int state = 0; state < 4; ++state)
                Skin->TabParams.DrawTab(tab->Level, state, tab->Images[size_t(state)], font, tab->Name);
    }
    RaiseChange();
}

const QImage &TTabs::GetImage(int index, int state) const
{
    // Both lookups use at, so a bad row or a state outside 0..3 throws std::out_of_range.
    return FItems.at(size_t(index))->Images.at(size_t(state));
}

void TTabs::Select(qint32 id)
{
    // Closing every row below level 0 first keeps a previously opened branch from staying open
    // beside the new one.
    for (const auto &tab : FItems)
        if (tab->Level != 0)
            tab->Visible = false;
    SelectedId = id;
    Expand(id);
    RaiseChange();
}

// Example: rows 1 (top), 2 and 4 under 1, 3 under 2; Expand(2) opens 3 as a child of 2, follows
// 2's parent 1 and opens 2 and 4, then stops at 0.
void TTabs::Expand(qint32 key)
{
    // Walks up with a work list and a visited set: a file with a cycle of parents or
    // repeated ids must neither recurse without end nor overflow the stack.
    QSet<qint32> visited;
    std::vector<qint32> pending{key};
    while (!pending.empty()) {
        const qint32 current = pending.back();
        pending.pop_back();
        if (current == 0 || visited.contains(current))
            continue;
        visited.insert(current);
        for (const auto &tab : FItems) {
            if (tab->IdSubTab == current)
                tab->Visible = true;
            if (tab->IdTab == current)
                pending.push_back(tab->IdSubTab);
        }
    }
}

int TTabs::RowHeight(int index) const
{
    const TTab &tab = *FItems.at(size_t(index));
    // A closed row takes no space, and without a skin no height is known.
    if (!tab.Visible || !Skin)
        return 0;
    return Skin->TabParams.TabHeight(tab.Level);
}

void TTabs::RaiseChange()
{
    if (OnChange)
        OnChange();
}
