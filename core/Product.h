#pragma once

#include <QString>
#include <QStringList>

// Values that belong to the product build rather than to the member: the vendor's servers,
// the archive password, the addresses of the vendor's site and the update signing key.
// Compiled in as defaults; an optional "product.ini" in the program folder overrides them
// (the demo points the client at the local reference server this way).
struct TProductSettings
{
    QString DefaultServer;
    QStringList ServerCandidates; // always three entries, the first equal to DefaultServer
    QByteArray ArchivePassword;
    QString VendorSite;
    QString VendorDomain;
    QString HelpUrl;
    QByteArray UpdatePublicKey; // 32 raw bytes, or empty when the build has none

    static TProductSettings Defaults();
    // Defaults overridden by the keys of "product.ini" in appDir, where that file exists.
    static TProductSettings Load(const QString &appDir);
};

// The settings in force for this process; set once at start (tests may replace them).
TProductSettings &Product();
