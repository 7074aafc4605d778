#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The reference board server (build/server/qmboard) on a free loopback port with its own
// fresh demo database; stopped when the object goes.
class TBoardServer
{
public:
    // checkMode: how check_server.php answers ("self", "nometa", "fail").
    explicit TBoardServer(const QString &checkMode = QStringLiteral("self"));
    ~TBoardServer();
    bool IsRunning() const { return !FBase.isEmpty(); }
    // "http://127.0.0.1:<port>/"
    QString Base() const { return FBase; }
    // Runs one control command of qmboard on this board's database; true on success.
    bool Control(const QStringList &arguments);
    QString Error() const { return FError; }

private:
    QTemporaryDir FDir;
    QProcess FProcess;
    QString FBase;
    QString FError;
};
