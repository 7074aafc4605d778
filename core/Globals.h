#pragma once

#include <QString>
#include <QStringList>

// Process-wide state of the library (one instance each).
extern QString AppDir;          // program folder with a trailing separator
extern bool StartInTray;        // command-line word "tray"
extern int ServerIndex;         // server candidate being tried
extern bool ServerResolved;     // the server selection has ended
extern qint64 NotifierTime;     // last "time" mark from the notifier service

// Both come from the product settings (Product()).
QString DefaultServer();
QStringList ServerCandidates();

// Cache folder inside AppDir, with a trailing separator; created when missing.
QString CacheDir();
