/*
 * Parses INI text into a two-level table of sections and keys, both lower-cased, and reads strings
 * and integers from it. FromFile and FromText build the table once; the readers lower-case their
 * arguments the same way, so look-ups ignore case. Integer reads go through ParseInteger, which
 * accepts signed decimal or "$" hexadecimal.
 */
#include "SkinIni.h"

#include <QFile>
#include <QStringList>

#include <cctype>

TSkinIni TSkinIni::FromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Values are plain numbers; names are ASCII. UTF-8 decoding keeps any comment harmless.
    return FromText(QString::fromUtf8(file.readAll()));
}

TSkinIni TSkinIni::FromText(const QString &text)
{
    TSkinIni ini;
    QHash<QString, QString> *section = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        // A byte-order mark survives UTF-8 decoding as U+FEFF at the start of the first line; left
        // there, a "[section]" on that line would not be recognised.
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int end = line.indexOf(QLatin1Char(']'));
            // A header without ']' clears the current section, so the keys after it are dropped
            // until the next valid header.
            if (end < 0) {
                section = nullptr;
                continue;
            }
            const QString name = line.mid(1, end - 1).trimmed().toLower();
            section = &ini.FSections[name]; // a repeated section continues the first one
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Skips keys that come before any section, and lines whose '=' is missing or comes first
        // (an empty key).
        if (!section || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toLower();
        if (!section->contains(key))
            section->insert(key, line.mid(equals + 1).trimmed());
    }
    return ini;
}

bool TSkinIni::HasKey(const QString &section, const QString &key) const
{
    const auto found = FSections.constFind(section.toLower());
    return found != FSections.cend() && found->contains(key.toLower());
}

QString TSkinIni::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const auto found = FSections.constFind(section.toLower());
    if (found == FSections.cend())
        return defaultValue;
    return found->value(key.toLower(), defaultValue);
}

qint32 TSkinIni::ReadInteger(const QString &section, const QString &key, qint32 defaultValue) const
{
    qint32 value = 0;
    // A key that is present but does not parse, such as "12px", also gives the default.
    if (!HasKey(section, key) || !ParseInteger(ReadString(section, key), value))
        return defaultValue;
    return value;
}

bool TSkinIni::ParseInteger(const QString &text, qint32 &value)
{
    const QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('$'))) {
        const QString digits = s.mid(1);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        // Non-ASCII characters are mapped to 'g', which isxdigit rejects, so only ASCII 0-9, a-f
        // and A-F pass and isxdigit never gets a value above 127.
        for (const QChar c : digits)
            if (!isxdigit(c.unicode() < 128 ? c.toLatin1() : 'g'))
                return false;
        bool ok = false;
        const quint32 bits = digits.toUInt(&ok, 16);
        if (!ok)
            return false;
        value = qint32(bits);
        return true;
    }
    if (s.isEmpty())
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Only ASCII digits pass, with one sign allowed in front; "+" or "-" on its own gets
        // through this loop but fails toInt below.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))
            return false;
    }
    bool ok = false;
    const int parsed = s.toInt(&ok, 10);
    // Decimal values outside qint32, such as "2147483648", fail here.
    if (!ok)
        return false;
    value = parsed;
    return true;
}
