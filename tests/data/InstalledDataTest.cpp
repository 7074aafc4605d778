// The installed archives as the client itself reads them: its archive reader (which checks
// every entry's CRC), its XML parser and the loaders of the text tables, the menu and the
// category tree. The content checks live in test_data.py; this catches what only the
// client's own code would trip over.
#include "Archive.h"
#include "Data.h"
#include "MenuData.h"
#include "Product.h"
#include "Tabs.h"
#include "XmlDocument.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTest>

// A Qt Test class over the installed archives; each private slot is one test, and a slot ending in
// _data supplies the rows that QFETCH reads in the slot of the same name.
class InstalledDataTest : public QObject
{
    Q_OBJECT

private:
    // The relative archive names are appended to this value with no separator, so the build path
    // is expected to end with one.
    static QString AppDir() { return QStringLiteral(QM_APPDIR_BUILD); }
    // The parsed document is stored in the caller's holder so the returned element keeps belonging
    // to a live document. Passing the same holder again replaces the earlier document. The second
    // argument to ParseXml labels the document as archive name and entry name joined by a colon.
    static QDomElement Root(const TArchiveReader &archive, const QString &entry, QDomDocument &holder)
    {
        holder = ParseXml(archive.Read(entry), archive.FileName() + QLatin1Char(':') + entry);
        return holder.documentElement();
    }

private slots:
    // Three rows: the main archive and the two language archives, all given relative to AppDir().
    void EveryEntryReadsAndParses_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::newRow("main") << QStringLiteral("main.db");
        QTest::newRow("ru") << QStringLiteral("languages/ru.db");
        QTest::newRow("en") << QStringLiteral("languages/en.db");
    }

    void EveryEntryReadsAndParses()
    {
        QFETCH(QString, archive);
        // All archives here are opened with the default product password.
        TArchiveReader reader(AppDir() + archive, TProductSettings::Defaults().ArchivePassword);
        const QStringList names = reader.EntryNames();
        // An archive with no entries fails here, so the loop below cannot pass without checking
        // anything.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            const QByteArray content = reader.Read(name);
            // Entries are split by suffix alone: any entry not ending in .xml must decode as an
            // image, so an entry that is neither fails.
            if (name.endsWith(QLatin1String(".xml"))) {
                QVERIFY2(!ParseXml(content, name).documentElement().isNull(), qPrintable(name));
            } else {
                QVERIFY2(!QImage::fromData(content).isNull(), qPrintable(name));
            }
        }
    }

    // Reads logo.gif from the main archive and requires an animation: the reader must report
    // animation support and more than one frame.
    void LogoIsAnimated()
    {
        TArchiveReader reader(AppDir() + QStringLiteral("main.db"), TProductSettings::Defaults().ArchivePassword);
        QByteArray gif = reader.Read(QStringLiteral("logo.gif"));
        // QBuffer keeps a pointer to gif, which is why gif is a non-const local that outlives the
        // buffer and the reader.
        QBuffer buffer(&gif);
        QImageReader images(&buffer, "gif");
        QVERIFY(images.supportsAnimation());
        QCOMPARE_GT(images.imageCount(), 1);
    }

    void LanguageFilesLoad_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("ru") << QStringLiteral("ru");
        QTest::newRow("en") << QStringLiteral("en");
    }

    void LanguageFilesLoad()
    {
        QFETCH(QString, code);
        TArchiveReader reader(AppDir() + QStringLiteral("languages/%1.db").arg(code),
                              TProductSettings::Defaults().ArchivePassword);
        // Entries in a language archive carry the code as a prefix; for code "ru" the tabs come
        // from "ru_tabs.xml".
        const QString prefix = code + QLatin1Char('_');
        // One holder is reused by every Root call below, so each returned element is used before
        // the next call replaces the document.
        QDomDocument doc;

        TTabs tabs;
        tabs.LoadFromXml(Root(reader, prefix + QStringLiteral("tabs.xml"), doc), code);
        QVERIFY(tabs.Count() > 0);
        int top = 0;
        for (int i = 0; i < tabs.Count(); ++i) {
            // The failure message is the tab's IdTab, so a nameless tab can be found.
            QVERIFY2(!tabs.Item(i)->Name.isEmpty(), qPrintable(QString::number(tabs.Item(i)->IdTab)));
            // The comparison adds 1 for each tab at level 0, so top counts top-level tabs; at
            // least 8 are required.
            top += tabs.Item(i)->Level == 0;
        }
        QCOMPARE_GE(top, 8);

        TTranslate hints;
        hints.LoadFromXml(Root(reader, prefix + QStringLiteral("hints.xml"), doc), code);
        QVERIFY(!hints.Translate(QStringLiteral("wait")).isEmpty());
        TTranslate captions;
        captions.LoadFromXml(Root(reader, prefix + QStringLiteral("captions.xml"), doc), code);
        QVERIFY(!captions.Translate(QStringLiteral("cap_title")).isEmpty());

        TMenuData menu;
        const QDomElement cmenu = Root(reader, prefix + QStringLiteral("menu.xml"), doc);
        menu.LoadFromXml(cmenu.firstChildElement(QStringLiteral("menu")), code);
        for (const char *command : {"close", "connect", "font", "print", "print_pre", "print_set", "inet_set",
                                    "site", "about1", "help", "skin_set", "setlang_ru", "setlang_en"})
            QVERIFY2(menu.Items.FindByCommand(QString::fromLatin1(command)), command);
        // the skins are listed under "skin_set" at run time
        menu.AddItem(QStringLiteral("skin_set"), QStringLiteral("skin_set_default"), QStringLiteral("default"));
        // Exactly one sub-item after a single AddItem means the loaded menu has no items under
        // skin_set itself.
        QCOMPARE(menu.Items.FindByCommand(QStringLiteral("skin_set"))->SubCount(), 1);
    }
};

QTEST_GUILESS_MAIN(InstalledDataTest)
#include "InstalledDataTest.moc"
