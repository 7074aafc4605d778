#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

// Parses XML in the encoding its declaration names (UTF-8 without one). External entities
// and DTDs are never fetched. Malformed input raises EXmlError naming `source` and the position.
QDomDocument ParseXml(const QByteArray &bytes, const QString &source);
