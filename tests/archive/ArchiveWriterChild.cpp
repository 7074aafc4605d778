// Writes generation after generation (from the one given) into an archive until it is killed; the crash test
// kills it at arbitrary moments. Each generation replaces "state.txt" (its number) and
// "blob.bin" (a block derived from it), after printing the number it is about to write.
#include "Archive.h"

#include <cstdio>
#include <cstdlib>

QByteArray Blob(int generation)
{
    QByteArray blob;
    for (int i = 0; i < 200000; ++i)
        blob.append(char((i * 31 + generation * 7) & 0xff));
    return blob;
}

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    const QString archive = QString::fromLocal8Bit(argv[1]);
    const QByteArray password = argv[2];
    for (int generation = atoi(argv[3]);; ++generation) {
        std::printf("%d\n", generation);
        std::fflush(stdout);
        TArchiveWriter writer(archive, password, TCompression::Fast);
        writer.Add(QStringLiteral("state.txt"), QByteArray::number(generation));
        writer.Add(QStringLiteral("blob.bin"), Blob(generation));
        writer.Commit();
    }
}
