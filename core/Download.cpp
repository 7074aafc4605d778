/*
 * Blocking download helpers built on TNetwork::Get. One buffers a body in memory under the default
 * memory limit, one parses that body as XML, and one streams into a file that replaces its target
 * only on success.
 */
#include "Download.h"

#include "XmlDocument.h"

#include <QBuffer>
#include <QSaveFile>

std::optional<QByteArray> DownloadToStream(const QString &address)
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    const TNetwork::TResult result =
        TNetwork::Instance().Get(QUrl(address), buffer, TNetwork::DefaultMemoryLimit);
    if (!result.Ok)
        return std::nullopt;
    return content;
}

QDomDocument DownloadXml(const QString &address)
{
    const std::optional<QByteArray> content = DownloadToStream(address);
    if (!content)
        return QDomDocument();
    return ParseXml(*content, address);
}

bool DownloadFile(const QString &address, const QString &target, const TNetwork::TProgress &progress)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const TNetwork::TResult result = TNetwork::Instance().Get(QUrl(address), file, -1, progress);
    if (!result.Ok) {
        // Discards the partly written temporary file, so target keeps its previous content or
        // stays absent.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
