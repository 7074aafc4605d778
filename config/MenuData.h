#pragma once

#include <QDomElement>
#include <QString>

#include <memory>
#include <vector>

class TMenuDataItem;

// An ordered list of menu entries; owns them.
class TMenuDataList
{
public:
    TMenuDataList() = default;
    TMenuDataList(const TMenuDataList &) = delete;
    TMenuDataList &operator=(const TMenuDataList &) = delete;
    ~TMenuDataList();

    TMenuDataItem *AddEntry();
    // The first entry, depth first (parent before its children), whose command is exactly command.
    TMenuDataItem *FindByCommand(const QString &command) const;

    int Count() const { return int(FItems.size()); }
    TMenuDataItem *Item(int index) const { return FItems.at(size_t(index)).get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TMenuDataItem>> FItems;
};

// One menu entry; a title of "-" makes it a separator.
class TMenuDataItem
{
public:
    std::unique_ptr<TMenuDataList> SubItems; // only when the entry has children
    QString Command;
    QString Title;

    int SubCount() const { return SubItems ? SubItems->Count() : 0; }
};

// The main menu tree read from menu.xml.
class TMenuData
{
public:
    TMenuData() = default;
    TMenuData(const TMenuData &) = delete;
    TMenuData &operator=(const TMenuData &) = delete;

    // Replaces the tree from the children of the "menu" element.
    void LoadFromXml(const QDomElement &menuElement, const QString &languageCode);
    // Appends an entry under the entry found by FindByCommand(parentCommand); nothing when none.
    void AddItem(const QString &parentCommand, const QString &command, const QString &title);

    TMenuDataList Items;
};
