#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away program folder with a cache folder, for tests that touch AppDir.
class TTempAppDir
{
public:
    TTempAppDir();
    bool IsValid() const { return FDir.isValid(); }
    // With a trailing separator, as AppDir expects.
    QString Path() const { return FDir.path() + QLatin1Char('/'); }
    QString FilePath(const QString &relative) const { return Path() + relative; }

private:
    QTemporaryDir FDir;
};
