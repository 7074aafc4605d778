/*
 * Checks the core's start-up against a temporary program folder assembled from the source fixtures
 * and the built skins, with an in-memory secret store. MakeProgramFolder writes main.db and the
 * language archives using the product's archive password. TStarted repeats the main window's start
 * order: hooks, base address, browser, Start, then the command line. The tests cover the order of
 * start events, the loaded settings, the notifier timer, the command-line words, the four
 * configuration loaders and their errors, the language switch and the update offer texts. cleanup
 * resets the StartInTray and AppDir globals between tests.
 */
#include "core/Archive.h"
#include "core/Engine.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/Product.h"
#include "core/Request.h"
#include "config/Data.h"
#include "config/Tabs.h"
#include "platform/SecretStore.h"
#include "skin/Skin.h"

#include "FakeWebView.h"
#include "TempAppDir.h"

#include <QtTest>

namespace
{
// Keeps secrets in a hash for the run; writes and removals always report success.
class TMemorySecretStore : public ISecretStore
{
public:
    bool IsAvailable() override { return true; }
    bool Write(const QString &key, const QString &secret) override
    {
        FSecrets[key] = secret;
        return true;
    }
    // An unknown key gives an engaged optional holding an empty string, never nullopt, because
    // QHash::value returns a default QString.
    std::optional<QString> Read(const QString &key) override { return FSecrets.value(key); }
    bool Remove(const QString &key) override
    {
        FSecrets.remove(key);
        return true;
    }

private:
    QHash<QString, QString> FSecrets;
};

// A missing fixture stops the whole run through qFatal instead of failing one test.
QByteArray SourceFile(const QString &relative)
{
    QFile file(QStringLiteral(QM_SOURCE_DIR "/") + relative);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(relative));
    return file.readAll();
}

// The order matches the loader order used in MissingConfigurationFile, where indexOf maps a file
// to its loader.
const QStringList ConfigFiles{"tabs.xml", "hints.xml", "captions.xml", "menu.xml"};
}

// Start-up of the core: what Start does in which order, the configuration loaders and the
// command-line words. The program folder is built from the installation data's sources and
// the built skins.
class TestStart : public QObject
{
    Q_OBJECT

private:
    TMemorySecretStore FSecrets;

    // A program folder with main.db, the language archives (ru without the files in omit)
    // and the two built skins.
    static void MakeProgramFolder(const TTempAppDir &dir, const QStringList &omit = {})
    {
        // The core looks for its files under this global; cleanup clears it.
        AppDir = dir.Path();
        const QByteArray password = Product().ArchivePassword;
        TArchiveWriter main(dir.FilePath("main.db"), password, TCompression::Fast);
        // The placeholder becomes 17, which StartOrder expects back as UpdateStamp.
        main.Add("params.xml", SourceFile("data/main/params.xml").replace("@STAMP@", "17"));
        main.Commit();
        QDir().mkpath(dir.FilePath("languages"));
        for (const QString &code : {QStringLiteral("ru"), QStringLiteral("en")}) {
            TArchiveWriter language(dir.FilePath("languages/" + code + ".db"), password, TCompression::Fast);
            for (const QString &file : ConfigFiles) {
                // omit applies only to ru; en always gets all four files, each stored as
                // code_file, for example ru_tabs.xml.
                if (code == "en" || !omit.contains(file))
                    language.Add(code + "_" + file, SourceFile("data/lang/" + file));
            }
            language.Commit();
        }
        for (const QString &skin : {QStringLiteral("default"), QStringLiteral("night")}) {
            // Copies whatever files the build produced for each skin, flat, without subfolders.
            const QDir built(QStringLiteral(QM_APPDIR_BUILD "skins/") + skin);
            QDir().mkpath(dir.FilePath("skins/" + skin));
            for (const QString &file : built.entryList(QDir::Files))
                QFile::copy(built.filePath(file), dir.FilePath("skins/" + skin + "/" + file));
        }
    }

    // The main window's part of the start, in its order.
    struct TStarted
    {
        TFakeWebView View;
        TEngine Engine;
        // Declared after Engine, so it binds once Engine and its Request exist.
        TRequest &Core = *Engine.Request;
        QObject Window;
        QStringList Events;

        explicit TStarted(const QStringList &arguments = {})
        {
            Core.UpdateChannel = "user";
            // Checks inside the hook that the font change comes before any language archive is
            // open.
            Core.OnFontChange = [this] {
                Events << "font";
                // The settings come first: no archive and no skin yet.
                QVERIFY(!Core.LanguageArchive || !Core.LanguageArchive->IsOpen());
            };
            Core.OnLanguageChange = [this] { Events << "language"; };
            // Requires the language archive to be open when the skin changes, so the skin follows
            // the archive.
            Core.Skin->SetOnChange([this] {
                Events << "skin";
                QVERIFY(Core.LanguageArchive && Core.LanguageArchive->IsOpen());
            });
            Core.BaseUrl = DefaultServer();
            Core.AttachBrowser(&View);
            // Start gets Window as the parent for objects it creates; StartOrder checks that the
            // notifier timer hangs there.
            Core.Start(&Window);
            // Applied after Start, so these words override what Start set.
            Core.ApplyCommandLine(arguments);
        }
    };

private slots:
    void initTestCase()
    {
        SetSecretStore(&FSecrets);
        // Every test starts from the product's default settings.
        Product() = TProductSettings::Defaults();
    }
    void cleanupTestCase() { SetSecretStore(nullptr); }
    void cleanup()
    {
        StartInTray = false;
        AppDir.clear();
    }

    void StartOrder()
    {
        TTempAppDir dir;
        MakeProgramFolder(dir);
        TStarted s;
        // Start reports the font and then the skin; no language event is fired.
        QCOMPARE(s.Events, QStringList({"font", "skin"}));
        QCOMPARE(s.Core.Lang, QString("ru"));
        QCOMPARE(s.Core.SkinName, QString("default"));
        QCOMPARE(s.Core.UpdateStamp, QString("17"));
        QCOMPARE(s.Core.CategoryScript, QString("cat2.php"));
        // Start applies the view's proxy exactly once.
        QCOMPARE(s.View.ProxyApplied, 1);
        QCOMPARE(s.Core.Skin->SkinsDir, dir.FilePath("skins/"));

        QVERIFY(s.Core.NotifierTimer);
        QCOMPARE(s.Core.NotifierTimer->parent(), &s.Window);
        QVERIFY(!s.Core.NotifierTimer->isActive());
        // The timer has a 60 s interval but is not started yet.
        QCOMPARE(s.Core.NotifierTimer->interval(), 60000);
        int polls = 0;
        s.Core.PollNotifierHook = [&polls] { ++polls; };
        // A zero interval fires it at once, to show that a tick calls PollNotifierHook.
        s.Core.NotifierTimer->start(0);
        QTRY_VERIFY(polls > 0);
        s.Core.NotifierTimer->stop();
        // Nothing is requested before the server selection.
        QVERIFY(s.View.Requests.isEmpty());
    }

    // The words come after Start, so "cat1" wins over the script Start sets.
    void CommandLineAfterStart()
    {
        TTempAppDir dir;
        MakeProgramFolder(dir);
        // The program path is ignored, and "Tray" in mixed case does not set the tray flag.
        TStarted s({"/opt/Quillmart/Quillmart", "test2", "cat1", "Tray"});
        QCOMPARE(s.Core.CategoryScript, QString("cat1.php"));
        QCOMPARE(s.Core.UpdateChannel, QString("test"));
        QVERIFY(!StartInTray);
        s.Core.ShowTab(400);
        // cat1.php in search mode, with the Russian language from Start.
        QVERIFY(s.View.Requests.last().Url.startsWith(DefaultServer() + "cat1.php?mode=search&id_tab=400&lng=ru&page=1&app=20&GMT="));
    }

    void CommandLineWords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("tray");
        QTest::newRow("none") << QStringList{} << "user" << "cat2.php" << false;
        QTest::newRow("test2 and cat1") << QStringList{"test2", "cat1"} << "test" << "cat1.php" << false;
        QTest::newRow("any order") << QStringList{"tray", "cat1", "test2"} << "test" << "cat1.php" << true;
        QTest::newRow("tray alone") << QStringList{"tray"} << "user" << "cat2.php" << true;
        // Words match only in this exact lower case.
        QTest::newRow("letter case differs") << QStringList{"Tray", "CAT1", "Test2"} << "user" << "cat2.php" << false;
        // Only whole arguments match: dashes, trailing spaces or extra characters stop a match.
        QTest::newRow("not whole words") << QStringList{"-tray", "cat1 ", "test22", "--cat1"} << "user" << "cat2.php" << false;
        QTest::newRow("others ignored") << QStringList{"/opt/qm/Quillmart", "x", "cat1"} << "user" << "cat1.php" << false;
    }
    void CommandLineWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, channel);
        QFETCH(QString, script);
        QFETCH(bool, tray);
        // A bare core without Start, so only the words decide the result.
        TRequest core;
        core.ApplyCommandLine(arguments);
        QCOMPARE(core.UpdateChannel, channel);
        QCOMPARE(core.CategoryScript, script);
        QCOMPARE(StartInTray, tray);
    }

    void Loaders()
    {
        TTempAppDir dir;
        MakeProgramFolder(dir);
        TStarted s;
        s.Engine.LoadTabs();
        s.Engine.LoadHints();
        s.Engine.LoadCaptions();
        s.Engine.LoadMenu();
        QVERIFY(s.Core.Tabs->Count() > 0);
        // Tab 100 comes first in the fixture's tabs.xml.
        QCOMPARE(s.Core.Tabs->Item(0)->IdTab, 100);
        QCOMPARE(s.Core.Data->Hints.Translate("update_message_header"), QString::fromUtf8("Доступно обновление"));
        QVERIFY(s.Core.Data->Captions.Count() > 0);

        // The installed skins follow the file's own entries under "skin_set".
        TMenuDataItem *skins = s.Core.Data->Menu.Items.FindByCommand("skin_set");
        QVERIFY(skins);
        const int count = skins->SubCount();
        QVERIFY(count >= 2);
        // The installed skins are added after the file's own entries, default then night.
        QCOMPARE(skins->SubItems->Item(count - 2)->Command, QString("skin_set_default"));
        QCOMPARE(skins->SubItems->Item(count - 2)->Title, QString("default"));
        QCOMPARE(skins->SubItems->Item(count - 1)->Command, QString("skin_set_night"));

        // Loading the menu again does not pile up skin entries.
        s.Engine.LoadMenu();
        QCOMPARE(s.Core.Data->Menu.Items.FindByCommand("skin_set")->SubCount(), count);
    }

    // A configuration file missing from the language archive: a clear error that names it,
    // and the loaders before it have done their work.
    void MissingConfigurationFile_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &file : ConfigFiles)
            QTest::newRow(qPrintable(file)) << file;
    }
    void MissingConfigurationFile()
    {
        QFETCH(QString, file);
        TTempAppDir dir;
        MakeProgramFolder(dir, {file});
        TStarted s;
        const QList<void (TEngine::*)()> loaders{&TEngine::LoadTabs, &TEngine::LoadHints, &TEngine::LoadCaptions,
                                                 &TEngine::LoadMenu};
        // Loaders before the failing one run normally; the failing one must throw.
        const int failing = int(ConfigFiles.indexOf(file));
        for (int i = 0; i < failing; ++i)
            (s.Engine.*loaders[i])();
        try {
            (s.Engine.*loaders[failing])();
            QFAIL("no error for the missing file");
        } catch (const EConfigError &error) {
            QVERIFY2(error.Message().contains(file), qPrintable(error.Message()));
        }
        // When tabs.xml was not the missing file, LoadTabs already ran and left tabs behind.
        if (failing > 0)
            QVERIFY(s.Core.Tabs->Count() > 0);
    }

    void MissingSettingsFile()
    {
        TTempAppDir dir;
        MakeProgramFolder(dir);
        // Replaced by an archive without params.xml, so Start cannot find its settings.
        QVERIFY(QFile::remove(dir.FilePath("main.db")));
        TArchiveWriter empty(dir.FilePath("main.db"), Product().ArchivePassword, TCompression::Fast);
        empty.Add("other.xml", "<x/>");
        empty.Commit();
        TEngine engine;
        try {
            // Start without a window, on a fresh engine with no browser attached.
            engine.Request->Start();
            QFAIL("started without params.xml");
        } catch (const EQuillmartError &error) {
            QVERIFY2(error.Message().contains("params.xml"), qPrintable(error.Message()));
        }
    }

    // The language switch reloads the page before the main window rebuilds its tables.
    void LanguageSwitch()
    {
        TTempAppDir dir;
        MakeProgramFolder(dir);
        TStarted s;
        // Threads list, page 2: the reload must keep both.
        s.Core.PageKind = 4;
        s.Core.Page = 2;
        s.View.OnRequest = [&s](const TFakeWebView::TRecord &) { s.Events << "navigate"; };
        s.Core.SetLanguage("en");
        // mid(2) skips the font and skin events from start; the navigation comes before the
        // language event.
        QCOMPARE(s.Events.mid(2), QStringList({"navigate", "language"}));
        // The page is reloaded in English and keeps page 2.
        QVERIFY(s.View.Requests.last().Url.startsWith(DefaultServer() + "theards.php?lng=en&page=2&app=25&GMT="));
        // Hints reloaded after the switch give the English header.
        s.Engine.LoadHints();
        QCOMPARE(s.Core.Data->Hints.Translate("update_message_header"), QString("Update available"));
    }

    // The update offer shows the text table's texts.
    void UpdateOfferTexts()
    {
        TTempAppDir dir;
        MakeProgramFolder(dir);
        TStarted s;
        s.Engine.LoadHints();
        // Set only for this test and cleared at its end, since the flag is global.
        ServerResolved = true;
        QStringList asked;
        s.Core.OnUpdateOffer = [&asked](const QString &header, const QString &text) {
            asked << header << text;
            return true;
        };
        int updates = 0;
        s.Core.RunUpdateHook = [&updates] { ++updates; };
        // The page carries 18 under "user", the channel TStarted sets, which is above the stamp 17
        // from params.xml.
        s.View.Complete({{"user", "18"}});
        // Header and text come from the Russian hints loaded above.
        QCOMPARE(asked.value(0), QString::fromUtf8("Доступно обновление"));
        QVERIFY(asked.value(1).startsWith(QString::fromUtf8("Вышло обновление")));
        QCOMPARE(updates, 1);
        ServerResolved = false;
    }
};

// Full application main, unlike the GUI-less end-to-end test.
QTEST_MAIN(TestStart)
#include "TestStart.moc"
