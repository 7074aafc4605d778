/*
 * Builds the product settings in two ways. Defaults fills every field from build-time macros. Load
 * starts from those defaults and replaces each field whose key is present in product.ini in the
 * given folder. Product returns a reference to one process-wide instance, which is initialised
 * from Defaults on its first call, so assigning a Load result through that reference changes what
 * all later callers see.
 */
#include "Product.h"

#include "ProductDefaults.h"

#include <QFile>
#include <QSettings>

TProductSettings TProductSettings::Defaults()
{
    TProductSettings s;
    s.DefaultServer = QStringLiteral(QM_DEFAULT_SERVER);
    s.ServerCandidates = {QStringLiteral(QM_SERVER_CANDIDATE_1), QStringLiteral(QM_SERVER_CANDIDATE_2),
                          QStringLiteral(QM_SERVER_CANDIDATE_3)};
    s.ArchivePassword = QByteArrayLiteral(QM_ARCHIVE_PASSWORD);
    s.VendorSite = QStringLiteral(QM_VENDOR_SITE);
    s.VendorDomain = QStringLiteral(QM_VENDOR_DOMAIN);
    s.HelpUrl = QStringLiteral(QM_HELP_URL);
    // The key is stored as hex text and decoded here to raw bytes.
    s.UpdatePublicKey = QByteArray::fromHex(QByteArrayLiteral(QM_UPDATE_PUBLIC_KEY));
    return s;
}

TProductSettings TProductSettings::Load(const QString &appDir)
{
    TProductSettings s = Defaults();
    // appDir is joined without a separator, so it must already end with one.
    const QString path = appDir + QStringLiteral("product.ini");
    if (!QFile::exists(path))
        return s;
    QSettings ini(path, QSettings::IniFormat);
    auto text = [&ini](const char *key, QString &field) {
        if (ini.contains(QLatin1String(key)))
            field = ini.value(QLatin1String(key)).toString();
    };
    text("DefaultServer", s.DefaultServer);
    // Slot 0 always mirrors DefaultServer, whether or not the file overrode it; only
    // ServerCandidate1 and ServerCandidate2 are read, into slots 1 and 2.
    s.ServerCandidates[0] = s.DefaultServer;
    for (int i = 1; i < 3; ++i) {
        const QString key = QStringLiteral("ServerCandidate%1").arg(i);
        if (ini.contains(key))
            s.ServerCandidates[i] = ini.value(key).toString();
    }
    if (ini.contains(QStringLiteral("ArchivePassword")))
        s.ArchivePassword = ini.value(QStringLiteral("ArchivePassword")).toString().toLatin1();
    text("VendorSite", s.VendorSite);
    text("VendorDomain", s.VendorDomain);
    text("HelpUrl", s.HelpUrl);
    if (ini.contains(QStringLiteral("UpdatePublicKey")))
        s.UpdatePublicKey = QByteArray::fromHex(ini.value(QStringLiteral("UpdatePublicKey")).toString().toLatin1());
    return s;
}

TProductSettings &Product()
{
    static TProductSettings settings = TProductSettings::Defaults();
    return settings;
}
