/*
 * Tests how TRequest loads and saves its settings, which are kept as params.xml inside the
 * password-protected main.db archive, and how proxy settings reach the web view, the secret store
 * and Qt's application proxy. Each test starts from a fresh temporary folder whose archive comes
 * from DefaultParams, an in-memory TFakeSecretStore installed through SetSecretStore, and a
 * TFakeWebView used as the request's Browser. Tests change the file with WriteParams, drive
 * TRequest, then check fields, the fake view, the fake store and, through FileValue, what the
 * archive really holds.
 */
#include "Archive.h"
#include "Errors.h"
#include "Globals.h"
#include "Product.h"
#include "FakeWebView.h"
#include "Request.h"
#include "TempAppDir.h"
#include "platform/SecretStore.h"
#include "skin/Skin.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QNetworkProxyFactory>
#include <QStringEncoder>
#include <QTest>

#include <sys/stat.h>

namespace
{

// Used both to write the test archives and as Product().ArchivePassword, so reads and writes
// agree.
const QByteArray Password = "pqrwtnzhbyaxgfuj";

// Keeps secrets in a hash. Setting Available to false makes every call fail, the way an absent
// service would.
class TFakeSecretStore : public ISecretStore
{
public:
    bool IsAvailable() override { return Available; }
    bool Write(const QString &key, const QString &secret) override
    {
        if (!Available)
            return false;
        Secrets.insert(key, secret);
        return true;
    }
    std::optional<QString> Read(const QString &key) override
    {
        if (!Available)
            return std::nullopt;
        // A missing key reads as an empty string that still has a value, so only an unavailable
        // store yields nullopt.
        return Secrets.value(key);
    }
    bool Remove(const QString &key) override
    {
        if (!Available)
            return false;
        Secrets.remove(key);
        return true;
    }

    bool Available = true;
    QHash<QString, QString> Secrets;
};

using TParams = QList<QPair<QString, QString>>;

// Sixteen keys in a fixed order. Tests reach proxy_password at index 10 and skin_name at index 15,
// so reordering them breaks those tests.
TParams DefaultParams()
{
    return {{"lng", "ru"},           {"advapp", "20"},        {"mailapp", "25"},        {"font", "DejaVu Sans"},
            {"update", "20240101"},  {"proxy_use", "true"},   {"proxy_auth", "true"},   {"proxy_adress", "proxy.example.org"},
            {"proxy_port", "3128"},  {"proxy_username", "bob"}, {"proxy_password", ""}, {"id_country", "7"},
            {"id_region", "0"},      {"id_currency", "3"},    {"location", "Тверь"},    {"skin_name", "default"}};
}

// The text is encoded with the same codec its declaration names, so a "windows-1251" call really
// produces single-byte text.
QByteArray ParamsXml(const TParams &params, const char *encoding = "UTF-8")
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<params>\n").arg(QLatin1String(encoding));
    for (const auto &p : params)
        text += QStringLiteral("  <%1 value=\"%2\"/>\n").arg(p.first, p.second.toHtmlEscaped());
    text += QStringLiteral("</params>\n");
    return QStringEncoder(encoding).encode(text);
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void loadReadsEveryKey();
    void badParamsNameTheKey_data();
    void badParamsNameTheKey();
    void pageSizeGoesToTheShownList_data();
    void pageSizeGoesToTheShownList();
    void proxyOffKeepsTypedValues();
    void proxyWithoutAuthClearsViewCredentialsOnly();
    void proxyAppliesToClientTrafficExceptLocal();
    void legacyPasswordMovesToTheSecretStore();
    void legacyPasswordStaysWithoutASecretStore();
    void saveParamAppendsMissingKey();
    void saveParamKeepsTextOfSingleByteFiles();
    void settersStoreTheirKeys();
    void skinThatDoesNotLoadIsNotStored();
    void unchangedValueLeavesTheArchiveAlone();
    void shippedSettingsLoad();

private:
    void WriteParams(const QByteArray &xml);
    QString FileValue(const QString &key);
    // Copies the build's default skin into the test's program folder under another name.
    void InstallBuiltSkin(const QString &name);

    std::unique_ptr<TTempAppDir> FDir;
    std::unique_ptr<TRequest> FRequest;
    // Lives as long as the test object, so init resets it by assignment before each test.
    TFakeSecretStore FStore;
    std::unique_ptr<TFakeWebView> FViewHolder;
    // Valid only between init and cleanup, while FViewHolder holds a view.
    TFakeWebView &FView() { return *FViewHolder; }
};

void TestSettings::init()
{
    FDir = std::make_unique<TTempAppDir>();
    QVERIFY(FDir->IsValid());
    AppDir = FDir->Path();
    Product().ArchivePassword = Password;
    // Reassignment clears the secrets and sets Available back to true; the previous test may have
    // changed both.
    FStore = TFakeSecretStore();
    SetSecretStore(&FStore);
    FViewHolder = std::make_unique<TFakeWebView>();
    FRequest = std::make_unique<TRequest>();
    // The request holds only a raw pointer to the view, which is why cleanup destroys the request
    // before the view.
    FRequest->Browser = FViewHolder.get();
    // Every test starts from a complete, valid params.xml unless it writes its own.
    WriteParams(ParamsXml(DefaultParams()));
}

void TestSettings::cleanup()
{
    FRequest.reset();
    FViewHolder.reset();
    // Uninstalls the fake so that nothing run after the test reaches the member store.
    SetSecretStore(nullptr);
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    FDir.reset();
}

void TestSettings::InstallBuiltSkin(const QString &name)
{
    // QM_APPDIR_BUILD is a string literal, joined to the folder name at compile time.
    const QString from = QStringLiteral(QM_APPDIR_BUILD "skins/default/");
    const QString to = AppDir + QStringLiteral("skins/") + name + QLatin1Char('/');
    QVERIFY(QDir().mkpath(to));
    for (const QString &file : QDir(from).entryList(QDir::Files))
        QVERIFY(QFile::copy(from + file, to + file));
    // Points the skin loader at the temporary folder, where the copy now sits.
    FRequest->Skin->SetBaseDir(AppDir);
}

void TestSettings::WriteParams(const QByteArray &xml)
{
    // Uses the same password as Product().ArchivePassword, so TRequest can open the result.
    TArchiveWriter writer(FDir->FilePath(QStringLiteral("main.db")), Password, TCompression::Fast);
    writer.Add(QStringLiteral("params.xml"), xml);
    writer.Commit();
}

QString TestSettings::FileValue(const QString &key)
{
    // Reads the archive directly rather than TRequest's fields, so checks see what was actually
    // saved. "<missing>" tells an absent element apart from an empty value.
    const QDomElement e = FRequest->LoadMainXml(QStringLiteral("params.xml")).documentElement().firstChildElement(key);
    return e.isNull() ? QStringLiteral("<missing>") : e.attribute(QStringLiteral("value"));
}

void TestSettings::loadReadsEveryKey()
{
    // The file's proxy_password is empty, so this value can only come from the store.
    FStore.Secrets.insert(QStringLiteral("proxy_password"), QStringLiteral("s3cret"));
    int fontChanges = 0;
    // Hooked before loading, so the load's own font notification is counted, and it must be
    // exactly one.
    FRequest->OnFontChange = [&]() { ++fontChanges; };
    FRequest->LoadParams();
    TRequest &r = *FRequest;
    QCOMPARE(r.Lang, QStringLiteral("ru"));
    QCOMPARE(r.AdvertsPerPage, 20);
    QCOMPARE(r.ThreadsPerPage, 25);
    QCOMPARE(r.FontName, QStringLiteral("DejaVu Sans"));
    QCOMPARE(r.UpdateStamp, QStringLiteral("20240101"));
    QCOMPARE(r.ProxyUse, true);
    QCOMPARE(r.ProxyAuth, true);
    QCOMPARE(r.Proxy.Address, QStringLiteral("proxy.example.org"));
    QCOMPARE(r.Proxy.Port, 3128);
    QCOMPARE(r.Proxy.UserName, QStringLiteral("bob"));
    QCOMPARE(r.Proxy.Password, QStringLiteral("s3cret"));
    QCOMPARE(r.CountryId, QStringLiteral("7"));
    QCOMPARE(r.RegionId, QStringLiteral("0"));
    QCOMPARE(r.CurrencyId, QStringLiteral("3"));
    QCOMPARE(r.Location, QStringLiteral("Тверь"));
    QCOMPARE(r.SkinName, QStringLiteral("default"));
    QCOMPARE(fontChanges, 1);
    // The proxy reached the web view, password included, and the password stayed out of the file.
    QCOMPARE(FView().Proxy.Address, QStringLiteral("proxy.example.org"));
    QCOMPARE(FView().Proxy.Password, QStringLiteral("s3cret"));
    // The result is empty, not "<missing>": the element stays in the file with no value.
    QCOMPARE(FileValue(QStringLiteral("proxy_password")), QString());
}

void TestSettings::badParamsNameTheKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // "<missing>": the element is left out
    QTest::newRow("missing key") << "skin_name" << "<missing>";
    QTest::newRow("non-numeric advapp") << "advapp" << "twenty";
    QTest::newRow("non-numeric port") << "proxy_port" << "80a";
    // Going by this row, only "true" and "false" are accepted as booleans.
    QTest::newRow("bad boolean") << "proxy_use" << "yes";
}

void TestSettings::badParamsNameTheKey()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    TParams params;
    // Copies the defaults, replacing the chosen key's value, or dropping its element when the row
    // says "<missing>".
    for (const auto &p : DefaultParams()) {
        if (p.first != key)
            params.append(p);
        else if (value != QLatin1String("<missing>"))
            params.append({key, value});
    }
    WriteParams(ParamsXml(params));
    try {
        FRequest->LoadParams();
        QFAIL("LoadParams should fail");
    } catch (const EConfigError &e) {
        // Looks for the key wrapped in double quotes, for example "advapp", not just the bare
        // word.
        QVERIFY2(e.Message().contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(e.Message()));
    }
}

void TestSettings::pageSizeGoesToTheShownList_data()
{
    QTest::addColumn<int>("pageKind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("changedKey");
    QTest::addColumn<QString>("keptKey");
    QTest::addColumn<int>("choice2");
    // Kind 1 is the advert list, stored under advapp; kind 4 is the thread list, stored under
    // mailapp. The third choice offered is 20 for adverts and 50 for threads.
    QTest::newRow("advert list") << 1 << 30 << "advapp" << "mailapp" << 20;
    QTest::newRow("thread list") << 4 << 50 << "mailapp" << "advapp" << 50;
}

void TestSettings::pageSizeGoesToTheShownList()
{
    QFETCH(int, pageKind);
    QFETCH(int, count);
    QFETCH(QString, changedKey);
    QFETCH(QString, keptKey);
    QFETCH(int, choice2);
    FRequest->LoadParams();
    // Forgets whatever LoadParams sent to the view, so the size change accounts for the only
    // request left.
    FView().Requests.clear();
    FRequest->PageKind = quint8(pageKind);
    // A page past the first, to show that changing the size goes back to page 1.
    FRequest->Page = 3;
    // The other list's size is read before the change, to prove it stays untouched.
    const QString kept = FileValue(keptKey);
    QCOMPARE(FRequest->PageSizeChoice(2), choice2);
    FRequest->SetPageSize(count);
    QCOMPARE(FRequest->Page, 1);
    QCOMPARE(FRequest->CurrentPageSize(), count);
    QCOMPARE(FileValue(changedKey), QString::number(count));
    QCOMPARE(FileValue(keptKey), kept);
    // Exactly one reload goes to the view for the new size.
    QCOMPARE(FView().Requests.size(), 1);
}

void TestSettings::proxyOffKeepsTypedValues()
{
    FRequest->LoadParams();
    // Typed after loading, so the store can only receive it through ApplyProxy.
    FRequest->Proxy.Password = QStringLiteral("typed");
    // With both switches off, the flags are saved as false, but the address, port and user name
    // stay in the file.
    FRequest->ApplyProxy(false, false);
    QCOMPARE(FileValue(QStringLiteral("proxy_use")), QStringLiteral("false"));
    QCOMPARE(FileValue(QStringLiteral("proxy_auth")), QStringLiteral("false"));
    QCOMPARE(FileValue(QStringLiteral("proxy_adress")), QStringLiteral("proxy.example.org"));
    QCOMPARE(FileValue(QStringLiteral("proxy_port")), QStringLiteral("3128"));
    QCOMPARE(FileValue(QStringLiteral("proxy_username")), QStringLiteral("bob"));
    // The password never lands in the file; it goes to the store even when the proxy is off.
    QCOMPARE(FileValue(QStringLiteral("proxy_password")), QString());
    QCOMPARE(FStore.Secrets.value(QStringLiteral("proxy_password")), QStringLiteral("typed"));
    QCOMPARE(FView().Proxy.Address, QString());
    // With the proxy off, the view gets empty settings with port 80 rather than the saved values.
    QCOMPARE(FView().Proxy.Port, 80);
    QCOMPARE(FView().Proxy.UserName, QString());
    QCOMPARE(FRequest->ProxyUse, false);
}

void TestSettings::proxyWithoutAuthClearsViewCredentialsOnly()
{
    FStore.Secrets.insert(QStringLiteral("proxy_password"), QStringLiteral("s3cret"));
    FRequest->LoadParams();
    // Proxy on, authentication off.
    FRequest->ApplyProxy(true, false);
    QCOMPARE(FView().Proxy.Address, QStringLiteral("proxy.example.org"));
    QCOMPARE(FView().Proxy.Port, 3128);
    // Only the view loses the credentials. The saved user name and the stored password are both
    // kept.
    QCOMPARE(FView().Proxy.UserName, QString());
    QCOMPARE(FView().Proxy.Password, QString());
    QCOMPARE(FileValue(QStringLiteral("proxy_username")), QStringLiteral("bob"));
    QCOMPARE(FStore.Secrets.value(QStringLiteral("proxy_password")), QStringLiteral("s3cret"));
    QCOMPARE(FileValue(QStringLiteral("proxy_auth")), QStringLiteral("false"));
}

void TestSettings::proxyAppliesToClientTrafficExceptLocal()
{
    FRequest->LoadParams();
    // Asks Qt's application proxy factory, which LoadParams set up from the saved settings;
    // constFirst takes the first proxy of the returned list.
    const auto proxyFor = [](const char *url) {
        return QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(QUrl(QString::fromLatin1(url)))).constFirst();
    };
    QNetworkProxy remote = proxyFor("http://board.example.com/cat2.php");
    QCOMPARE(remote.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(remote.hostName(), QStringLiteral("proxy.example.org"));
    QCOMPARE(remote.port(), quint16(3128));
    // The user name is carried over; the password isn't checked here.
    QCOMPARE(remote.user(), QStringLiteral("bob"));
    // Loopback addresses, localhost and single-label host names all bypass the proxy.
    QCOMPARE(proxyFor("http://127.0.0.1:8080/notifier.php").type(), QNetworkProxy::NoProxy);
    QCOMPARE(proxyFor("http://localhost/").type(), QNetworkProxy::NoProxy);
    QCOMPARE(proxyFor("http://intranet/").type(), QNetworkProxy::NoProxy);
    FRequest->ApplyProxy(false, false);
    // Switching the proxy off takes remote traffic off it as well.
    QCOMPARE(proxyFor("http://board.example.com/").type(), QNetworkProxy::NoProxy);
}

void TestSettings::legacyPasswordMovesToTheSecretStore()
{
    TParams params = DefaultParams();
    // Index 10 is proxy_password, so this is a value left in the file by an older save.
    params[10].second = QStringLiteral("legacy");
    WriteParams(ParamsXml(params));
    FRequest->LoadParams();
    QCOMPARE(FRequest->Proxy.Password, QStringLiteral("legacy"));
    QCOMPARE(FStore.Secrets.value(QStringLiteral("proxy_password")), QStringLiteral("legacy"));
    // Moved, not copied: the file entry is emptied once the store holds the secret.
    QCOMPARE(FileValue(QStringLiteral("proxy_password")), QString());
    // The next start finds it in the store.
    TRequest next;
    next.LoadParams();
    QCOMPARE(next.Proxy.Password, QStringLiteral("legacy"));
}

void TestSettings::legacyPasswordStaysWithoutASecretStore()
{
    // Every store call now fails, so the move can't happen.
    FStore.Available = false;
    TParams params = DefaultParams();
    params[10].second = QStringLiteral("legacy");
    WriteParams(ParamsXml(params));
    FRequest->LoadParams();
    QCOMPARE(FRequest->Proxy.Password, QStringLiteral("legacy"));
    QCOMPARE(FView().Proxy.Password, QStringLiteral("legacy"));
    // Without a store, the file copy is left in place and still reaches the view.
    QCOMPARE(FileValue(QStringLiteral("proxy_password")), QStringLiteral("legacy"));
    // A new password typed without a store lives for the session only; the file is not touched.
    FRequest->Proxy.Password = QStringLiteral("typed");
    FRequest->ApplyProxy(true, true);
    QCOMPARE(FView().Proxy.Password, QStringLiteral("typed"));
    QCOMPARE(FileValue(QStringLiteral("proxy_password")), QStringLiteral("legacy"));
}

void TestSettings::saveParamAppendsMissingKey()
{
    TParams params = DefaultParams();
    // The test then relies on SaveParam adding the key back, since loading with a key missing
    // throws EConfigError.
    params.removeAt(15); // skin_name
    WriteParams(ParamsXml(params));
    FRequest->SaveParam(QStringLiteral("skin_name"), QStringLiteral("blue"));
    FRequest->LoadParams();
    QCOMPARE(FRequest->SkinName, QStringLiteral("blue"));
}

void TestSettings::saveParamKeepsTextOfSingleByteFiles()
{
    // A file written in windows-1251 is rewritten as UTF-8: its declaration must follow.
    WriteParams(ParamsXml(DefaultParams(), "windows-1251"));
    FRequest->SaveParam(QStringLiteral("advapp"), QStringLiteral("30"));
    FRequest->LoadParams();
    // The Cyrillic location survives only if the rewritten file's declaration and its bytes agree.
    QCOMPARE(FRequest->Location, QStringLiteral("Тверь"));
    QCOMPARE(FRequest->AdvertsPerPage, 30);
}

void TestSettings::settersStoreTheirKeys()
{
    FRequest->LoadParams();
    int fontChanges = 0;
    // Hooked after loading, so only SetFont's notification is counted.
    FRequest->OnFontChange = [&]() { ++fontChanges; };
    FRequest->SetFont(QStringLiteral("Liberation Serif"));
    // A skin must load before it is stored, so a real copy of the built skin is installed first.
    InstallBuiltSkin(QStringLiteral("green"));
    FRequest->SetSkin(QStringLiteral("green"));
    FRequest->SetCountry(QStringLiteral("12"));
    FRequest->SetRegion(QStringLiteral("0"));
    FRequest->SetCurrency(QStringLiteral("5"));
    FRequest->SetLocation(QStringLiteral("Новгород"));
    QCOMPARE(fontChanges, 1);
    // A separate TRequest reads the archive afresh, proving that each setter saved its key and not
    // just its field.
    TRequest next;
    next.LoadParams();
    QCOMPARE(next.FontName, QStringLiteral("Liberation Serif"));
    QCOMPARE(next.SkinName, QStringLiteral("green"));
    QCOMPARE(next.CountryId, QStringLiteral("12"));
    QCOMPARE(next.RegionId, QStringLiteral("0"));
    QCOMPARE(next.CurrencyId, QStringLiteral("5"));
    QCOMPARE(next.Location, QStringLiteral("Новгород"));
}

void TestSettings::skinThatDoesNotLoadIsNotStored()
{
    FRequest->LoadParams();
    InstallBuiltSkin(QStringLiteral("green"));
    FRequest->SetSkin(QStringLiteral("green"));
    // An empty folder: the skin exists by name but can't load.
    QDir(AppDir).mkpath(QStringLiteral("skins/broken")); // no skin.ini, no picture
    QVERIFY_THROWS_EXCEPTION(EQuillmartError, FRequest->SetSkin(QStringLiteral("broken")));
    // The failed switch leaves both the field and the file on the previous skin.
    QCOMPARE(FRequest->SkinName, QStringLiteral("green"));
    QCOMPARE(FileValue(QStringLiteral("skin_name")), QStringLiteral("green"));
}

void TestSettings::unchangedValueLeavesTheArchiveAlone()
{
    // Each write replaces main.db by a new file; the same value again must not.
    const QByteArray path = QFile::encodeName(FDir->FilePath(QStringLiteral("main.db")));
    // The inode number changes when main.db is replaced by a new file; a failed stat gives 0.
    auto inode = [&path] {
        struct stat info {};
        return ::stat(path.constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    // 40 differs from the default 20, so this first call writes to the archive.
    FRequest->SaveParam(QStringLiteral("advapp"), QStringLiteral("40"));
    const ino_t written = inode();
    // The same value again must leave the inode unchanged.
    FRequest->SaveParam(QStringLiteral("advapp"), QStringLiteral("40"));
    QCOMPARE(inode(), written);
    FRequest->SaveParam(QStringLiteral("advapp"), QStringLiteral("41"));
    QVERIFY(inode() != written);
    QCOMPARE(FileValue(QStringLiteral("advapp")), QStringLiteral("41"));
}

void TestSettings::shippedSettingsLoad()
{
    const QString shipped = QStringLiteral(QM_APPDIR_BUILD "main.db");
    if (!QFile::exists(shipped))
        QSKIP("the installation data is not built");
    // QFile::copy won't overwrite an existing file, so init's archive is removed first.
    QFile::remove(FDir->FilePath(QStringLiteral("main.db")));
    QVERIFY(QFile::copy(shipped, FDir->FilePath(QStringLiteral("main.db"))));
    FRequest->LoadParams();
    QVERIFY(!FRequest->Lang.isEmpty());
    QVERIFY(FRequest->AdvertsPerPage > 0);
    QVERIFY(FRequest->ThreadsPerPage > 0);
    // The shipped archive carries no proxy password.
    QCOMPARE(FileValue(QStringLiteral("proxy_password")), QString());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
