#pragma once

#include <QHash>
#include <QString>

// The reader of skin.ini. Qt's INI support does not fit the format: section and key
// names match without regard to letter case, integers may be "$" hexadecimal, and
// anything missing or not an integer reads as 0 (or the given default).
class TSkinIni
{
public:
    TSkinIni() = default;
    // A missing or unreadable file gives an empty reader, not an error.
    static TSkinIni FromFile(const QString &fileName);
    static TSkinIni FromText(const QString &text);

    bool HasKey(const QString &section, const QString &key) const;
    QString ReadString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    qint32 ReadInteger(const QString &section, const QString &key, qint32 defaultValue = 0) const;

    // Decimal with an optional sign, or "$" and up to eight hexadecimal digits (taken as
    // 32 bits, so "$FFFFFFFF" is -1). False for anything else, including out-of-range values.
    static bool ParseInteger(const QString &text, qint32 &value);

private:
    // Lower-cased section -> lower-cased key -> raw value; the first occurrence wins.
    QHash<QString, QHash<QString, QString>> FSections;
};
