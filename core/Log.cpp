/*
 * Appends timestamped lines to the file named by QUILLMART_LOG, opened once on first use. Without
 * the variable, or when opening fails, every call does nothing.
 */
#include "Log.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QTextStream>

namespace
{
struct TLogFile
{
    QMutex Lock;
    QFile File;
    bool Open = false;

    TLogFile()
    {
        const QByteArray path = qgetenv("QUILLMART_LOG");
        if (path.isEmpty())
            return;
        File.setFileName(QString::fromLocal8Bit(path));
        Open = File.open(QIODevice::Append | QIODevice::Text);
    }
};

TLogFile &Instance()
{
    static TLogFile log;
    return log;
}
}

bool Log::Enabled()
{
    return Instance().Open;
}

void Log::Write(const QString &line)
{
    TLogFile &log = Instance();
    if (!log.Open)
        return;
    // The mutex keeps concurrent lines whole; flushing each line keeps it on disk if the process
    // dies.
    QMutexLocker locker(&log.Lock);
    const QString stamped = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + line + QLatin1Char('\n');
    log.File.write(stamped.toUtf8());
    log.File.flush();
}
