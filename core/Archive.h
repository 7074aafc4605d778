#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

typedef struct zip zip_t;

// ZIP archives whose entries are encrypted with the traditional PKWARE scheme under one password.
// Failures are EArchiveError naming the archive file and, where one is involved, the entry.

// An archive opened read-only. Every read goes to the end of the entry and checks the close,
// because a wrong password or a bad CRC only shows there.
class TArchiveReader
{
public:
    TArchiveReader() = default;
    TArchiveReader(const QString &fileName, const QByteArray &password);
    ~TArchiveReader();
    TArchiveReader(const TArchiveReader &) = delete;
    TArchiveReader &operator=(const TArchiveReader &) = delete;

    void Open(const QString &fileName, const QByteArray &password);
    void Close();
    bool IsOpen() const { return FZip != nullptr; }
    const QString &FileName() const { return FFileName; }

    QStringList EntryNames() const;
    bool Contains(const QString &name) const;
    QByteArray Read(const QString &name) const;

private:
    zip_t *FZip = nullptr;
    QString FFileName;
    QByteArray FPassword;
};

enum class TCompression
{
    Fast, // a single entry written by the client
    Max   // archives rebuilt as a whole (installation data, updates)
};

// Adds entries to an archive (creating it when absent). Entries already in the archive are
// carried over byte for byte, so a write costs a copy, not a recompression. The new archive is
// written beside the old one, synced and renamed into place: a crash at any moment leaves the
// old or the new archive. Writers of one archive exclude each other across processes.
class TArchiveWriter
{
public:
    TArchiveWriter(const QString &fileName, const QByteArray &password, TCompression level);

    // An entry of that name, already in the archive or added before, is replaced.
    void Add(const QString &name, const QByteArray &content);
    void Commit();

private:
    QString FFileName;
    QByteArray FPassword;
    TCompression FLevel;
    QList<QPair<QString, QByteArray>> FEntries;
};

// The lock that writers of fileName hold while they replace it (a lock file beside it).
class TArchiveLock
{
public:
    explicit TArchiveLock(const QString &fileName);
    ~TArchiveLock();
    TArchiveLock(const TArchiveLock &) = delete;
    TArchiveLock &operator=(const TArchiveLock &) = delete;

private:
    int FFd = -1;
};
