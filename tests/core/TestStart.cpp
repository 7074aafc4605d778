#include "core/Globals.h"
#include "core/Request.h"

#include <QtTest>

// Start-up of the core: the command-line words.
class TestStart : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("letter case differs") << QStringList{"Tray", "CAT1", "Test2"} << "user" << "cat2.php" << false;
        QTest::newRow("not whole words") << QStringList{"-tray", "cat1 ", "test22", "--cat1"} << "user" << "cat2.php" << false;
        QTest::newRow("others ignored") << QStringList{"/opt/qm/Quillmart", "x", "cat1"} << "user" << "cat1.php" << false;
    }
    void CommandLineWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, channel);
        QFETCH(QString, script);
        QFETCH(bool, tray);
        StartInTray = false;
        TRequest core;
        core.ApplyCommandLine(arguments);
        QCOMPARE(core.UpdateChannel, channel);
        QCOMPARE(core.CategoryScript, script);
        QCOMPARE(StartInTray, tray);
        StartInTray = false;
    }
};

QTEST_GUILESS_MAIN(TestStart)
#include "TestStart.moc"
