// The real client (launcher, library, installation data) against the reference board server
// on a loopback port: the start reaches the server check, settles on the server and reads
// the home page's meta block. Runs offscreen; the client's trace is the evidence.
#include "BoardServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// QM_BINARY_DIR is a compile-time string literal naming the build folder.
const QString BuildDir = QStringLiteral(QM_BINARY_DIR);

// Recreates the file tree under the target, keeping relative paths. Folders are made per file, so
// empty folders are not copied.
void CopyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
        // Keeps the permissions, so the copied launcher stays executable.
        QFile::setPermissions(target, QFileInfo(file).permissions());
    }
}
}

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void homePageFromTheReferenceServer_data();
    void homePageFromTheReferenceServer();
};

void TestEndToEnd::homePageFromTheReferenceServer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");
    QTest::newRow("normal start") << QStringList{} << true;
    // Started into the tray: no main window, but the splash, the check and the home page all happen.
    QTest::newRow("tray") << QStringList{QStringLiteral("tray")} << false;
    // The tray argument is matched case-sensitively, so "Tray" still shows the main window.
    QTest::newRow("Tray is not the word") << QStringList{QStringLiteral("Tray")} << true;
}

void TestEndToEnd::homePageFromTheReferenceServer()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    const QString server = BuildDir + QStringLiteral("/server/qmboard");
    const QString programDir = BuildDir + QStringLiteral("/Quillmart");
    if (!QFile::exists(server) || !QFile::exists(programDir + QStringLiteral("/Quillmart"))
        || !QFile::exists(programDir + QStringLiteral("/main.db")))
        QSKIP("the reference server, the launcher or the installation data is not built");

    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString appDir = work.filePath(QStringLiteral("Quillmart"));
    // Works on a copy, so the product.ini written below does not touch the build output.
    CopyTree(programDir, appDir);
    QFile::remove(appDir + QStringLiteral("/product.ini"));

    TBoardServer board;
    QVERIFY2(board.IsRunning(), qPrintable(board.Error()));
    const QString base = board.Base();

    // The second and third candidates point at a closed port: the first one must be chosen.
    QFile product(appDir + QStringLiteral("/product.ini"));
    QVERIFY(product.open(QIODevice::WriteOnly));
    // Port 9 on loopback has nothing listening, so only DefaultServer can pass the server check.
    // %1 fills all three base fields.
    product.write(QStringLiteral("DefaultServer=%1\nServerCandidate1=http://127.0.0.1:9/\nServerCandidate2=http://127.0.0.1:9/\n"
                                 "VendorSite=%1\nHelpUrl=%1help/index.php\n")
                      .arg(base)
                      .toUtf8());
    product.close();

    const QString trace = work.filePath(QStringLiteral("trace.log"));
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the client's trace at a file the test reads.
    env.insert(QStringLiteral("QUILLMART_LOG"), trace);
    // HOME and XDG_RUNTIME_DIR point into the temporary folder, so the client's per-user files
    // land there.
    env.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    // The client's error output goes to the test's own error output.
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(appDir + QStringLiteral("/Quillmart"), arguments);
    QVERIFY(client.waitForStarted());

    // Reads the whole trace again on each call. It gives an empty string until the file exists.
    auto traceText = [&] {
        QFile file(trace);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString check = QStringLiteral("start: server check ") + base;
    const QString chosen = QStringLiteral("main window: server chosen ") + base;
    const QString home = QStringLiteral("web view: meta block read");
    // Polls for up to 120 seconds. It waits for the server check, then the chosen server, then a
    // meta block read after that choice with the base address on a later part of the trace.
    const bool reached = QTest::qWaitFor([&] {
        const QString text = traceText();
        const qsizetype chosenAt = text.indexOf(chosen);
        return text.contains(check) && chosenAt >= 0 && text.indexOf(home, chosenAt) >= 0
            && text.indexOf(QStringLiteral(" ") + base, text.indexOf(home, chosenAt)) >= 0;
    }, 120000);
    const QString text = traceText();
    // The client keeps running after its home page, so it is killed once the trace has been read.
    client.kill();
    client.waitForFinished();
    // On a timeout, the last 3000 characters of the trace become the failure message.
    QVERIFY2(reached, qPrintable(text.right(3000)));
    QVERIFY(text.indexOf(check) < text.indexOf(chosen));
    QVERIFY(text.contains(QStringLiteral("web view: navigate ") + base + QStringLiteral("check_server.php")));
    QCOMPARE(text.contains(QStringLiteral("start: main window shown")), shown);
    QVERIFY(text.contains(QStringLiteral("start: splash closes")));
}

QTEST_MAIN(TestEndToEnd)
#include "TestEndToEnd.moc"
