/*
 * Runs the qmboard program from the build folder as a child process, on a database file inside its
 * own temporary folder. The constructor first runs a check-mode control command. Only if that
 * succeeds does it start "serve" on a loopback port chosen by the system, then read the merged
 * output for up to 20 seconds until the listening address appears. An empty base address means
 * startup failed, and Error then holds the output. The destructor asks the server to stop, then
 * kills it if it lingers.
 */
#include "BoardServer.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace
{
QString Program()
{
    // QM_BINARY_DIR is a string literal macro joined to the path at compile time.
    return QStringLiteral(QM_BINARY_DIR "/server/qmboard");
}
}

TBoardServer::TBoardServer(const QString &checkMode)
{
    // On failure FBase stays empty, so IsRunning is false and Error holds the control command's
    // output.
    if (!Control({QStringLiteral("check-mode"), checkMode}))
        return;
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(Program(), {QStringLiteral("serve"), QStringLiteral("--db"), FDir.filePath(QStringLiteral("board.sqlite")),
                               QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    const QRegularExpression listening(QStringLiteral("listening on (http://\\S+/)"));
    QByteArray output;
    QDeadlineTimer deadline(20000);
    // Also stops if the server exits early, leaving the collected output for the error text.
    while (!deadline.hasExpired() && FProcess.state() != QProcess::NotRunning) {
        FProcess.waitForReadyRead(200);
        output += FProcess.readAll();
        // The whole accumulated output is matched again each time, because the listening line can
        // arrive split across reads.
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
        if (match.hasMatch()) {
            FBase = match.captured(1);
            return;
        }
    }
    FError = QStringLiteral("qmboard did not start: ") + QString::fromUtf8(output);
}

TBoardServer::~TBoardServer()
{
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(5000))
            FProcess.kill();
        FProcess.waitForFinished(2000);
    }
}

bool TBoardServer::Control(const QStringList &arguments)
{
    QProcess control;
    control.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = arguments;
    // Two inserts at index 1 give {"check-mode", "--db", <dir>/board.sqlite, "self"} for the
    // arguments {"check-mode", "self"}.
    all.insert(1, FDir.filePath(QStringLiteral("board.sqlite")));
    all.insert(1, QStringLiteral("--db"));
    control.start(Program(), all);
    // A timeout, a crash or a non-zero exit code all count as failure.
    if (!control.waitForFinished(20000) || control.exitStatus() != QProcess::NormalExit || control.exitCode() != 0) {
        FError = QStringLiteral("qmboard %1 failed: %2").arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(control.readAll()));
        return false;
    }
    return true;
}
