// SaveParam on a main.db grown to about 50 MB of pictures, against copying the same file.
// One SaveParam reads params.xml and rewrites the archive with one changed entry; the
// pictures are carried over without recompression, so it should cost about one copy.
#include "Archive.h"
#include "Globals.h"
#include "Product.h"
#include "Request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace
{

// Takes the list by value and sorts that copy; with the 7 rounds used here it returns element 3,
// the middle one.
double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Copies in 1 MiB chunks; with sync set, the file is also flushed and fsynced, so the time
// includes getting the bytes to disk and not only into the page cache.
void Copy(const QString &from, const QString &to, bool sync)
{
    QFile in(from);
    QFile out(to);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;)
        out.write(buffer.constData(), n);
    // QFile buffers writes, so flushing before fsync makes sure every byte has reached the
    // descriptor being synced.
    out.flush();
    if (sync)
        ::fsync(out.handle());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // AppDir points into the temporary directory, so main.db and copy.db are created there and
    // removed when dir goes out of scope at the end of main.
    AppDir = dir.path() + QLatin1Char('/');
    const QString mainDb = AppDir + QStringLiteral("main.db");
    const QString copy = AppDir + QStringLiteral("copy.db");

    {
        // Pictures do not compress: random bytes stand in for them.
        TArchiveWriter writer(mainDb, Product().ArchivePassword, TCompression::Max);
        writer.Add(QStringLiteral("params.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<params><advapp value=\"20\"/></params>\n");
        // 100 entries of 512 KiB of random data give about 50 MiB; fillRange counts 32-bit words,
        // hence size / 4 = 131072 words per picture.
        for (int i = 0; i < 100; ++i) {
            QByteArray picture(512 * 1024, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(picture.data()), picture.size() / 4);
            writer.Add(QStringLiteral("picture_%1.png").arg(i), picture);
        }
        // The writer lives in its own block, so the archive is committed and the writer gone
        // before any timing starts.
        writer.Commit();
    }
    const double size = QFile(mainDb).size() / 1048576.0;

    TRequest request;
    QList<double> save, syncedCopy, plainCopy;
    const int rounds = 7;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        Copy(mainDb, copy, false);
        plainCopy.append(timer.nsecsElapsed() / 1e6);
        timer.restart();
        Copy(mainDb, copy, true);
        syncedCopy.append(timer.nsecsElapsed() / 1e6);
        timer.restart();
        // Each round saves a different value (10 to 16), so every call really changes the stored
        // parameter.
        request.SaveParam(QStringLiteral("advapp"), QString::number(10 + i));
        save.append(timer.nsecsElapsed() / 1e6);
    }
    const double s = Median(save), c = Median(plainCopy), cs = Median(syncedCopy);
    std::printf("main.db: %.1f MB, median of %d rounds\n", size, rounds);
    std::printf("SaveParam:              %8.1f ms\n", s);
    // The target ratio is taken against the synced copy because the archive writer's Commit fsyncs
    // the file it writes before replacing the old one.
    std::printf("copy (with fsync):      %8.1f ms   ratio %.2f (target <= 1.5)\n", cs, s / cs);
    std::printf("copy (page cache only): %8.1f ms   ratio %.2f\n", c, s / c);
    return 0;
}
