#include "Data.h"

TTranslateItem &TTranslate::Add(const QString &name, const QString &text)
{
    FItems.append(TTranslateItem{name, text});
    return FItems.last();
}

QString TTranslate::Translate(const QString &name) const
{
    // A later entry overrides an earlier one, so a file can patch a key by repeating it.
    QString result;
    for (const TTranslateItem &item : FItems)
        if (item.Name == name)
            result = item.Text;
    return result;
}

void TTranslate::LoadFromXml(const QDomElement &element, const QString &languageCode)
{
    FItems.clear();
    const QString textAttribute = QStringLiteral("name_") + languageCode;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        Add(child.attribute(QStringLiteral("name")), child.attribute(textAttribute));
    if (OnLoad)
        OnLoad();
}
