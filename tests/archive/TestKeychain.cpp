// The system secret store through QtKeychain; runs under with-keyring.sh (a private session bus
// and an unlocked gnome-keyring) and skips when no secret service answers.
#include "Archive.h"
#include "Globals.h"
#include "Product.h"
#include "Request.h"
#include "TempAppDir.h"
#include "platform/SecretStore.h"

#include <QTest>

class TestKeychain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test in the class, since it runs before them all.
        if (!SystemSecretStore().IsAvailable())
            QSKIP("no secret service on this session bus");
        // A service whose keyring is locked (and cannot prompt here) is no use either.
        if (!SystemSecretStore().Write(QStringLiteral("probe_write"), QStringLiteral("x")))
            QSKIP("the secret service refuses to store (locked keyring)");
        // The probe entry is removed so the real store keeps nothing from the check.
        SystemSecretStore().Remove(QStringLiteral("probe_write"));
    }

    void secretsRoundTrip()
    {
        ISecretStore &store = SystemSecretStore();
        // Non-ASCII characters check that the secret comes back without losing its encoding.
        QVERIFY(store.Write(QStringLiteral("test_key"), QStringLiteral("pässwörd")));
        QCOMPARE(store.Read(QStringLiteral("test_key")).value_or(QStringLiteral("<failed>")), QStringLiteral("pässwörd"));
        QVERIFY(store.Remove(QStringLiteral("test_key")));
        // A removed key reads back as an empty string, not as a failure; the value_or marker would
        // show if Read returned nothing.
        QCOMPARE(store.Read(QStringLiteral("test_key")).value_or(QStringLiteral("<failed>")), QString());
    }

    void legacyProxyPasswordMovesIntoTheStore()
    {
        TTempAppDir dir;
        AppDir = dir.Path();
        // The same password is given to the writer and set globally, so TRequest can open the
        // archive written here.
        Product().ArchivePassword = "pqrwtnzhbyaxgfuj";
        TArchiveWriter writer(dir.FilePath(QStringLiteral("main.db")), Product().ArchivePassword, TCompression::Fast);
        QString xml = QStringLiteral("<params>");
        const QStringList keys = {"lng", "advapp", "mailapp", "font", "update", "proxy_use", "proxy_auth", "proxy_adress",
                                  "proxy_port", "proxy_username", "proxy_password", "id_country", "id_region",
                                  "id_currency", "location", "skin_name"};
        // Every key gets a value LoadParams accepts: numbers for the page sizes and port, "false"
        // for the two switches and "x" elsewhere, with the legacy password left in the file.
        for (const QString &key : keys) {
            QString value = QStringLiteral("x");
            if (key == QLatin1String("advapp") || key == QLatin1String("mailapp") || key == QLatin1String("proxy_port"))
                value = QStringLiteral("10");
            else if (key == QLatin1String("proxy_use") || key == QLatin1String("proxy_auth"))
                value = QStringLiteral("false");
            else if (key == QLatin1String("proxy_password"))
                value = QStringLiteral("legacy-secret");
            xml += QStringLiteral("<%1 value=\"%2\"/>").arg(key, value);
        }
        writer.Add(QStringLiteral("params.xml"), (xml + QStringLiteral("</params>")).toUtf8());
        writer.Commit();

        TRequest request;
        request.LoadParams();
        QCOMPARE(request.Proxy.Password, QStringLiteral("legacy-secret"));
        // Loading has also rewritten params.xml without the password.
        QVERIFY(!request.ReadMainEntry(QStringLiteral("params.xml")).contains("legacy-secret"));
        // A second instance must find the password in the system store, since the file no longer
        // holds it.
        TRequest next;
        next.LoadParams();
        QCOMPARE(next.Proxy.Password, QStringLiteral("legacy-secret"));
        // The system store outlives the temporary folder, so the moved entry is removed by hand.
        SystemSecretStore().Remove(QStringLiteral("proxy_password"));
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "TestKeychain.moc"
