// TRequest: the data archives, the language switch and the downloads into the cache folder.
#include "Request.h"

#include "Archive.h"
#include "Download.h"
#include "Errors.h"
#include "Globals.h"
#include "Product.h"
#include "XmlDocument.h"

#include <QFile>
#include <QRegularExpression>

namespace
{

QString MainArchivePath()
{
    return AppDir + QStringLiteral("main.db");
}

QString LanguageArchivePath(const QString &code)
{
    // The code comes from settings and menu commands; it must not reach outside "languages".
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,16}$"));
    if (!valid.match(code).hasMatch())
        throw EConfigError(QStringLiteral("\"%1\" is not a language code").arg(code));
    return AppDir + QStringLiteral("languages/") + code + QStringLiteral(".db");
}

} // namespace

void TRequest::OpenLanguageArchive()
{
    if (!LanguageArchive)
        LanguageArchive = std::make_shared<TArchiveReader>();
    LanguageArchive->Open(LanguageArchivePath(Lang), Product().ArchivePassword);
}

void TRequest::SetLanguage(const QString &code)
{
    Lang = code;
    ApplyPageLanguage();
    if (LanguageArchive)
        LanguageArchive->Close();
    OpenLanguageArchive();
    SaveParam(QStringLiteral("lng"), code);
    Navigate();
    if (OnLanguageChange)
        OnLanguageChange();
}

QDomDocument TRequest::LoadLanguageXml(const QString &name)
{
    const QString entry = Lang + QLatin1Char('_') + name;
    if (!LanguageArchive || !LanguageArchive->Contains(entry))
        return QDomDocument();
    return ParseXml(LanguageArchive->Read(entry), LanguageArchive->FileName() + QStringLiteral(", entry ") + entry);
}

QByteArray TRequest::ReadMainEntry(const QString &name)
{
    TArchiveReader archive;
    try {
        archive.Open(MainArchivePath(), Product().ArchivePassword);
    } catch (const EArchiveError &e) {
        // The archive failed before any entry was looked at; say which one was wanted.
        throw EArchiveError(QStringLiteral("%1 (reading entry \"%2\")").arg(e.Message(), name));
    }
    return archive.Read(name);
}

QDomDocument TRequest::LoadMainXml(const QString &name)
{
    return ParseXml(ReadMainEntry(name), MainArchivePath() + QStringLiteral(", entry ") + name);
}

void TRequest::WriteMainEntry(const QString &name, const QByteArray &content)
{
    TArchiveWriter archive(MainArchivePath(), Product().ArchivePassword, TCompression::Fast);
    archive.Add(name, content);
    archive.Commit();
}

void TRequest::DownloadToCache(const QString &relativeAddress, const QString &fileName, bool keepExisting)
{
    // Names can come from the server (update listings): a plain name inside the cache only.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'))
        || fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        throw EConfigError(QStringLiteral("\"%1\" is not a file name for the cache folder").arg(fileName));
    const QString target = CacheDir() + fileName;
    if (keepExisting && QFile::exists(target))
        return;
    // The outcome is not examined here: a failure keeps the previous file, which the reader sees.
    DownloadFile(BaseUrl + relativeAddress, target);
}

QDomDocument TRequest::FetchXml(const QString &relativeAddress, bool keepExisting)
{
    DownloadToCache(relativeAddress, QStringLiteral("temp.xml"), keepExisting);
    const QString path = CacheDir() + QStringLiteral("temp.xml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EXmlError(QStringLiteral("%1: cannot be read (%2)").arg(path, file.errorString()));
    return ParseXml(file.readAll(), path);
}
