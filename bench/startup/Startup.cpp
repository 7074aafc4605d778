// Start-up benchmark: from process start to the board's home page loaded, for the real client
// (launcher, library, installation data; minus its specified waits: the launcher's 1000 ms, the
// splash's 1000 ms and the 2000 ms pause) and for a bare QWebEngineView program loading the
// same page from the same reference server, both measured in this run. Also the peak resident
// memory of each whole process tree. Prints the ratios client / bare.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>

namespace
{
// The waits the client spends on purpose; they are subtracted from its time so only the real work
// is compared, e.g. 5200 ms measured becomes 1200 ms.
constexpr qint64 SpecifiedWaitsMs = 1000 + 1000 + 2000;
constexpr int Runs = 3;

// Ms stays -1 when the program did not start or did not reach its page within the time limit; main
// treats that as a failed run.
struct TSample
{
    qint64 Ms = -1;
    qint64 PeakKb = 0;
};

// Resident memory of pid and all its descendants, in kB.
qint64 TreeRssKb(qint64 root)
{
    // Reads every /proc/<pid>/status once, recording each process's parent (PPid) and resident
    // size (VmRSS, whose first token is in kB); processes that vanish in between are skipped.
    QHash<qint64, qint64> parentOf;
    QHash<qint64, qint64> rss;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                parentOf.insert(pid, line.mid(5).trimmed().toLongLong());
            else if (line.startsWith("VmRSS:"))
                rss.insert(pid, line.mid(6).trimmed().split(' ').value(0).toLongLong());
        }
    }
    qint64 total = 0;
    for (auto it = rss.cbegin(); it != rss.cend(); ++it) {
        // Walks each process up its parent chain until it meets root or reaches pid 1 or an
        // unknown parent (value 0); e.g. with root 100, a process 300 whose parent 200 has parent
        // 100 is counted, and root itself is too.
        for (qint64 pid = it.key(); pid > 1; pid = parentOf.value(pid, 0)) {
            if (pid == root) {
                total += it.value();
                break;
            }
        }
    }
    return total;
}

// Starts program and polls until done() or the time limit; samples memory meanwhile.
TSample Measure(const QString &program, const QStringList &arguments, const QProcessEnvironment &env,
                const std::function<bool(QProcess &)> &done)
{
    TSample sample;
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // A program that cannot be started returns the sample with Ms still -1.
    if (!process.waitForStarted())
        return sample;
    // Polls for at most 120 s, sampling the tree's memory and waiting up to 10 ms for output
    // between checks of done.
    while (clock.elapsed() < 120000) {
        sample.PeakKb = std::max(sample.PeakKb, TreeRssKb(process.processId()));
        process.waitForReadyRead(10);
        if (done(process)) {
            sample.Ms = clock.elapsed();
            break;
        }
    }
    // Memory keeps settling briefly after the page is shown; take that into the peak.
    for (int i = 0; i < 10; ++i) {
        sample.PeakKb = std::max(sample.PeakKb, TreeRssKb(process.processId()));
        QThread::msleep(20);
    }
    process.kill();
    process.waitForFinished();
    return sample;
}

// Each target is removed first because QFile::copy does not overwrite, and permissions are copied
// so the client's executables stay executable.
void CopyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        QFile::remove(target);
        QFile::copy(file, target);
        QFile::setPermissions(target, QFileInfo(file).permissions());
    }
}

qint64 Median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    // -1 on an empty list; otherwise the middle element after sorting, element 1 of the 3 runs.
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    const QString build = QStringLiteral(QM_BINARY_DIR);
    const QString server = build + QStringLiteral("/server/qmboard");
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/qm_bench_bareview");
    QTemporaryDir work;
    const QString appDir = work.filePath(QStringLiteral("Quillmart"));
    // The client runs from a copy in the temporary directory, so writing its product.ini leaves
    // the build tree untouched.
    CopyTree(build + QStringLiteral("/Quillmart"), appDir);

    QProcess board;
    // Port 0 lets the server pick a free port; its real address is then read from the server's
    // output.
    board.start(server, {QStringLiteral("serve"), QStringLiteral("--db"), work.filePath(QStringLiteral("board.sqlite")),
                         QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    QString base;
    const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+/)"));
    QElapsedTimer wait;
    wait.start();
    while (base.isEmpty() && wait.elapsed() < 30000) {
        board.waitForReadyRead(100);
        // peek does not consume the output, so the announcement stays buffered and is matched on a
        // later pass until it appears or 30 s pass.
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(board.peek(4096)));
        if (match.hasMatch())
            base = match.captured(1);
    }
    if (base.isEmpty()) {
        out << "startup: the reference server did not start (" << server << ")\n";
        return 1;
    }
    QFile product(appDir + QStringLiteral("/product.ini"));
    product.open(QIODevice::WriteOnly);
    // Points every server setting of the client at the reference server, so both programs load the
    // same page from it.
    product.write(QStringLiteral("DefaultServer=%1\nServerCandidate1=%1\nServerCandidate2=%1\nVendorSite=%1\n").arg(base).toUtf8());
    product.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The sandbox is turned off, and without a display the offscreen platform is chosen so the
    // benchmark also runs headless.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QList<qint64> bareMs, bareKb, clientMs, clientKb;
    for (int run = 0; run < Runs; ++run) {
        // The bare view counts as done once its output shows "loaded"; a failed load prints
        // something else and the run waits out the limit.
        const TSample b = Measure(bare, {base + QStringLiteral("main.php")}, env, [](QProcess &p) {
            return p.peek(64).contains("loaded");
        });
        const QString trace = work.filePath(QStringLiteral("trace%1.log").arg(run));
        QProcessEnvironment clientEnv = env;
        clientEnv.insert(QStringLiteral("QUILLMART_LOG"), trace);
        // The client counts as done when its trace log holds, in this order, the server choice, a
        // meta block read after it and then main.php; the file is reread on every poll.
        const TSample c = Measure(appDir + QStringLiteral("/Quillmart"), {}, clientEnv, [&](QProcess &) {
            QFile file(trace);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray text = file.readAll();
            const qsizetype chosen = text.indexOf("main window: server chosen");
            return chosen >= 0 && text.indexOf("web view: meta block read", chosen) >= 0
                && text.indexOf("main.php", text.indexOf("web view: meta block read", chosen)) >= 0;
        });
        // Any run that did not reach the page ends the benchmark with exit code 1.
        if (b.Ms < 0 || c.Ms < 0) {
            out << "startup: run " << run << " did not reach the home page (bare " << b.Ms << " ms, client " << c.Ms << " ms)\n";
            return 1;
        }
        bareMs << b.Ms;
        bareKb << b.PeakKb;
        clientMs << c.Ms - SpecifiedWaitsMs;
        clientKb << c.PeakKb;
        out << "run " << run << ": bare " << b.Ms << " ms " << b.PeakKb / 1024 << " MiB; client " << c.Ms
            << " ms (" << c.Ms - SpecifiedWaitsMs << " ms without the waits) " << c.PeakKb / 1024 << " MiB\n";
    }
    board.terminate();
    board.waitForFinished();
    // Ratios of medians, e.g. a client median of 1000 ms against a bare median of 800 ms gives
    // 1.25.
    const double timeRatio = double(Median(clientMs)) / double(Median(bareMs));
    const double memoryRatio = double(Median(clientKb)) / double(Median(bareKb));
    out << QStringLiteral("startup: time ratio %1 (target <= 1.3), peak memory ratio %2 (target <= 1.2)\n")
               .arg(timeRatio, 0, 'f', 2)
               .arg(memoryRatio, 0, 'f', 2);
    return 0;
}
