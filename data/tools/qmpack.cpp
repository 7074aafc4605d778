// qmpack: builds and inspects the client's data archives with the client's own archive code.
//   qmpack add ARCHIVE FILE... [--prefix P] [--level fast|max]
//   qmpack pack ARCHIVE DIR [--prefix P] [--level fast|max]
//   qmpack list ARCHIVE
//   qmpack extract ARCHIVE ENTRY [OUTFILE]
// The password is QM_ARCHIVE_PASSWORD from the environment, else the product's.
#include "Archive.h"
#include "Errors.h"
#include "Product.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace
{

// Returns 2 so that argument errors are told apart from run-time failures, which main reports with
// 1.
int Usage()
{
    std::fputs("usage: qmpack add ARCHIVE FILE... [--prefix P] [--level fast|max]\n"
               "       qmpack pack ARCHIVE DIR [--prefix P] [--level fast|max]\n"
               "       qmpack list ARCHIVE\n"
               "       qmpack extract ARCHIVE ENTRY [OUTFILE]\n",
               stderr);
    return 2;
}

// A file that cannot be opened throws, so every read failure ends the run through the handler in
// main.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EQuillmartError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return file.readAll();
}

int Run(QStringList args)
{
    if (args.size() < 2)
        return Usage();
    const QByteArray envPassword = qgetenv("QM_ARCHIVE_PASSWORD");
    // An unset or empty variable falls back to the product's password.
    const QByteArray password = envPassword.isEmpty() ? TProductSettings::Defaults().ArchivePassword : envPassword;
    // The check above guarantees both; after the two takeFirst calls, args holds only what follows
    // ARCHIVE.
    const QString command = args.takeFirst();
    const QString archive = args.takeFirst();

    if (command == QLatin1String("list")) {
        TArchiveReader reader(archive, password);
        for (const QString &name : reader.EntryNames())
            std::printf("%s\n", name.toLocal8Bit().constData());
        return 0;
    }
    if (command == QLatin1String("extract")) {
        // Extract needs exactly one entry name and at most one output path.
        if (args.isEmpty() || args.size() > 2)
            return Usage();
        TArchiveReader reader(archive, password);
        const QByteArray content = reader.Read(args[0]);
        // Without OUTFILE the raw entry bytes go to standard output.
        if (args.size() == 1) {
            std::fwrite(content.constData(), 1, size_t(content.size()), stdout);
            return 0;
        }
        QFile out(args[1]);
        // A short write counts as a failure, just as a failed open does.
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            throw EQuillmartError(QStringLiteral("%1: %2").arg(args[1], out.errorString()));
        return 0;
    }
    if (command != QLatin1String("add") && command != QLatin1String("pack"))
        return Usage();

    QString prefix;
    TCompression level = TCompression::Max;
    QStringList inputs;
    // Options may stand anywhere among the inputs, and a later one overrides an earlier one; a
    // trailing --prefix or --level with no value is kept as an ordinary input.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--prefix") && i + 1 < args.size()) {
            prefix = args[++i];
        } else if (args[i] == QLatin1String("--level") && i + 1 < args.size()) {
            const QString value = args[++i];
            if (value == QLatin1String("fast"))
                level = TCompression::Fast;
            else if (value == QLatin1String("max"))
                level = TCompression::Max;
            else
                return Usage();
        } else {
            inputs.append(args[i]);
        }
    }
    TArchiveWriter writer(archive, password, level);
    if (command == QLatin1String("add")) {
        if (inputs.isEmpty())
            return Usage();
        for (const QString &path : inputs)
            writer.Add(prefix + QFileInfo(path).fileName(), ReadFile(path));
    } else {
        if (inputs.size() != 1)
            return Usage();
        const QDir root(QFileInfo(inputs[0]).absoluteFilePath());
        if (!root.exists())
            throw EQuillmartError(QStringLiteral("%1: no such folder").arg(inputs[0]));
        QStringList files;
        // Walks every subfolder; folders themselves become no entries, only the files in them.
        QDirIterator it(root.absolutePath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        files.sort(); // the same input gives the same archive
        for (const QString &path : files)
            writer.Add(prefix + root.relativeFilePath(path), ReadFile(path));
    }
    // Reached only after every Add has succeeded; an exception thrown earlier skips it.
    writer.Commit();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    try {
        // Only EQuillmartError is caught; it is printed after "qmpack:" and the exit code is 1.
        return Run(args);
    } catch (const EQuillmartError &e) {
        std::fprintf(stderr, "qmpack: %s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
}
