#pragma once

#include "MenuData.h"

#include <QDomElement>
#include <QList>
#include <QString>

#include <functional>

// One key and its text in the current language.
struct TTranslateItem
{
    QString Name;
    QString Text;
};

// A key-to-text table read from one language file (hints.xml or captions.xml).
// Entries keep file order and duplicates; a lookup takes the last entry with the key.
class TTranslate
{
public:
    TTranslate() = default;

    TTranslateItem &Add(const QString &name, const QString &text);
    QString Translate(const QString &name) const;
    // Replaces the table from the children of the document element, then raises OnLoad.
    void LoadFromXml(const QDomElement &element, const QString &languageCode);
    void SetOnLoad(std::function<void()> handler) { OnLoad = std::move(handler); }

    int Count() const { return int(FItems.size()); }
    const TTranslateItem &Item(int index) const { return FItems.at(index); }
    void Clear() { FItems.clear(); }

    // Raised once at the end of every load; installing a handler replaces the previous one.
    std::function<void()> OnLoad;

private:
    QList<TTranslateItem> FItems;
};

// The language tables and the menu definition; one instance, owned by the core object.
class TData
{
public:
    TData() = default;
    TData(const TData &) = delete;
    TData &operator=(const TData &) = delete;

    TTranslate Hints;    // hints.xml: texts of every window
    TTranslate Captions; // captions.xml: captions of the advertisement form fields
    TMenuData Menu;      // menu.xml
};
