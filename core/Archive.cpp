/*
 * Reads and writes password-protected ZIP archives. TArchiveReader opens a file with libzip and
 * decrypts whole entries into memory, each capped at 1 GiB. TArchiveWriter collects named
 * contents; Commit, holding a TArchiveLock, has libzip compress and encrypt only those into an
 * in-memory archive, parses both central directories with ParseDirectory, copies the old entries
 * that were not replaced byte for byte, appends the new ones and writes a fresh central directory
 * with rewritten offsets. The result goes to a temporary file that is synced and renamed over the
 * archive; archives needing ZIP64 or several parts are refused.
 */
#include "Archive.h"

#include "Errors.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zip.h>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Standard ZIP record signatures, compared with values read little-endian by Get32.
constexpr quint32 LocalHeaderSignature = 0x04034b50;
constexpr quint32 CentralHeaderSignature = 0x02014b50;
constexpr quint32 EndOfDirectorySignature = 0x06054b50;
// Fixed parts of a central directory record and of the end-of-central-directory record; names,
// extra fields and comments follow them.
constexpr int CentralHeaderSize = 46;
constexpr int EndOfDirectorySize = 22;
// A single entry larger than this is refused rather than read into memory.
constexpr zip_uint64_t MaxEntrySize = 1024ull * 1024 * 1024;

QString Native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName);
}

// Throws EArchiveError naming the archive; callers rely on it never returning.
[[noreturn]] void Fail(const QString &fileName, const QString &text)
{
    throw EArchiveError(QStringLiteral("Archive %1: %2").arg(Native(fileName), text));
}

[[noreturn]] void FailEntry(const QString &fileName, const QString &entry, const QString &text)
{
    throw EArchiveError(QStringLiteral("Archive %1, entry \"%2\": %3").arg(Native(fileName), entry, text));
}

// Names are stored without the UTF-8 flag, as plain single-byte names every reader agrees on;
// only ASCII maps to the same bytes in every code page readers may assume.
QByteArray EntryNameBytes(const QString &fileName, const QString &name)
{
    if (name.isEmpty())
        Fail(fileName, QStringLiteral("an entry name is empty"));
    // Control characters, anything above '~' and the backslash are refused, e.g. "picture_1.png"
    // passes while a name with a backslash or an accented letter throws.
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('\\'))
            FailEntry(fileName, name, QStringLiteral("the name may hold only printable ASCII characters"));
    // With only ASCII left, Latin-1 gives the same bytes, matching the Latin-1 lookups of
    // TArchiveReader.
    return name.toLatin1();
}

// Little-endian, as ZIP stores numbers: bytes 0x34 0x12 give 0x1234.
quint16 Get16(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint16(u[0] | (u[1] << 8));
}

quint32 Get32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

void Put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

// Writes v little-endian over four bytes that must already exist in b.
void Put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

// One entry as found in a central directory: its record there and the span of its local
// header, data and data descriptor in the file.
struct TRawEntry
{
    QByteArray Name;
    // The whole central record, name, extra field and comment included; Commit copies it into the
    // new directory changing only the local header offset.
    QByteArray CentralRecord;
    quint32 LocalOffset = 0;
    quint32 LocalEnd = 0;
};

struct TRawDirectory
{
    QList<TRawEntry> Entries;
    quint32 DirectoryOffset = 0;
};

// Reads the central directory of the archive in file (fileSize bytes long). Archives that
// would need ZIP64 are refused: the data archives stay far below its limits.
TRawDirectory ParseDirectory(const QString &fileName, QIODevice &file, qint64 fileSize)
{
    // The end record is followed by a comment of at most 0xffff bytes, so it lies within the last
    // 0xffff + 22 bytes.
    const qint64 tailSize = std::min<qint64>(fileSize, 0xffff + EndOfDirectorySize);
    if (fileSize < EndOfDirectorySize || !file.seek(fileSize - tailSize))
        Fail(fileName, QStringLiteral("not a ZIP archive (too short)"));
    const QByteArray tail = file.read(tailSize);
    if (tail.size() != tailSize)
        Fail(fileName, QStringLiteral("cannot be read"));
    qint64 eocd = -1;
    // Searches backwards and accepts a signature only if its comment length (at +20) reaches
    // exactly to the end of the file; with no comment the record is the last 22 bytes.
    for (qint64 i = tail.size() - EndOfDirectorySize; i >= 0; --i) {
        if (Get32(tail.constData() + i) == EndOfDirectorySignature
            && i + EndOfDirectorySize + Get16(tail.constData() + i + 20) == tail.size()) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        Fail(fileName, QStringLiteral("damaged or not a ZIP archive (no end of central directory)"));
    const char *e = tail.constData() + eocd;
    // Entry count, directory size and directory offset of the end record, at +10, +12 and +16.
    const quint16 count = Get16(e + 10);
    const quint32 dirSize = Get32(e + 12);
    const quint32 dirOffset = Get32(e + 16);
    // The disk numbers at +4 and +6 must be 0 and the entries on this disk (+8) must equal the
    // total.
    if (Get16(e + 4) != 0 || Get16(e + 6) != 0 || Get16(e + 8) != count)
        Fail(fileName, QStringLiteral("multi-part archives are not supported"));
    // All-ones values mean the real numbers sit in ZIP64 records.
    if (count == 0xffff || dirSize == 0xffffffffu || dirOffset == 0xffffffffu)
        Fail(fileName, QStringLiteral("ZIP64 archives are not supported"));
    const qint64 eocdOffset = fileSize - tailSize + eocd;
    // The directory must end at or before the end record it was found through.
    if (qint64(dirOffset) + dirSize > eocdOffset)
        Fail(fileName, QStringLiteral("damaged (central directory out of bounds)"));
    if (!file.seek(dirOffset))
        Fail(fileName, QStringLiteral("cannot be read"));
    const QByteArray dir = file.read(dirSize);
    if (dir.size() != qint64(dirSize))
        Fail(fileName, QStringLiteral("cannot be read"));

    TRawDirectory result;
    result.DirectoryOffset = dirOffset;
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (at + CentralHeaderSize > dir.size() || Get32(dir.constData() + at) != CentralHeaderSignature)
            Fail(fileName, QStringLiteral("damaged (bad central directory record)"));
        const char *r = dir.constData() + at;
        // A record's length is its fixed 46 bytes plus the name, extra field and comment lengths
        // at +28, +30 and +32.
        const int length = CentralHeaderSize + Get16(r + 28) + Get16(r + 30) + Get16(r + 32);
        if (at + length > dir.size())
            Fail(fileName, QStringLiteral("damaged (bad central directory record)"));
        TRawEntry entry;
        entry.Name = dir.mid(at + CentralHeaderSize, Get16(r + 28));
        entry.CentralRecord = dir.mid(at, length);
        // Offset 42 holds the start of the entry's local header; +20 and +24 hold its compressed
        // and uncompressed sizes.
        entry.LocalOffset = Get32(r + 42);
        if (entry.LocalOffset == 0xffffffffu || Get32(r + 20) == 0xffffffffu || Get32(r + 24) == 0xffffffffu)
            Fail(fileName, QStringLiteral("ZIP64 archives are not supported"));
        // Every local part must start before the directory, which also gives the last entry a
        // LocalEnd above its LocalOffset.
        if (entry.LocalOffset >= dirOffset)
            Fail(fileName, QStringLiteral("damaged (entry outside the archive)"));
        result.Entries.append(entry);
        at += length;
    }
    // An entry's local part ends where the next one begins (or the directory does); this keeps
    // any data descriptor with its entry.
    QList<quint32> starts;
    for (const TRawEntry &entry : result.Entries)
        starts.append(entry.LocalOffset);
    std::sort(starts.begin(), starts.end());
    for (TRawEntry &entry : result.Entries) {
        // Example: local parts at 0, 300 and 1000 with the directory at 1500 give spans 0..300,
        // 300..1000 and 1000..1500.
        auto next = std::upper_bound(starts.begin(), starts.end(), entry.LocalOffset);
        entry.LocalEnd = next == starts.end() ? dirOffset : *next;
        if (entry.LocalEnd == entry.LocalOffset)
            Fail(fileName, QStringLiteral("damaged (two entries share their data)"));
    }
    return result;
}

QString ZipErrorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString ZipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

// Compresses and encrypts the entries into a small archive in memory; its local records and
// central records are then merged with the carried-over ones.
QByteArray BuildNewEntries(const QString &fileName, const QList<QPair<QString, QByteArray>> &entries,
                           const QByteArray &password, TCompression level)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable memory buffer, opened as a fresh archive.
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        Fail(fileName, ZipErrorText(&error));
    zip_t *za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!za) {
        zip_source_free(buffer);
        Fail(fileName, ZipErrorText(&error));
    }
    // zip_close would otherwise free the buffer; keeping it lets the finished archive be read back
    // below.
    zip_source_keep(buffer);
    auto cleanup = [&]() {
        zip_discard(za);
        zip_source_free(buffer);
    };
    // One modification time for every entry of the batch.
    const time_t now = QDateTime::currentSecsSinceEpoch();
    for (const auto &entry : entries) {
        const QByteArray name = EntryNameBytes(fileName, entry.first);
        // With freep 0 libzip refers to the bytes without copying them, so the contents must stay
        // alive until zip_close.
        zip_source_t *data = zip_source_buffer(za, entry.second.constData(), zip_uint64_t(entry.second.size()), 0);
        // ZIP_FL_ENC_CP437 keeps the UTF-8 flag off, as EntryNameBytes requires.
        const zip_int64_t index = data ? zip_file_add(za, name.constData(), data, ZIP_FL_OVERWRITE | ZIP_FL_ENC_CP437) : -1;
        if (index < 0) {
            if (data)
                zip_source_free(data);
            const QString text = QString::fromLocal8Bit(zip_strerror(za));
            cleanup();
            FailEntry(fileName, entry.first, text);
        }
        // Encryption is set on every entry: libzip would otherwise store it in the clear.
        if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, level == TCompression::Fast ? 1 : 9) != 0
            || zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE, password.constData()) != 0
            || zip_file_set_mtime(za, zip_uint64_t(index), now, 0) != 0) {
            const QString text = QString::fromLocal8Bit(zip_strerror(za));
            cleanup();
            FailEntry(fileName, entry.first, text);
        }
    }
    // zip_close writes the whole archive into the buffer and frees za on success, so cleanup is
    // needed only when it fails.
    if (zip_close(za) != 0) {
        const QString text = QString::fromLocal8Bit(zip_strerror(za));
        cleanup();
        Fail(fileName, text);
    }
    QByteArray result;
    zip_stat_t st;
    // Reads the finished archive out of the buffer; any failure leaves result empty, which is
    // reported below.
    if (zip_source_open(buffer) == 0) {
        if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
            result.resize(qsizetype(st.size));
            if (zip_source_read(buffer, result.data(), st.size) != zip_int64_t(st.size))
                result.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (result.isEmpty())
        Fail(fileName, QStringLiteral("the new entries could not be built"));
    return result;
}

void SyncDirectory(const QString &dir)
{
    // O_DIRECTORY makes the open fail for anything but a directory; when opening fails the sync is
    // skipped.
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

bool WriteAll(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        // Each write is capped at 1 GiB; short writes advance the pointer and continue,
        // interrupted ones are retried, and a write of 0 bytes fails.
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(length, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

// Copies in the kernel where it can (no trip through user space), else through a buffer.
// Writeback of each copied piece starts at once, so the final fsync finds little left to do.
bool CopyRange(int from, int to, qint64 offset, qint64 length)
{
    constexpr qint64 Piece = 8 << 20;
    loff_t in = offset;
    while (length > 0) {
        // With a null output offset copy_file_range advances to's own file offset, so the position
        // read before the call is where this piece lands, which sync_file_range needs.
        const loff_t before = ::lseek(to, 0, SEEK_CUR);
        const ssize_t n = ::copy_file_range(from, &in, to, nullptr, size_t(std::min(length, Piece)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // When the kernel cannot copy (an error or 0 bytes), the buffered loop below continues
        // from in, where the kernel copy stopped.
        if (n <= 0)
            break;
        ::sync_file_range(to, before, n, SYNC_FILE_RANGE_WRITE);
        length -= n;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (length > 0) {
        // pread reads at in without moving from's offset, while the writes go on at to's current
        // offset.
        const ssize_t n = ::pread(from, buffer.data(), size_t(std::min<qint64>(length, buffer.size())), in);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteAll(to, buffer.constData(), n))
            return false;
        in += n;
        length -= n;
    }
    return true;
}

} // namespace

// ---- TArchiveReader

TArchiveReader::TArchiveReader(const QString &fileName, const QByteArray &password)
{
    Open(fileName, password);
}

TArchiveReader::~TArchiveReader()
{
    Close();
}

void TArchiveReader::Open(const QString &fileName, const QByteArray &password)
{
    // Closing first releases any previous handle; the fields change only after the new open has
    // succeeded.
    Close();
    if (!QFileInfo(fileName).isFile())
        Fail(fileName, QStringLiteral("the file does not exist"));
    int code = 0;
    // ZIP_CHECKCONS makes libzip run stricter consistency checks while opening.
    zip_t *za = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za)
        Fail(fileName, ZipErrorText(code));
    FZip = za;
    FFileName = fileName;
    FPassword = password;
}

// zip_discard closes without writing anything back.
void TArchiveReader::Close()
{
    if (FZip) {
        zip_discard(FZip);
        FZip = nullptr;
    }
}

QStringList TArchiveReader::EntryNames() const
{
    QStringList names;
    if (!FZip)
        return names;
    const zip_int64_t count = zip_get_num_entries(FZip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char *name = zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_RAW))
            names.append(QString::fromLatin1(name));
    return names;
}

bool TArchiveReader::Contains(const QString &name) const
{
    return FZip && zip_name_locate(FZip, name.toLatin1().constData(), ZIP_FL_ENC_RAW) >= 0;
}

QByteArray TArchiveReader::Read(const QString &name) const
{
    if (!FZip)
        FailEntry(FFileName, name, QStringLiteral("the archive is not open"));
    const zip_int64_t index = zip_name_locate(FZip, name.toLatin1().constData(), ZIP_FL_ENC_RAW);
    if (index < 0)
        FailEntry(FFileName, name, QStringLiteral("no such entry"));
    zip_stat_t st;
    if (zip_stat_index(FZip, zip_uint64_t(index), 0, &st) != 0)
        FailEntry(FFileName, name, QString::fromLocal8Bit(zip_strerror(FZip)));
    // The size is checked against MaxEntrySize from the header before reading and again while
    // reading, since the header may give no size.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > MaxEntrySize)
        FailEntry(FFileName, name, QStringLiteral("the entry is too large"));
    zip_file_t *file = zip_fopen_index_encrypted(FZip, zip_uint64_t(index), 0, FPassword.constData());
    if (!file)
        FailEntry(FFileName, name, QString::fromLocal8Bit(zip_strerror(FZip)));
    QByteArray content;
    if (st.valid & ZIP_STAT_SIZE)
        content.reserve(qsizetype(st.size));
    char chunk[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            const QString text = ZipErrorText(zip_file_get_error(file));
            zip_fclose(file);
            FailEntry(FFileName, name, text);
        }
        if (n == 0)
            break;
        // Stops once the collected data would pass 1 GiB even when the header gave no size.
        if (zip_uint64_t(content.size()) + zip_uint64_t(n) > MaxEntrySize) {
            zip_fclose(file);
            FailEntry(FFileName, name, QStringLiteral("the entry is too large"));
        }
        content.append(chunk, qsizetype(n));
    }
    // A wrong password that passed the one-byte check, or a damaged entry, shows only here.
    const int code = zip_fclose(file);
    if (code != 0)
        FailEntry(FFileName, name, ZipErrorText(code));
    // When the header gave a size, the bytes read must match it exactly.
    if ((st.valid & ZIP_STAT_SIZE) && zip_uint64_t(content.size()) != st.size)
        FailEntry(FFileName, name, QStringLiteral("the entry is shorter than its header says"));
    return content;
}

// ---- TArchiveLock

TArchiveLock::TArchiveLock(const QString &fileName)
{
    // The lock is taken on a separate file, the archive's name plus ".lock", because the archive
    // itself gets replaced by rename; the lock file stays in place.
    const QByteArray path = QFile::encodeName(fileName + QStringLiteral(".lock"));
    FFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FFd < 0)
        Fail(fileName, QStringLiteral("cannot create the lock file: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    // flock ends with the process, so a writer killed mid-way never leaves the archive locked.
    while (::flock(FFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(FFd);
            FFd = -1;
            Fail(fileName, QStringLiteral("cannot lock the archive: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        }
    }
}

// Closing the descriptor releases the lock.
TArchiveLock::~TArchiveLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

// ---- TArchiveWriter

TArchiveWriter::TArchiveWriter(const QString &fileName, const QByteArray &password, TCompression level)
    : FFileName(fileName), FPassword(password), FLevel(level)
{
}

// The name is checked now so a bad name throws at Add rather than at Commit; an earlier pending
// entry of the same name is dropped, so the last Add wins.
void TArchiveWriter::Add(const QString &name, const QByteArray &content)
{
    EntryNameBytes(FFileName, name);
    FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(), [&name](const auto &e) { return e.first == name; }),
                   FEntries.end());
    FEntries.append({name, content});
}

void TArchiveWriter::Commit()
{
    const QFileInfo info(FFileName);
    const QString dir = info.absolutePath();
    // The lock lives until Commit returns or throws, covering the read of the old file, the write
    // and the rename.
    TArchiveLock lock(FFileName);

    // The new archive is written through the raw descriptor only (QFile's buffer stays unused).
    // Temporary files left by a writer that was killed: nobody else writes while we hold the lock.
    const QStringList stale = QDir(dir).entryList({info.fileName() + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
    for (const QString &name : stale)
        QFile::remove(dir + QLatin1Char('/') + name);

    const QByteArray built = BuildNewEntries(FFileName, FEntries, FPassword, FLevel);
    QBuffer builtDevice;
    builtDevice.setData(built);
    builtDevice.open(QIODevice::ReadOnly);
    // The in-memory archive is parsed like any file to get the raw records of the new entries.
    const TRawDirectory added = ParseDirectory(FFileName, builtDevice, built.size());

    QFile old(FFileName);
    TRawDirectory kept;
    // Without an existing file kept stays empty and the archive holds only the new entries.
    if (info.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            Fail(FFileName, QStringLiteral("cannot be read: %1").arg(old.errorString()));
        kept = ParseDirectory(FFileName, old, old.size());
        QList<TRawEntry> remaining;
        for (const TRawEntry &entry : kept.Entries) {
            // Old entries whose raw names equal a new entry's are dropped; the rest are carried
            // over still compressed and encrypted.
            const bool replaced = std::any_of(added.Entries.begin(), added.Entries.end(),
                                              [&entry](const TRawEntry &a) { return a.Name == entry.Name; });
            if (!replaced)
                remaining.append(entry);
        }
        kept.Entries = remaining;
    }

    QTemporaryFile temp(dir + QLatin1Char('/') + info.fileName() + QStringLiteral(".XXXXXX.tmp"));
    if (!temp.open())
        Fail(FFileName, QStringLiteral("cannot create a temporary file beside it: %1").arg(temp.errorString()));

    // All output goes through this descriptor, whose offset advances with each write, so positions
    // follow the order of writes.
    const int out = temp.handle();
    QByteArray central;
    quint64 position = 0;
    // Patches offset 42 of the entry's central record to where its local part lands, then advances
    // by the span's length; e.g. spans of 300 and 700 bytes land at 0 and 300.
    auto placeEntry = [&](const TRawEntry &entry) {
        // Checked before the offset is written, since it must fit 32 bits.
        if (position > 0xffffffffull)
            Fail(FFileName, QStringLiteral("the archive would need ZIP64, which is not supported"));
        QByteArray record = entry.CentralRecord;
        Put32(record, 42, quint32(position));
        central.append(record);
        position += entry.LocalEnd - entry.LocalOffset;
    };
    // Kept entries are copied in runs of neighbours, so a large archive costs a few big copies.
    std::sort(kept.Entries.begin(), kept.Entries.end(),
              [](const TRawEntry &a, const TRawEntry &b) { return a.LocalOffset < b.LocalOffset; });
    // runStart and runEnd of -1 mean no run is open.
    qint64 runStart = -1;
    qint64 runEnd = -1;
    auto flushRun = [&]() {
        if (runStart >= 0 && !CopyRange(old.handle(), out, runStart, runEnd - runStart))
            Fail(FFileName, QStringLiteral("cannot write the new archive: %1").arg(ErrnoText()));
        runStart = runEnd = -1;
    };
    for (const TRawEntry &entry : kept.Entries) {
        char header[4];
        // Each kept entry must start with a local header signature before its span is copied.
        if (::pread(old.handle(), header, 4, entry.LocalOffset) != 4 || Get32(header) != LocalHeaderSignature)
            FailEntry(FFileName, QString::fromLatin1(entry.Name), QStringLiteral("damaged (bad local header)"));
        // A run grows while each entry starts where the previous one ended; e.g. spans 0..300,
        // 300..1000 and 1200..1500 (the entry between them replaced) become two copies, 0..1000
        // and 1200..1500.
        if (entry.LocalOffset != runEnd) {
            flushRun();
            runStart = entry.LocalOffset;
        }
        runEnd = entry.LocalEnd;
        placeEntry(entry);
    }
    flushRun();
    // New entries follow the kept ones, written from the in-memory archive.
    for (const TRawEntry &entry : added.Entries) {
        const qint64 length = entry.LocalEnd - entry.LocalOffset;
        if (!WriteAll(out, built.constData() + entry.LocalOffset, length))
            Fail(FFileName, QStringLiteral("cannot write the new archive: %1").arg(ErrnoText()));
        placeEntry(entry);
    }
    const qsizetype count = kept.Entries.size() + added.Entries.size();
    // 0xffff itself is ruled out because a reader would take it as a ZIP64 marker; the directory
    // must also end within 32-bit offsets.
    if (count >= 0xffff || position + central.size() > 0xffffffffull)
        Fail(FFileName, QStringLiteral("the archive would need ZIP64, which is not supported"));
    // Disk numbers and comment length stay zero; the directory starts at position, right after the
    // last local part.
    QByteArray end(EndOfDirectorySize, '\0');
    Put32(end, 0, EndOfDirectorySignature);
    Put16(end, 8, quint16(count));
    Put16(end, 10, quint16(count));
    Put32(end, 12, quint32(central.size()));
    Put32(end, 16, quint32(position));
    if (!WriteAll(out, central.constData(), central.size()) || !WriteAll(out, end.constData(), end.size()))
        Fail(FFileName, QStringLiteral("cannot write the new archive: %1").arg(ErrnoText()));
    // QTemporaryFile creates the file private to its owner; the archive keeps the usual mode.
    ::fchmod(out, 0644);
    // The data is made durable before the rename, so the name never points at a partly written
    // file.
    if (::fsync(out) != 0)
        Fail(FFileName, QStringLiteral("cannot sync the new archive: %1").arg(ErrnoText()));
    old.close();
    // Readers see either the old or the new file; the directory sync makes the rename durable.
    if (::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(FFileName).constData()) != 0)
        Fail(FFileName, QStringLiteral("cannot replace the archive: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    // After the rename the file lives under the archive's name, so QTemporaryFile must not remove
    // it.
    temp.setAutoRemove(false);
    temp.close();
    SyncDirectory(dir);
    // Pending entries are cleared only on success; when Commit throws they remain for another
    // attempt and QTemporaryFile removes its file.
    FEntries.clear();
}
