#include "XmlDocument.h"

#include "Errors.h"

QDomDocument ParseXml(const QByteArray &bytes, const QString &source)
{
    // QDomDocument reads through QXmlStreamReader, which honours the declared encoding (any
    // encoding ICU knows, such as windows-1251 or KOI8-R) and never loads external resources.
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(bytes, &message, &line, &column))
        throw EXmlError(QStringLiteral("%1: malformed XML at line %2, column %3: %4").arg(source).arg(line).arg(column).arg(message));
    return document;
}
