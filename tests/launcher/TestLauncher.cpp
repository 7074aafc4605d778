// Drives the built launcher as a real process in throw-away program folders, with a stand-in
// library that records what its Run saw (RecordingRun.cpp).

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The test's own environment, copied into the launcher's environment by Start.
extern char **environ;

namespace
{
// Default bound in milliseconds for every wait below.
const int Bound = 10000;

// Polls the condition every 5 ms and gives up once more than ms milliseconds have passed; the
// condition is checked at least once even when ms is 0.
bool WaitUntil(const std::function<bool()> &condition, int ms = Bound)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition())
    {
        if (clock.elapsed() > ms)
            return false;
        usleep(5000);
    }
    return true;
}

// Exit code, or -1 when the process did not end within the bound or did not exit normally.
int WaitExit(pid_t pid, int ms = Bound)
{
    int status = 0;
    // waitpid reaps the process on success, so each pid can be waited for only once; a second
    // WaitExit on it waits out the bound and returns -1.
    const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
    // A process ended by a signal is not WIFEXITED, so a SIGKILL gives -1 just like a timeout.
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// This test is a subreaper, so a launcher's restarted copy becomes its child when the launcher ends.
QList<pid_t> Children()
{
    QList<pid_t> children;
    // Scans every numeric /proc entry and keeps those whose parent is this process.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries)
    {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Fields after the command name, which is in parentheses and may contain blanks.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // With the subreaper set, orphaned descendants such as restarted launchers also have this
        // process as parent.
        if (fields.size() > 1 && fields[1].toInt() == getpid())
            children << pid;
    }
    return children;
}

bool WaitNoChildren(int ms = Bound)
{
    return WaitUntil([] {
        // Ended children stay in /proc with this process as parent until reaped, so they are
        // reaped before counting.
        while (waitpid(-1, nullptr, WNOHANG) > 0)
        {
        }
        return Children().isEmpty();
    }, ms);
}

QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, so Records finds nothing before the first record is written.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Touch(const QString &path)
{
    QFile file(path);
    // Opening for writing creates an empty file; QFile closes it in its destructor.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

using TVariable = QPair<QByteArray, QByteArray>;
using TEnvironment = QList<TVariable>;

// A program folder holding a copy of the launcher, with its own runtime folder for the blocks.
class TProgramFolder
{
public:
    // Layout: app/ holds the launcher copy named Quillmart plus app/cache, and run/ is the private
    // runtime folder passed as XDG_RUNTIME_DIR.
    TProgramFolder()
    {
        QDir(FDir.path()).mkpath(QStringLiteral("app/cache"));
        QDir(FDir.path()).mkpath(QStringLiteral("run"));
        chmod(QFile::encodeName(FDir.filePath(QStringLiteral("run"))).constData(), 0700);
        QFile::copy(QStringLiteral(QM_LAUNCHER), App(QStringLiteral("Quillmart")));
    }

    QString App(const QString &relative) const { return FDir.filePath(QStringLiteral("app/") + relative); }
    QString File(const QString &relative) const { return FDir.filePath(relative); }
    QString Quit() const { return File(QStringLiteral("quit")); }

    // QFile::copy does not overwrite an existing file, so the target is removed first.
    void PutLibrary(const QString &source, const QString &relative = QStringLiteral("libqmcore.so")) const
    {
        QFile::remove(App(relative));
        QVERIFY(QFile::copy(source, App(relative)));
    }

    pid_t Start(const QStringList &arguments = {}, const TEnvironment &extra = {}) const
    {
        TEnvironment environment;
        for (char **item = environ; *item; ++item)
        {
            const QByteArray entry(*item);
            const QByteArray name = entry.left(entry.indexOf('='));
            // Inherited QM_ variables, QUILLMART_LOG, XDG_RUNTIME_DIR and LD_PRELOAD are dropped
            // so the outer environment cannot steer the launcher; the test sets its own below.
            if (!name.startsWith("QM_") && name != "QUILLMART_LOG" && name != "XDG_RUNTIME_DIR" && name != "LD_PRELOAD")
                environment.append(TVariable(name, entry.mid(name.size() + 1)));
        }
        environment.append(TVariable("XDG_RUNTIME_DIR", QFile::encodeName(File(QStringLiteral("run")))));
        environment.append(TVariable("QM_TEST_RECORD", QFile::encodeName(File(QStringLiteral("record")))));
        environment.append(TVariable("QM_TEST_QUIT", QFile::encodeName(Quit())));
        environment.append(TVariable("QM_LAUNCHER_START_DELAY_MS", "0"));
        // A later value replaces an earlier one; getenv would see only the first.
        for (const TVariable &variable : extra)
        {
            // Removing an earlier entry of the same name keeps one entry per name, so an extra
            // value can override a default such as QM_LAUNCHER_START_DELAY_MS.
            environment.removeIf([&](const TVariable &present) { return present.first == variable.first; });
            environment.append(variable);
        }

        QList<QByteArray> texts;
        // texts must outlive envp: envp holds pointers into these arrays until posix_spawn
        // returns.
        for (const auto &[name, value] : environment)
            texts << name + '=' + value;
        std::vector<char *> envp;
        for (QByteArray &text : texts)
            envp.push_back(text.data());
        envp.push_back(nullptr);

        // The first word is both argv[0] and the path posix_spawn executes; it does no PATH
        // search.
        QList<QByteArray> words{QFile::encodeName(App(QStringLiteral("Quillmart")))};
        for (const QString &argument : arguments)
            words << argument.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            return -1;
        return pid;
    }

    // Recorded lines of one kind ("run", "wake", "published", ...), without the kind.
    QStringList Records(const QString &kind) const
    {
        QStringList found;
        // For a line "run args=[x] pid=12", Records("run") yields "args=[x] pid=12".
        const QStringList lines = QString::fromLocal8Bit(ReadAll(File(QStringLiteral("record")))).split('\n');
        for (const QString &line : lines)
            if (line == kind || line.startsWith(kind + QLatin1Char(' ')))
                found << line.mid(kind.size() + 1);
        return found;
    }

    bool WaitRecords(const QString &kind, int count, int ms = Bound) const
    {
        // True once at least count lines of the kind exist, not exactly count.
        return WaitUntil([&] { return Records(kind).size() >= count; }, ms);
    }

private:
    // QTemporaryDir removes the whole program folder when the TProgramFolder is destroyed.
    QTemporaryDir FDir;
};

QString Recording()
{
    return QStringLiteral(QM_RECORDING_RUN);
}

QString NoRun()
{
    return QStringLiteral(QM_NO_RUN);
}
}

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void SecondStartWakesRunningClient();
    void SecondStartWithoutNumberSendsNothing_data();
    void SecondStartWithoutNumberSendsNothing();
    void KilledClientLeavesNothingBehind();
    void SimultaneousStartsGiveOneClient();
    void PendingLibraryInstalledBeforeLoad_data();
    void PendingLibraryInstalledBeforeLoad();
    void DeleteRetriedUntilFileFrees();
    void UndeletableLibraryGivesUpAfterBound();
    void RestartWithSameArguments_data();
    void RestartWithSameArguments();
    void FailuresAbsorbed_data();
    void FailuresAbsorbed();
    void RealLibraryAnswersWake();
    void RealLibraryAbsorbsQtFatal();
};

void TestLauncher::initTestCase()
{
    // Orphaned descendants become children of this process, so Children() can see a launcher's
    // restarted copy after the launcher ends.
    QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
}

void TestLauncher::cleanup()
{
    // Kills whatever a test left running and waits until all are reaped, so no process carries
    // over into the next test's Children() checks.
    for (pid_t child : Children())
        kill(child, SIGKILL);
    QVERIFY(WaitNoChildren());
}

void TestLauncher::SecondStartWakesRunningClient()
{
    TProgramFolder folder;
    folder.PutLibrary(Recording());
    const pid_t first = folder.Start();
    // The first client must have published before the second start, or the second would find no
    // number to wake.
    QVERIFY(folder.WaitRecords(QStringLiteral("published"), 1));

    for (int start = 1; start <= 2; ++start)
    {
        // Each further start exits with 0 and adds exactly one wake to the running client.
        QCOMPARE(WaitExit(folder.Start()), 0);
        QVERIFY(folder.WaitRecords(QStringLiteral("wake"), start));
    }

    Touch(folder.Quit());
    QCOMPARE(WaitExit(first), 0);
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), 1);
    QCOMPARE(folder.Records(QStringLiteral("wake")).size(), 2);
}

void TestLauncher::SecondStartWithoutNumberSendsNothing_data()
{
    QTest::addColumn<QByteArray>("publish");
    // Each row leaves the second start without a number it can read, so it must neither wake the
    // first client nor start a second one.
    QTest::newRow("no block") << QByteArray("noblock");
    QTest::newRow("block still empty") << QByteArray("empty");
    QTest::newRow("letter after the number") << QByteArray("suffix");
    QTest::newRow("blank before the number") << QByteArray("prefix");
}

void TestLauncher::SecondStartWithoutNumberSendsNothing()
{
    QFETCH(QByteArray, publish);
    TProgramFolder folder;
    folder.PutLibrary(Recording());
    const pid_t first = folder.Start({}, {{"QM_TEST_PUBLISH", publish}});
    QVERIFY(folder.WaitRecords(QStringLiteral("published"), 1));

    // The second launcher still exits with 0; the counts after quitting show it ran no client and
    // sent no wake.
    QCOMPARE(WaitExit(folder.Start()), 0);

    Touch(folder.Quit());
    QCOMPARE(WaitExit(first), 0);
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), 1);
    QCOMPARE(folder.Records(QStringLiteral("wake")).size(), 0);
}

void TestLauncher::KilledClientLeavesNothingBehind()
{
    TProgramFolder folder;
    folder.PutLibrary(Recording());
    const pid_t killed = folder.Start();
    QVERIFY(folder.WaitRecords(QStringLiteral("published"), 1));
    kill(killed, SIGKILL);
    // SIGKILL ends it without a normal exit, so WaitExit gives -1.
    QCOMPARE(WaitExit(killed), -1);

    // A fresh start must succeed although the killed holder had no chance to clean up.
    const pid_t next = folder.Start();
    QVERIFY(folder.WaitRecords(QStringLiteral("published"), 2));
    QCOMPARE(WaitExit(folder.Start()), 0);
    QVERIFY(folder.WaitRecords(QStringLiteral("wake"), 1));
    // The wake must reach the new client, whose pid ends the recorded line.
    QVERIFY(folder.Records(QStringLiteral("wake")).first().endsWith(QStringLiteral("pid=%1").arg(next)));

    Touch(folder.Quit());
    QCOMPARE(WaitExit(next), 0);
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), 2);
}

void TestLauncher::SimultaneousStartsGiveOneClient()
{
    for (int round = 0; round < 3; ++round)
    {
        TProgramFolder folder;
        folder.PutLibrary(Recording());
        QList<pid_t> launchers;
        // Four launchers start back to back without waiting; the rounds repeat the race three
        // times.
        for (int i = 0; i < 4; ++i)
            launchers << folder.Start();

        // Every launcher but the one that runs the client ends on its own.
        QVERIFY(WaitUntil([&] {
            int alive = 0;
            for (pid_t &pid : launchers)
                if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0)
                    ++alive;
                else
                    pid = 0;
            return alive <= 1;
        }));
        QVERIFY(folder.WaitRecords(QStringLiteral("published"), 1));
        Touch(folder.Quit());
        QVERIFY(WaitNoChildren());
        // Exactly one of the four launchers ran the client.
        QCOMPARE(folder.Records(QStringLiteral("run")).size(), 1);
    }
}

void TestLauncher::PendingLibraryInstalledBeforeLoad_data()
{
    QTest::addColumn<bool>("oldLibrary");
    QTest::newRow("replaces the old library") << true;
    QTest::newRow("no library yet") << false;
}

void TestLauncher::PendingLibraryInstalledBeforeLoad()
{
    QFETCH(bool, oldLibrary);
    TProgramFolder folder;
    // With NoRun as the current library, a run record can only come from the pending Recording
    // copy in cache/.
    if (oldLibrary)
        folder.PutLibrary(NoRun());
    folder.PutLibrary(Recording(), QStringLiteral("cache/libqmcore.so"));

    QCOMPARE(WaitExit(folder.Start({}, {{"QM_TEST_MODE", "return"}})), 0);
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), 1);
    QVERIFY(!QFile::exists(folder.App(QStringLiteral("cache/libqmcore.so"))));
    // The installed library must be byte for byte the pending one.
    QCOMPARE(ReadAll(folder.App(QStringLiteral("libqmcore.so"))), ReadAll(Recording()));
    QVERIFY2(Children().isEmpty(), "nothing pending, so no restart");
}

void TestLauncher::DeleteRetriedUntilFileFrees()
{
    TProgramFolder folder;
    folder.PutLibrary(NoRun());
    folder.PutLibrary(Recording(), QStringLiteral("cache/libqmcore.so"));
    const QString held = folder.File(QStringLiteral("held"));
    const QString refusals = folder.File(QStringLiteral("refusals"));
    // While this file exists the preloaded blocker is set to refuse deleting the current library,
    // writing each refusal as a line to refusals.
    Touch(held);

    const pid_t launcher = folder.Start({}, {{"QM_TEST_MODE", "return"},
                                             {"LD_PRELOAD", QM_UNLINK_BLOCKER},
                                             {"QM_TEST_UNDELETABLE", QFile::encodeName(folder.App(QStringLiteral("libqmcore.so")))},
                                             {"QM_TEST_UNDELETABLE_WHILE", QFile::encodeName(held)},
                                             {"QM_TEST_UNLINK_LOG", QFile::encodeName(refusals)}});
    // At least three refused deletions with no run recorded show the launcher retries instead of
    // loading the old library.
    QVERIFY(WaitUntil([&] { return ReadAll(refusals).count('\n') >= 3; }));
    QVERIFY(folder.Records(QStringLiteral("run")).isEmpty());
    // Removing held lets the next delete succeed; the launcher must then install and run the
    // pending library once.
    QVERIFY(QFile::remove(held));

    QCOMPARE(WaitExit(launcher), 0);
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), 1);
    QVERIFY(!QFile::exists(folder.App(QStringLiteral("cache/libqmcore.so"))));
}

void TestLauncher::UndeletableLibraryGivesUpAfterBound()
{
    TProgramFolder folder;
    folder.PutLibrary(Recording());
    folder.PutLibrary(NoRun(), QStringLiteral("cache/libqmcore.so"));

    // Deleting the current library is refused for the whole start, and the launcher is told to
    // give up after 300 ms.
    const pid_t launcher = folder.Start({}, {{"QM_TEST_MODE", "return"},
                                             {"QM_LAUNCHER_DELETE_TIMEOUT_MS", "300"},
                                             {"LD_PRELOAD", QM_UNLINK_BLOCKER},
                                             {"QM_TEST_UNDELETABLE", QFile::encodeName(folder.App(QStringLiteral("libqmcore.so")))}});
    QCOMPARE(WaitExit(launcher), 0);
    // The old library ran; the pending one stays for a later start.
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), 1);
    // The pending file is kept unchanged, still holding NoRun's bytes.
    QCOMPARE(ReadAll(folder.App(QStringLiteral("cache/libqmcore.so"))), ReadAll(NoRun()));
    // Restarting for a file it cannot install would only repeat this start for ever.
    QVERIFY2(Children().isEmpty(), "no restart for a pending library that could not be installed");
}

void TestLauncher::RestartWithSameArguments_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("restartedWith");
    // Expected arguments of the restarted launcher: they are split again at blanks, empty ones
    // disappear and quotes stay literal, so {"a b", "c"} returns as [a][b][c].
    QTest::newRow("tray stays tray") << QByteArray("return") << QStringList{"tray"} << "[tray]";
    QTest::newRow("argument with a blank becomes two") << QByteArray("return") << QStringList{"a b", "c"} << "[a][b][c]";
    QTest::newRow("no arguments") << QByteArray("return") << QStringList{} << "";
    QTest::newRow("empty argument vanishes") << QByteArray("return") << QStringList{"", "test2"} << "[test2]";
    QTest::newRow("quote is not interpreted") << QByteArray("return") << QStringList{"\"x y\""} << "[\"x][y\"]";
    QTest::newRow("Run throws after the update") << QByteArray("throw") << QStringList{"cat1"} << "[cat1]";
}

void TestLauncher::RestartWithSameArguments()
{
    QFETCH(QByteArray, mode);
    QFETCH(QStringList, arguments);
    QFETCH(QString, restartedWith);
    TProgramFolder folder;
    folder.PutLibrary(Recording());

    // The flag file "updated" makes only the first Run copy itself to the pending place; the
    // restarted Run finds the flag and makes no copy.
    const pid_t launcher = folder.Start(arguments, {{"QM_TEST_MODE", mode},
                                                    {"QM_TEST_PENDING_ONCE", QFile::encodeName(folder.File(QStringLiteral("updated")))}});
    // The first launcher exits with 0 even when Run throws.
    QCOMPARE(WaitExit(launcher), 0);
    // The restarted launcher is a new process that found no marker: it ran the client again.
    QVERIFY(folder.WaitRecords(QStringLiteral("run"), 2));
    QVERIFY(WaitNoChildren());

    const QStringList runs = folder.Records(QStringLiteral("run"));
    QCOMPARE(runs.size(), 2);
    const QString program = QStringLiteral("[%1]").arg(folder.App(QStringLiteral("Quillmart")));
    // Only the pid is taken from the record itself; for {"tray"} the expected text is
    // "args=[<folder>/app/Quillmart][tray] pid=" followed by that pid.
    QCOMPARE(runs[1], QStringLiteral("args=%1%2 pid=").arg(program, restartedWith) + runs[1].section(QStringLiteral("pid="), 1));
    // Different pids show the second run was in a new process.
    QVERIFY(runs[0].section(QStringLiteral("pid="), 1) != runs[1].section(QStringLiteral("pid="), 1));
    // The restart followed installing the pending copy, which left cache/ empty.
    QVERIFY(!QFile::exists(folder.App(QStringLiteral("cache/libqmcore.so"))));
}

void TestLauncher::FailuresAbsorbed_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<int>("runs");
    // An empty library path means no library is placed; runs is the expected number of run
    // records.
    QTest::newRow("missing library") << QString() << QByteArray() << 0;
    // A C++ source file placed as the library, so loading it fails.
    QTest::newRow("not a library") << QStringLiteral(QM_SOURCE_DIR "/tests/launcher/NoRun.cpp") << QByteArray() << 0;
    QTest::newRow("library without Run") << NoRun() << QByteArray() << 0;
    QTest::newRow("Run throws") << Recording() << QByteArray("throw") << 1;
}

void TestLauncher::FailuresAbsorbed()
{
    QFETCH(QString, library);
    QFETCH(QByteArray, mode);
    QFETCH(int, runs);
    TProgramFolder folder;
    if (!library.isEmpty())
        folder.PutLibrary(library);

    // Every failure must still end the launcher with exit code 0 and no remaining children.
    QCOMPARE(WaitExit(folder.Start({}, {{"QM_TEST_MODE", mode}})), 0);
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), runs);
    QVERIFY(Children().isEmpty());

    // The marker went with the process: the next start is a first start again.
    folder.PutLibrary(Recording());
    QCOMPARE(WaitExit(folder.Start({}, {{"QM_TEST_MODE", "return"}})), 0);
    QCOMPARE(folder.Records(QStringLiteral("run")).size(), runs + 1);
}

void TestLauncher::RealLibraryAnswersWake()
{
    TProgramFolder folder;
    // The real built library, with its log sent to a file and the offscreen platform so no display
    // is needed.
    folder.PutLibrary(QStringLiteral(QM_APPDIR_BUILD "libqmcore.so"));
    const QString log = folder.File(QStringLiteral("log"));
    const TEnvironment environment{{"QUILLMART_LOG", QFile::encodeName(log)}, {"QT_QPA_PLATFORM", "offscreen"}};
    const pid_t first = folder.Start({}, environment);
    QVERIFY(WaitUntil([&] { return ReadAll(log).contains("message loop running"); }, 60000));
    QVERIFY(ReadAll(log).contains("published"));

    QCOMPARE(WaitExit(folder.Start({}, environment)), 0);
    QVERIFY(WaitUntil([&] { return ReadAll(log).contains("wake request"); }));
    // A single "Run: begin" in the log shows the second start woke the client instead of running
    // another.
    QCOMPARE(ReadAll(log).count("Run: begin"), 1);
    // The real client is not told to quit through the quit file, so it is killed and reaped; the
    // exit code does not matter.
    kill(first, SIGKILL);
    WaitExit(first);
}

void TestLauncher::RealLibraryAbsorbsQtFatal()
{
    TProgramFolder folder;
    folder.PutLibrary(QStringLiteral(QM_APPDIR_BUILD "libqmcore.so"));
    const QString log = folder.File(QStringLiteral("log"));
    // A platform name that does not exist makes Qt fail fatally at startup; the launcher must
    // still exit with 0 within 60 seconds.
    QCOMPARE(WaitExit(folder.Start({}, {{"QUILLMART_LOG", QFile::encodeName(log)}, {"QT_QPA_PLATFORM", "qm-no-such-platform"}}), 60000), 0);
    QVERIFY(ReadAll(log).contains("Run: Qt fatal error"));
    QVERIFY(ReadAll(log).contains("Run: end"));
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "TestLauncher.moc"
