/*
 * Adds a cache subfolder when the temporary folder was created.
 */
#include "TempAppDir.h"

#include <QDir>

TTempAppDir::TTempAppDir()
{
    if (FDir.isValid())
        QDir(FDir.path()).mkpath(QStringLiteral("cache"));
}
