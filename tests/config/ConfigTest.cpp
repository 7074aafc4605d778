/*
 * Exercises the configuration loaders against inline XML: the TTranslate tables held in TData, the
 * TMenuData tree, and the TTabs category list. Each test builds a fresh object, feeds it an
 * element parsed by Root, calls the method under test and compares the result, often row by row
 * from a _data slot. For TTabs, the shared TreeXml fixture gives a three-level tree, and OpenRows
 * reduces the open and closed state to one comma-separated id string that compares in a single
 * QCOMPARE. Broken tab rows must throw EConfigError, and the list loaded before the failure must
 * stay in force.
 */
#include "config/Data.h"
#include "config/MenuData.h"
#include "config/Tabs.h"
#include "core/Errors.h"
#include "skin/Skin.h"

#include <QDomDocument>
#include <QtTest>

namespace
{
// Returns the root element of xml parsed into doc, so the caller's doc must outlive the element.
// The Q_ASSERT disappears when QT_NO_DEBUG is defined, and malformed XML then yields a null
// element instead of stopping.
QDomElement Root(QDomDocument &doc, const QString &xml)
{
    const auto parsed = doc.setContent(xml);
    Q_ASSERT(parsed);
    return doc.documentElement();
}

// Open rows of the list as "id,id,...", in list order.
QString OpenRows(const TTabs &tabs)
{
    QStringList ids;
    // Each row is taken by index and filtered, so a row id present twice in the list is reported
    // twice, as the duplicate-id expansion case expects.
    for (int i = 0; i < tabs.Count(); ++i)
        if (tabs.Item(i)->Visible)
            ids << QString::number(tabs.Item(i)->IdTab);
    return ids.join(QLatin1Char(','));
}

// Two top-level categories with two levels below each.
const char *TreeXml = R"(<tabs>
  <t id_tab="1" id_sub_tab="0" level="0" name_en="Real estate" name_ru="Nedvizhimost"/>
  <t id_tab="11" id_sub_tab="1" level="1" name_en="Apartments"/>
  <t id_tab="111" id_sub_tab="11" level="2" name_en="Rent"/>
  <t id_tab="112" id_sub_tab="11" level="2" name_en="Sale"/>
  <t id_tab="12" id_sub_tab="1" level="1" name_en="Offices"/>
  <t id_tab="121" id_sub_tab="12" level="2" name_en="Lease"/>
  <t id_tab="2" id_sub_tab="0" level="0" name_en="Vehicles"/>
  <t id_tab="21" id_sub_tab="2" level="1" name_en="Trucks"/>
</tabs>)";
} // namespace

// Holds one private slot per test case, and Qt Test runs them in declaration order. Each X_data
// slot supplies the rows for the slot X that follows it, grouped here by translation tables, menu
// tree and category list.
class TConfigTest : public QObject
{
    Q_OBJECT

private slots:
    void Translate_data();
    void Translate();
    void TranslateLoadRaisesOnLoadAndReplaces();

    void MenuLoadsTree();
    void MenuFindByCommandIsDepthFirst();
    void MenuAddItem_data();
    void MenuAddItem();
    void MenuReloadKeepsOneSetOfSkinEntries();

    void TabsLoad();
    void TabsLoadRejectsBrokenRows_data();
    void TabsLoadRejectsBrokenRows();
    void TabsSelect_data();
    void TabsSelect();
    void TabsSelectThenAnotherTopLevelClosesFirst();
    void TabsExpandSurvivesCyclesAndDuplicates_data();
    void TabsExpandSurvivesCyclesAndDuplicates();
    void TabsReloadKeepsSelection();
    void TabsRowHeightAndImages();
    void TabsOnChangeOnEveryPath();
};

// Columns: source XML, language suffix, key looked up, expected text and expected entry count. The
// text comes from the name_<lang> attribute of the entry whose name attribute equals the key.
void TConfigTest::Translate_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    QTest::newRow("found") << R"(<hints><h name="add" name_en="Add" name_ru="Dobavit"/></hints>)" << "ru" << "add"
                           << "Dobavit" << 1;
    // Both entries are counted, but the lookup returns the later one, so duplicates are stored and
    // the last one shadows the earlier ones.
    QTest::newRow("last match wins") << R"(<hints><a name="wait" name_en="A"/><b name="wait" name_en="B"/></hints>)"
                                     << "en" << "wait" << "B" << 2;
    QTest::newRow("keys are case-sensitive") << R"(<hints><h name="Wait" name_en="A"/></hints>)" << "en" << "wait"
                                             << "" << 1;
    QTest::newRow("no fallback to another language") << R"(<hints><h name="ok" name_en="OK"/></hints>)" << "ru" << "ok"
                                                     << "" << 1;
    // The root is named items instead of hints and the entry still loads, so the root element's
    // name is not checked.
    QTest::newRow("missing key") << R"(<items><h name="ok" name_en="OK"/></items>)" << "en" << "other" << "" << 1;
    // An entry with no name attribute is stored under the empty key and is found by an empty
    // lookup.
    QTest::newRow("entry without a name has the empty key") << R"(<hints><h name_en="Nameless"/></hints>)" << "en" << ""
                                                            << "Nameless" << 1;
    QTest::newRow("empty table") << "<hints/>" << "en" << "add" << "" << 0;
    QTest::newRow("element names are not examined") << R"(<hints><x name="a" name_en="1"/><y name="b" name_en="2"/></hints>)"
                                                    << "en" << "b" << "2" << 2;
}

void TConfigTest::Translate()
{
    QFETCH(QString, xml);
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(int, count);
    QDomDocument doc;
    TTranslate table;
    // The element stays valid because doc lives until the end of the slot.
    table.LoadFromXml(Root(doc, xml), lang);
    QCOMPARE(table.Translate(key), expected);
    QCOMPARE(table.Count(), count);
}

// Hints and Captions are separate tables inside TData. The test shows that a load without a
// handler raises nothing, that each load after SetOnLoad raises the handler once (even for an
// empty table), that each load first clears the old entries, and that a later SetOnLoad replaces
// the handler instead of adding one.
void TConfigTest::TranslateLoadRaisesOnLoadAndReplaces()
{
    TData data;
    QDomDocument doc;
    const QDomElement root = Root(doc, R"(<hints><h name="a" name_en="1"/><h name="b" name_en="2"/></hints>)");
    data.Hints.LoadFromXml(root, QStringLiteral("en")); // no handler: silent
    int raised = 0;
    data.Hints.SetOnLoad([&] { ++raised; });
    data.Hints.LoadFromXml(root, QStringLiteral("en"));
    // Loading the same two entries twice gives 2 and not 4.
    QCOMPARE(data.Hints.Count(), 2); // the second load cleared first
    QCOMPARE(raised, 1);
    QDomDocument empty;
    data.Hints.LoadFromXml(Root(empty, "<hints/>"), QStringLiteral("en"));
    QCOMPARE(raised, 2);
    // The empty reload removed key a along with everything else.
    QCOMPARE(data.Hints.Translate(QStringLiteral("a")), QString());
    // A later handler replaces the earlier one.
    int second = 0;
    data.Hints.SetOnLoad([&] { ++second; });
    data.Hints.LoadFromXml(root, QStringLiteral("en"));
    // Still 2: the first handler is no longer called once the second one is set.
    QCOMPARE(raised, 2);
    QCOMPARE(second, 1);
    // Loads into Hints leave the Captions table empty.
    QCOMPARE(data.Captions.Count(), 0);
}

void TConfigTest::MenuLoadsTree()
{
    QDomDocument doc;
    // Called only for its effect on doc. The menu element is then taken from below the cmenu root
    // and passed to LoadFromXml, whose direct children become the top-level entries.
    Root(doc, R"(<cmenu><menu>
        <m name_en="File" command="file"><i name_en="Print" command="print"/><i name_en="-"/><i name_en="Close" command="close"/></m>
        <m name_ru="Vid"><i name_en="Skins" command="skin_set"/></m>
      </menu></cmenu>)");
    TMenuData menu;
    menu.LoadFromXml(doc.documentElement().firstChildElement(QStringLiteral("menu")), QStringLiteral("en"));
    QCOMPARE(menu.Items.Count(), 2);
    const TMenuDataItem *file = menu.Items.Item(0);
    QCOMPARE(file->Command, QStringLiteral("file")); // an entry with children keeps its command
    QCOMPARE(file->SubCount(), 3);
    // An entry titled "-" with no command attribute is kept as an ordinary entry with an empty
    // command.
    QCOMPARE(file->SubItems->Item(1)->Title, QStringLiteral("-"));
    QCOMPARE(file->SubItems->Item(1)->Command, QString());
    // A leaf has no child list at all (SubItems is null) while SubCount still reports 0.
    QCOMPARE(file->SubItems->Item(2)->SubCount(), 0);
    QVERIFY(!file->SubItems->Item(2)->SubItems);
    // This entry has only name_ru while loading in en, so its title is empty.
    QCOMPARE(menu.Items.Item(1)->Title, QString()); // no name_en
}

void TConfigTest::MenuFindByCommandIsDepthFirst()
{
    QDomDocument doc;
    Root(doc, R"(<menu>
        <a command="x"><b command="skin_set" name_en="first"/></a>
        <c command="skin_set" name_en="second"/>
      </menu>)");
    TMenuData menu;
    menu.LoadFromXml(doc.documentElement(), QStringLiteral("en"));
    // Entry b, nested under a, is found before the top-level c that also has skin_set, so the
    // search goes into children before moving on to siblings.
    QCOMPARE(menu.Items.FindByCommand(QStringLiteral("skin_set"))->Title, QStringLiteral("first"));
    // Commands are matched case-sensitively.
    QVERIFY(!menu.Items.FindByCommand(QStringLiteral("SKIN_SET")));
    QVERIFY(!menu.Items.FindByCommand(QStringLiteral("none")));
}

void TConfigTest::MenuAddItem_data()
{
    QTest::addColumn<QString>("xml");
    // For example, "0.0" means the first child of the first top-level entry. An empty path means
    // no entry carries skin_set, and AddItem then adds nothing anywhere.
    QTest::addColumn<QString>("path"); // indexes from the top down to the entry that gets the skins
    QTest::newRow("under a leaf") << R"(<menu><a><s command="skin_set"/></a></menu>)" << "0.0";
    QTest::newRow("after the file's own children")
        << R"(<menu><a command="skin_set"><own command="k"/></a></menu>)" << "0";
    QTest::newRow("three levels down")
        << R"(<menu><a><b><c><s command="skin_set"/></c></b></a></menu>)" << "0.0.0.0";
    QTest::newRow("first of two in depth-first order")
        << R"(<menu><a><s command="skin_set"/></a><s command="skin_set"/></menu>)" << "0.0";
    QTest::newRow("no such entry") << R"(<menu><a command="other"/></menu>)" << "";
}

void TConfigTest::MenuAddItem()
{
    QFETCH(QString, xml);
    QFETCH(QString, path);
    QDomDocument doc;
    TMenuData menu;
    menu.LoadFromXml(Root(doc, xml), QStringLiteral("en"));
    menu.AddItem(QStringLiteral("skin_set"), QStringLiteral("skin_set_default"), QStringLiteral("default"));
    menu.AddItem(QStringLiteral("skin_set"), QStringLiteral("skin_set_night"), QStringLiteral("night"));
    if (path.isEmpty()) {
        // With no skin_set entry, the added command must not appear anywhere in the tree.
        QVERIFY(!menu.Items.FindByCommand(QStringLiteral("skin_set_default")));
        return;
    }
    const TMenuDataList *list = &menu.Items;
    const TMenuDataItem *entry = nullptr;
    // Each index picks an entry from the current list, then descends into that entry's children.
    // For "0.0": Items[0] is a, list becomes a's children; then entry is s and list becomes s's
    // child list, which AddItem created.
    for (const QString &index : path.split(QLatin1Char('.'))) {
        entry = list->Item(index.toInt());
        list = entry->SubItems.get();
    }
    // A non-null list under the former leaf shows that AddItem creates the child list when it is
    // missing.
    QVERIFY(list);
    const int n = entry->SubCount();
    QVERIFY(n >= 2);
    // The two added entries sit last, in call order, after any children the XML gave. With one own
    // child, n is 3 and they occupy indexes 1 and 2.
    QCOMPARE(list->Item(n - 2)->Command, QStringLiteral("skin_set_default"));
    QCOMPARE(list->Item(n - 1)->Command, QStringLiteral("skin_set_night"));
    QCOMPARE(list->Item(n - 1)->Title, QStringLiteral("night"));
}

void TConfigTest::MenuReloadKeepsOneSetOfSkinEntries()
{
    QDomDocument doc;
    const QDomElement root = Root(doc, R"(<menu><v><s command="skin_set" name_en="Skins"/></v></menu>)");
    TMenuData menu;
    // Each round reloads and adds again, so LoadFromXml must discard the previous tree together
    // with the entries AddItem put into it.
    for (int round = 0; round < 2; ++round) {
        menu.LoadFromXml(root, QStringLiteral("en"));
        menu.AddItem(QStringLiteral("skin_set"), QStringLiteral("skin_set_default"), QStringLiteral("default"));
    }
    QCOMPARE(menu.Items.Count(), 1);
    // Only one added entry survives the second round, not two.
    QCOMPARE(menu.Items.FindByCommand(QStringLiteral("skin_set"))->SubCount(), 1);
}

void TConfigTest::TabsLoad()
{
    QDomDocument doc;
    TTabs tabs;
    tabs.LoadFromXml(Root(doc, TreeXml), QStringLiteral("ru"));
    QCOMPARE(tabs.Count(), 8);
    QCOMPARE(tabs.Item(0)->Name, QStringLiteral("Nedvizhimost"));
    // Row 1 has only name_en while loading in ru, so its name is empty.
    QCOMPARE(tabs.Item(1)->Name, QString()); // no name_ru
    QCOMPARE(tabs.Item(2)->IdTab, 111);
    QCOMPARE(tabs.Item(2)->IdSubTab, 11);
    QCOMPARE(tabs.Item(2)->Level, 2);
    // After a load only level-0 rows are visible. The six deeper rows stay in the list but are
    // closed.
    QCOMPARE(OpenRows(tabs), QStringLiteral("1,2")); // only the top level opens
}

void TConfigTest::TabsLoadRejectsBrokenRows_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("message");
    // The valid id 9 row comes first, so the broken row is the second category, and the message
    // numbers categories from 1. Each expected text is matched as a substring of the error
    // message.
    QTest::newRow("missing id_tab") << R"(<t id_sub_tab="0" level="0"/>)" << "category 2: the attribute \"id_tab\" is missing";
    QTest::newRow("missing id_sub_tab") << R"(<t id_tab="5" level="0"/>)" << "\"id_sub_tab\" is missing";
    QTest::newRow("missing level") << R"(<t id_tab="5" id_sub_tab="0"/>)" << "\"level\" is missing";
    QTest::newRow("non-integer level") << R"(<t id_tab="5" id_sub_tab="0" level="top"/>)"
                                       << "\"level\" is not an integer: \"top\"";
    QTest::newRow("level above 2") << R"(<t id_tab="5" id_sub_tab="0" level="3"/>)" << "the level 3 is outside 0..2";
    QTest::newRow("negative level") << R"(<t id_tab="5" id_sub_tab="0" level="-1"/>)" << "the level -1 is outside 0..2";
}

void TConfigTest::TabsLoadRejectsBrokenRows()
{
    QFETCH(QString, row);
    QFETCH(QString, message);
    TTabs tabs;
    QDomDocument good;
    // Loads a good tree first so the test can check that a failed load does not replace it.
    tabs.LoadFromXml(Root(good, TreeXml), QStringLiteral("en"));
    QDomDocument bad;
    // Inserts the broken row after a valid row with id 9.
    Root(bad, QStringLiteral(R"(<tabs><t id_tab="9" id_sub_tab="0" level="0"/>%1</tabs>)").arg(row));
    try {
        tabs.LoadFromXml(bad.documentElement(), QStringLiteral("en"));
        // Reached only if LoadFromXml returned without throwing.
        QFAIL("the load did not fail");
    } catch (const EConfigError &e) {
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
    QCOMPARE(tabs.Count(), 8); // the list in force is kept
}

void TConfigTest::TabsSelect_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("open");
    // Expected open rows after selecting id from a state where 111 was selected. With TreeXml,
    // selecting 11 opens the top level, 11's siblings (11 and 12) and 11's children (111 and 112).
    // Selecting 121 opens its siblings (only 121), its parent's siblings (11 and 12) and the top
    // level.
    QTest::newRow("top level opens its children") << 1 << "1,11,12,2";
    QTest::newRow("level 1 opens siblings and children") << 11 << "1,11,111,112,12,2";
    QTest::newRow("level 2 opens siblings and parent's siblings") << 121 << "1,11,12,121,2";
    // Id 0 and an id not in the list both close everything below the top level.
    QTest::newRow("none") << 0 << "1,2";
    QTest::newRow("unknown id") << 999 << "1,2";
}

void TConfigTest::TabsSelect()
{
    QFETCH(int, id);
    QFETCH(QString, open);
    QDomDocument doc;
    TTabs tabs;
    tabs.LoadFromXml(Root(doc, TreeXml), QStringLiteral("en"));
    // Selecting 111 first opens rows that the selection under test must close again.
    tabs.Select(111); // something open before, to see it close
    tabs.Select(id);
    // SelectedId holds whatever was asked for, even the unknown 999.
    QCOMPARE(tabs.SelectedId, id);
    QCOMPARE(OpenRows(tabs), open);
}

void TConfigTest::TabsSelectThenAnotherTopLevelClosesFirst()
{
    QDomDocument doc;
    TTabs tabs;
    tabs.LoadFromXml(Root(doc, TreeXml), QStringLiteral("en"));
    tabs.Select(1);
    tabs.Select(2);
    // Selecting 2 after 1 closes 11 and 12 and opens 2's only child 21.
    QCOMPARE(OpenRows(tabs), QStringLiteral("1,2,21"));
    QDomDocument flat;
    TTabs only;
    only.LoadFromXml(Root(flat, R"(<tabs><t id_tab="1" id_sub_tab="0" level="0"/><t id_tab="2" id_sub_tab="0" level="0"/></tabs>)"),
                     QStringLiteral("en"));
    only.Select(2);
    // In a list without children, selecting a top-level row opens nothing new.
    QCOMPARE(OpenRows(only), QStringLiteral("1,2"));
}

void TConfigTest::TabsExpandSurvivesCyclesAndDuplicates_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("open");
    // With no level-0 rows, nothing is open before the select. 5 and 6 name each other as parent,
    // and selecting 5 must open both and return instead of following the cycle forever.
    QTest::newRow("cycle of parents") << R"(<tabs><t id_tab="5" id_sub_tab="6" level="1"/><t id_tab="6" id_sub_tab="5" level="1"/></tabs>)"
                                      << 5 << "5,6";
    QTest::newRow("own parent") << R"(<tabs><t id_tab="7" id_sub_tab="7" level="1"/></tabs>)" << 7 << "7";
    // Id 3 appears under parents 1 and 2. Both copies open, along with 4, which is a sibling of
    // the copy under 1, giving 1,2,3,3,4.
    QTest::newRow("duplicate ids open both parents' branches")
        << R"(<tabs><t id_tab="1" id_sub_tab="0" level="0"/><t id_tab="2" id_sub_tab="0" level="0"/>
              <t id_tab="3" id_sub_tab="1" level="1"/><t id_tab="3" id_sub_tab="2" level="1"/><t id_tab="4" id_sub_tab="1" level="1"/></tabs>)"
        << 3 << "1,2,3,3,4";
}

void TConfigTest::TabsExpandSurvivesCyclesAndDuplicates()
{
    QFETCH(QString, xml);
    QFETCH(int, id);
    QFETCH(QString, open);
    QDomDocument doc;
    TTabs tabs;
    tabs.LoadFromXml(Root(doc, xml), QStringLiteral("en"));
    tabs.Select(id);
    QCOMPARE(OpenRows(tabs), open);
}

void TConfigTest::TabsReloadKeepsSelection()
{
    QDomDocument doc;
    TTabs tabs;
    const QDomElement root = Root(doc, TreeXml);
    tabs.LoadFromXml(root, QStringLiteral("en"));
    tabs.Select(112);
    // The reload in ru keeps SelectedId 112 and reapplies it, so the open rows match a fresh
    // Select(112) while the names switch language.
    tabs.LoadFromXml(root, QStringLiteral("ru"));
    QCOMPARE(tabs.SelectedId, 112);
    QCOMPARE(OpenRows(tabs), QStringLiteral("1,11,111,112,12,2"));
    QCOMPARE(tabs.Item(0)->Name, QStringLiteral("Nedvizhimost"));
}

// Builds a skin in code: level 0 rows are 30 high, level 1 rows are 0 high with no images, and
// level 2 rows are 22 high. Every image piece of a level with a height is RowWidth wide and as
// high as the level.
void TConfigTest::TabsRowHeightAndImages()
{
    TSkin skin;
    skin.TabParams.RowWidth = 50;
    const int heights[] = {30, 0, 22};
    for (int level = 0; level < 3; ++level) {
        TTabParam &p = skin.TabParams.Levels[size_t(level)];
        p.Height = heights[level];
        // For level 1 (height 0) the pieces keep their default null QImage.
        for (QImage &piece : p.Pieces)
            if (p.Height > 0) {
                piece = QImage(50, p.Height, QImage::Format_ARGB32_Premultiplied);
                piece.fill(Qt::white);
            }
    }
    TTabs tabs;
    tabs.Skin = &skin;
    // FontName is supplied as a callable that returns the font family.
    tabs.FontName = [] { return QStringLiteral("DejaVu Sans"); };
    QDomDocument doc;
    tabs.LoadFromXml(Root(doc, TreeXml), QStringLiteral("en"));
    // After Select(11) the list order 1,11,111,112,12,121,2,21 has rows 0 to 4 open and row 5 (id
    // 121) closed.
    tabs.Select(11);
    QCOMPARE(tabs.RowHeight(0), 30);
    QCOMPARE(tabs.RowHeight(1), 0);  // level 1 rows are 0 high in this skin
    QCOMPARE(tabs.RowHeight(2), 22);
    QCOMPARE(tabs.RowHeight(5), 0);  // closed: stays in the list with no height
    // GetImage takes the row index and then the piece index. Row 0 is level 0, so its piece is 50
    // by 30.
    QCOMPARE(tabs.GetImage(0, 3).size(), QSize(50, 30));
    QCOMPARE(tabs.GetImage(2, 1).size(), QSize(50, 22));
    // Row 1 is level 1, whose pieces were never filled, so the image is null.
    QVERIFY(tabs.GetImage(1, 0).isNull());
}

void TConfigTest::TabsOnChangeOnEveryPath()
{
    int raised = 0;
    TTabs tabs;
    tabs.OnChange = [&] { ++raised; };
    QDomDocument doc;
    tabs.LoadFromXml(Root(doc, TreeXml), QStringLiteral("en"));
    // OnChange is raised once by a load, once by a select and once by RenderImages.
    QCOMPARE(raised, 1);
    tabs.Select(1);
    QCOMPARE(raised, 2);
    tabs.RenderImages();
    QCOMPARE(raised, 3);
}

QTEST_MAIN(TConfigTest)
#include "ConfigTest.moc"
