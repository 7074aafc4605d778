#pragma once

#include <QDomElement>
#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TSkin;

// One category of the tree; its row is pre-rendered once per state
// (0 normal, 1 under the pointer, 2 focused current row, 3 selected).
class TTab
{
public:
    QString Name;
    std::array<QImage, 4> Images;
    qint32 IdTab = 0;
    qint32 Level = 0;
    qint32 IdSubTab = 0; // IdTab of the parent; 0 at top level
    bool Visible = false;
};

// The category tree from tabs.xml, the selected category and which rows are open.
class TTabs
{
public:
    TTabs() = default;
    TTabs(const TTabs &) = delete;
    TTabs &operator=(const TTabs &) = delete;
    ~TTabs();

    TTab *AddTab();
    // Replaces the list from the children of the "tabs" element. A row without a required
    // attribute, with a non-integer there or with a level outside 0..2 fails the whole load
    // with EConfigError and leaves the previous list in place.
    void LoadFromXml(const QDomElement &element, const QString &languageCode);
    // Renders every row in every state with the skin and the font setting, then raises OnChange.
    void RenderImages();
    const QImage &GetImage(int index, int state) const;
    // Selects a category (0: none), opens its branch and raises OnChange.
    void Select(qint32 id);
    // Opens the children of key, its siblings and the siblings of every ancestor.
    void Expand(qint32 key);
    // 0 for a closed row; otherwise the skin's row height of the row's level.
    int RowHeight(int index) const;

    int Count() const { return int(FItems.size()); }
    TTab *Item(int index) const { return FItems.at(size_t(index)).get(); }

    qint32 SelectedId = 0; // survives reloads
    // Raised unconditionally by every load, render and selection; assigning replaces it.
    std::function<void()> OnChange;

    // Where the rows take their look from; the core object wires these once.
    TSkin *Skin = nullptr;
    std::function<QString()> FontName;

private:
    void RaiseChange();
    std::vector<std::unique_ptr<TTab>> FItems;
};
