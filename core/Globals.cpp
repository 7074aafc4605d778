/*
 * Holds the process-wide values declared in Globals.h and derives the cache folder from AppDir,
 * creating it on every call.
 */
#include "Globals.h"

#include "Product.h"

#include <QDir>

QString AppDir;
bool StartInTray = false;
int ServerIndex = 0;
bool ServerResolved = false;
qint64 NotifierTime = 0;

QString DefaultServer()
{
    return Product().DefaultServer;
}

QStringList ServerCandidates()
{
    return Product().ServerCandidates;
}

QString CacheDir()
{
    const QString dir = AppDir + QStringLiteral("cache/");
    QDir().mkpath(dir);
    return dir;
}
