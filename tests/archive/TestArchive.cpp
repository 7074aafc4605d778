/*
 * Qt test of the archive layer and of TRequest's use of it. Each test gets a fresh temporary
 * application directory, with AppDir pointing at it and an empty "languages" folder, and a new
 * TRequest; cleanup drops both. Archives are built directly with TArchiveWriter or through
 * TRequest. They are then checked against unzip, Python's zipfile and zip, damaged on purpose,
 * written by a child process that is killed at random, or read back as XML through the main and
 * language archives. The shared archive password lives in Product(), and the one test that changes
 * it puts it back.
 */
#include "Archive.h"
#include "Errors.h"
#include "Globals.h"
#include "Product.h"
#include "FakeWebView.h"
#include "Request.h"
#include "TempAppDir.h"
#include "XmlDocument.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QCryptographicHash>
#include <QTest>

namespace
{

// Set as Product().ArchivePassword in initTestCase and passed to every writer, reader and external
// tool, so all of them use the same key.
const QByteArray Password = "pqrwtnzhbyaxgfuj";

// Must stay identical to the writer child's Blob, because the crash test compares blob.bin with
// Blob(state); for generation 1 the bytes begin 7, 38, 69, and each step of i adds 31 modulo 256.
QByteArray Blob(int generation) // as the writer child makes it
{
    QByteArray blob;
    for (int i = 0; i < 200000; ++i)
        blob.append(char((i * 31 + generation * 7) & 0xff));
    return blob;
}

// Random content differs on every run and compresses poorly; as "garbage" damage it replaces a
// whole archive.
QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Returns the exit code, or -1 when the program does not finish within 60 seconds or does not exit
// normally. Stdout is read only when out is given, and dir sets the working directory, which
// decides the entry names that zip stores.
int Run(const QString &program, const QStringList &args, QByteArray *out = nullptr, const QString &dir = {})
{
    QProcess process;
    if (!dir.isEmpty())
        process.setWorkingDirectory(dir);
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void WriteFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A missing or unreadable file reads as empty, so a comparison fails instead of the test stopping.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Python's zipfile as an independent reader: prints name, flag bits, compressed size and a
// hex digest of the content for every entry.
const char *PythonLister = R"(
import sys, zipfile, hashlib
z = zipfile.ZipFile(sys.argv[1])
z.setpassword(sys.argv[2].encode())
for i in z.infolist():
    print(i.filename, i.flag_bits, i.compress_size, hashlib.sha1(z.read(i)).hexdigest())
)";

struct TPyEntry
{
    int Flags = 0;
    qint64 CompressedSize = 0;
    QByteArray Sha1;
};

// Runs the lister with the archive and the password; any non-zero exit gives an empty hash. Lines
// without exactly four space-separated fields, such as the final empty one, are skipped.
QHash<QString, TPyEntry> PythonList(const QString &archive)
{
    QByteArray out;
    QHash<QString, TPyEntry> result;
    if (Run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(PythonLister), archive, QString::fromLatin1(Password)}, &out) != 0)
        return result;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4)
            result.insert(QString::fromLatin1(f[0]), {f[1].toInt(), f[2].toLongLong(), f[3]});
    }
    return result;
}

// Lower-case hex, the same form as Python's hexdigest, so the two compare directly.
QByteArray Sha1(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha1).toHex();
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void writtenArchivesOpenInOtherReaders();
    void infoZipArchivesOpenAndCarryOverUnchanged();
    void writingReplacesAnEntry();
    void badArchivesGiveClearErrorsAndStayUntouched_data();
    void badArchivesGiveClearErrorsAndStayUntouched();
    void killedWriterLeavesOldOrNewArchive();
    void declaredEncodingIsHonoured_data();
    void declaredEncodingIsHonoured();
    void externalEntitiesAreNotLoaded();
    void malformedXmlNamesTheEntry();
    void languageXmlUsesTheLanguagePrefix();
    void setLanguageSwitchesArchiveAndStoresCode();
    void setLanguageToMissingArchiveFails();
    void packingTool();

private:
    void MakeMainDb(const QList<QPair<QString, QByteArray>> &entries);
    void MakeLanguageDb(const QString &code, const QList<QPair<QString, QByteArray>> &entries);

    std::unique_ptr<TTempAppDir> FDir;
    std::unique_ptr<TRequest> FRequest;
};

// Stops the whole run when zip, unzip or python3 is not on the path, since several tests depend on
// them.
void TestArchive::initTestCase()
{
    Product().ArchivePassword = Password;
    for (const char *tool : {"zip", "unzip", "python3"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QFAIL(qPrintable(QStringLiteral("%1 is needed for the interoperability tests").arg(QLatin1String(tool))));
}

void TestArchive::init()
{
    FDir = std::make_unique<TTempAppDir>();
    QVERIFY(FDir->IsValid());
    // Archives are opened under AppDir, so each test works only inside its own temporary
    // directory.
    AppDir = FDir->Path();
    QDir(FDir->Path()).mkpath(QStringLiteral("languages"));
    FRequest = std::make_unique<TRequest>();
}

void TestArchive::cleanup()
{
    // The request goes first, while the directory it works in still exists.
    FRequest.reset();
    FDir.reset();
}

void TestArchive::MakeMainDb(const QList<QPair<QString, QByteArray>> &entries)
{
    // Writes at maximum compression straight through TArchiveWriter, without going through
    // TRequest.
    TArchiveWriter writer(FDir->FilePath(QStringLiteral("main.db")), Password, TCompression::Max);
    for (const auto &e : entries)
        writer.Add(e.first, e.second);
    writer.Commit();
}

void TestArchive::MakeLanguageDb(const QString &code, const QList<QPair<QString, QByteArray>> &entries)
{
    TArchiveWriter writer(FDir->FilePath(QStringLiteral("languages/%1.db").arg(code)), Password, TCompression::Max);
    for (const auto &e : entries)
        writer.Add(e.first, e.second);
    writer.Commit();
}

void TestArchive::writtenArchivesOpenInOtherReaders()
{
    const QString archive = FDir->FilePath(QStringLiteral("main.db"));
    const QByteArray params = "<?xml version=\"1.0\"?><params><lng value=\"ru\"/></params>";
    const QByteArray logo = RandomBytes(100000);
    const QByteArray nested = QByteArray(50000, 'x');
    MakeMainDb({{QStringLiteral("params.xml"), params}, {QStringLiteral("logo.png"), logo}, {QStringLiteral("sub/f.xml"), nested}});
    // A second write carries the first entries over: they must stay readable elsewhere too.
    FRequest->WriteMainEntry(QStringLiteral("extra.xml"), "<a/>");

    // unzip -t checks every entry's data with the password; -p then prints logo.png so its bytes
    // can be compared; and with a wrong password the test must not succeed.
    QCOMPARE(Run(QStringLiteral("unzip"), {QStringLiteral("-P"), QString::fromLatin1(Password), QStringLiteral("-tq"), archive}), 0);
    QByteArray out;
    QCOMPARE(Run(QStringLiteral("unzip"), {QStringLiteral("-P"), QString::fromLatin1(Password), QStringLiteral("-p"), archive, QStringLiteral("logo.png")}, &out), 0);
    QCOMPARE(out, logo);
    QCOMPARE(Run(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("wrongpassword"), QStringLiteral("-tq"), archive}) == 0, false);

    const auto listed = PythonList(archive);
    QCOMPARE(listed.size(), 4);
    QCOMPARE(listed.value(QStringLiteral("params.xml")).Sha1, Sha1(params));
    QCOMPARE(listed.value(QStringLiteral("logo.png")).Sha1, Sha1(logo));
    QCOMPARE(listed.value(QStringLiteral("sub/f.xml")).Sha1, Sha1(nested));
    QCOMPARE(listed.value(QStringLiteral("extra.xml")).Sha1, Sha1("<a/>"));
    // In the ZIP general-purpose flags, bit 0x1 marks an encrypted entry and bit 0x800 marks UTF-8
    // names.
    for (const TPyEntry &entry : listed) {
        QVERIFY2(entry.Flags & 0x1, "every entry is encrypted");
        QVERIFY2(!(entry.Flags & 0x800), "names carry no UTF-8 flag");
    }
}

void TestArchive::infoZipArchivesOpenAndCarryOverUnchanged()
{
    // The files are written under cache and zipped from there, so zip stores the bare names a.xml
    // and b.bin.
    const QString work = FDir->FilePath(QStringLiteral("cache"));
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "line " + QByteArray::number(i) + "\n";
    WriteFile(work + QStringLiteral("/a.xml"), text);
    WriteFile(work + QStringLiteral("/b.bin"), RandomBytes(30000));
    const QString archive = FDir->FilePath(QStringLiteral("main.db"));
    QCOMPARE(Run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-9"), QStringLiteral("-P"), QString::fromLatin1(Password), archive,
                                         QStringLiteral("a.xml"), QStringLiteral("b.bin")}, nullptr, work), 0);

    QCOMPARE(FRequest->ReadMainEntry(QStringLiteral("a.xml")), text);
    QCOMPARE(FRequest->ReadMainEntry(QStringLiteral("b.bin")), ReadFile(work + QStringLiteral("/b.bin")));

    // Listed before the TRequest write so that compressed sizes can be compared after it.
    const auto before = PythonList(archive);
    FRequest->WriteMainEntry(QStringLiteral("c.xml"), "<c/>");
    const auto after = PythonList(archive);
    QCOMPARE(after.size(), 3);
    // Carried over byte for byte: a fast-level recompression would change the size.
    QCOMPARE(after.value(QStringLiteral("a.xml")).CompressedSize, before.value(QStringLiteral("a.xml")).CompressedSize);
    QCOMPARE(after.value(QStringLiteral("a.xml")).Sha1, Sha1(text));
    QCOMPARE(Run(QStringLiteral("unzip"), {QStringLiteral("-P"), QString::fromLatin1(Password), QStringLiteral("-tq"), archive}), 0);
    QCOMPARE(FRequest->ReadMainEntry(QStringLiteral("a.xml")), text);
}

void TestArchive::writingReplacesAnEntry()
{
    // Writing params.xml twice with another write in between must leave one params.xml holding the
    // last content and must keep other.xml.
    FRequest->WriteMainEntry(QStringLiteral("params.xml"), "old");
    FRequest->WriteMainEntry(QStringLiteral("other.xml"), "other");
    FRequest->WriteMainEntry(QStringLiteral("params.xml"), "new");
    QCOMPARE(FRequest->ReadMainEntry(QStringLiteral("params.xml")), QByteArray("new"));
    QCOMPARE(FRequest->ReadMainEntry(QStringLiteral("other.xml")), QByteArray("other"));
    const QStringList names = TArchiveReader(FDir->FilePath(QStringLiteral("main.db")), Password).EntryNames();
    QCOMPARE(names.count(QStringLiteral("params.xml")), 1);
    QCOMPARE(names.size(), 2);
}

void TestArchive::badArchivesGiveClearErrorsAndStayUntouched_data()
{
    QTest::addColumn<QString>("damage");
    // writeRefused marks the damage that leaves no readable ZIP, garbage and truncated; there a
    // later write must fail and leave the file as it was. For the other rows only the read error
    // is checked.
    QTest::addColumn<bool>("writeRefused");
    QTest::newRow("missing file") << "missing" << false;
    QTest::newRow("not a ZIP") << "garbage" << true;
    QTest::newRow("truncated") << "truncated" << true;
    QTest::newRow("damaged entry data") << "flipped" << false;
    QTest::newRow("wrong password") << "password" << false;
    QTest::newRow("missing entry") << "entry" << false;
}

void TestArchive::badArchivesGiveClearErrorsAndStayUntouched()
{
    QFETCH(QString, damage);
    QFETCH(bool, writeRefused);
    const QString path = FDir->FilePath(QStringLiteral("main.db"));
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += "<row n=\"" + QByteArray::number(i) + "\"/>";
    MakeMainDb({{QStringLiteral("data.xml"), text}});
    QByteArray bytes = ReadFile(path);
    QString entry = QStringLiteral("data.xml");
    // Truncating 30 bytes removes the end of the file, where a ZIP keeps its central directory;
    // the flip XORs the middle byte with 0x55; the password and entry rows leave the file intact.
    if (damage == QLatin1String("missing"))
        QFile::remove(path);
    else if (damage == QLatin1String("garbage"))
        bytes = RandomBytes(bytes.size());
    else if (damage == QLatin1String("truncated"))
        bytes.truncate(bytes.size() - 30);
    else if (damage == QLatin1String("flipped"))
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
    else if (damage == QLatin1String("password"))
        Product().ArchivePassword = "anotherpassword";
    else if (damage == QLatin1String("entry"))
        entry = QStringLiteral("absent.xml");
    // Every row except missing writes the bytes back; for password and entry they are unchanged.
    if (damage != QLatin1String("missing"))
        WriteFile(path, bytes);

    try {
        FRequest->ReadMainEntry(entry);
        // The password is put back on both paths before any check, because QFAIL and failed checks
        // return early and later tests share Product().
        Product().ArchivePassword = Password;
        QFAIL("the read should fail");
    } catch (const EArchiveError &e) {
        Product().ArchivePassword = Password;
        QVERIFY2(e.Message().contains(QStringLiteral("main.db")), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(entry), qPrintable(e.Message()));
    }
    if (writeRefused) {
        QVERIFY_THROWS_EXCEPTION(EArchiveError, FRequest->WriteMainEntry(QStringLiteral("params.xml"), "x"));
        // A refused write must leave the damaged bytes exactly as they were, with no main.db.*.tmp
        // file left behind.
        QCOMPARE(ReadFile(path), bytes);
        QCOMPARE(QDir(FDir->Path()).entryList({QStringLiteral("main.db.*.tmp")}, QDir::Files).size(), 0);
    }
}

void TestArchive::killedWriterLeavesOldOrNewArchive()
{
    const QString path = FDir->FilePath(QStringLiteral("main.db"));
    {
        // Generation 0 plus params.xml, which the child never writes; finding params.xml after
        // every kill shows that a commit keeps the entries it was not given.
        TArchiveWriter writer(path, Password, TCompression::Fast);
        writer.Add(QStringLiteral("state.txt"), "0");
        writer.Add(QStringLiteral("blob.bin"), Blob(0));
        writer.Add(QStringLiteral("params.xml"), "<params/>");
        writer.Commit();
    }
    int previous = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess child;
        child.start(QStringLiteral(QM_WRITER_CHILD), {path, QString::fromLatin1(Password), QString::number(previous + 1)});
        QVERIFY(child.waitForStarted());
        // Kill while it writes: right after it announces a generation, which it is writing.
        const int target = previous + 1 + QRandomGenerator::global()->bounded(3);
        int announced = 0;
        while (announced < target) {
            QVERIFY(child.waitForReadyRead(30000));
            // Keeps only the last full line, since several generations may arrive in one read.
            while (child.canReadLine())
                announced = child.readLine().trimmed().toInt();
        }
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(30000));
        // Lines printed between the last read and the kill raise the upper bound on what may have
        // been committed.
        while (child.canReadLine())
            announced = child.readLine().trimmed().toInt();

        TArchiveReader reader(path, Password);
        const int state = reader.Read(QStringLiteral("state.txt")).toInt();
        // The child prints before it writes, so the archive may hold the announced generation, an
        // earlier one, or the previous round's state if no commit finished.
        QVERIFY2(state >= previous && state <= announced,
                 qPrintable(QStringLiteral("state %1, before %2, announced %3").arg(state).arg(previous).arg(announced)));
        // blob.bin must come from the same generation as state.txt, so a half-applied commit is
        // never seen.
        QCOMPARE(reader.Read(QStringLiteral("blob.bin")), Blob(state));
        QCOMPARE(reader.Read(QStringLiteral("params.xml")), QByteArray("<params/>"));
        previous = state;
    }
    // The killed writers held no lock beyond their life, and their leftovers go with the next write.
    FRequest->WriteMainEntry(QStringLiteral("state.txt"), "done");
    QCOMPARE(FRequest->ReadMainEntry(QStringLiteral("state.txt")), QByteArray("done"));
    QCOMPARE(QDir(FDir->Path()).entryList({QStringLiteral("main.db.*.tmp")}, QDir::Files).size(), 0);
}

void TestArchive::declaredEncodingIsHonoured_data()
{
    QTest::addColumn<QByteArray>("document");
    // The same Cyrillic text in four encodings; every row must read back as the same QString.
    const QString word = QStringLiteral("Привет, мир");
    QTest::newRow("UTF-8 without declaration") << ("<hints><h name_ru=\"" + word.toUtf8() + "\"/></hints>");
    QTest::newRow("UTF-8 declared") << ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><hints><h name_ru=\"" + word.toUtf8() + "\"/></hints>");
    QTest::newRow("windows-1251") << ("<?xml version=\"1.0\" encoding=\"windows-1251\"?><hints><h name_ru=\""
                                      + QStringEncoder("windows-1251").encode(word) + "\"/></hints>");
    QTest::newRow("KOI8-R") << ("<?xml version=\"1.0\" encoding=\"KOI8-R\"?><hints><h name_ru=\""
                                + QStringEncoder("KOI8-R").encode(word) + "\"/></hints>");
}

void TestArchive::declaredEncodingIsHonoured()
{
    QFETCH(QByteArray, document);
    // Stored as ru_hints.xml and loaded as hints.xml, because LoadLanguageXml puts the code from
    // Lang and an underscore in front of the name.
    MakeLanguageDb(QStringLiteral("ru"), {{QStringLiteral("ru_hints.xml"), document}});
    FRequest->Lang = QStringLiteral("ru");
    FRequest->OpenLanguageArchive();
    const QDomDocument parsed = FRequest->LoadLanguageXml(QStringLiteral("hints.xml"));
    QCOMPARE(parsed.documentElement().firstChildElement(QStringLiteral("h")).attribute(QStringLiteral("name_ru")),
             QStringLiteral("Привет, мир"));
}

void TestArchive::externalEntitiesAreNotLoaded()
{
    const QString secret = FDir->FilePath(QStringLiteral("secret.txt"));
    WriteFile(secret, "TOPSECRET");
    // A DOCTYPE whose external entity points at a file in the test directory; expanding it would
    // put TOPSECRET into the parsed text.
    const QByteArray document = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY ext SYSTEM \"file://" + secret.toUtf8()
                                + "\">]><a>&ext;</a>";
    try {
        const QDomDocument parsed = ParseXml(document, QStringLiteral("test"));
        QVERIFY(!parsed.toString().contains(QStringLiteral("TOPSECRET")));
    } catch (const EXmlError &) {
        // Refusing the document is as good as not loading the entity.
    }
}

void TestArchive::malformedXmlNamesTheEntry()
{
    // The write does not parse the content, so the malformed document reaches the archive and
    // fails only when LoadMainXml parses it.
    FRequest->WriteMainEntry(QStringLiteral("form_7_add.xml"), "<form><unclosed></form>");
    try {
        FRequest->LoadMainXml(QStringLiteral("form_7_add.xml"));
        QFAIL("malformed XML must not parse");
    } catch (const EXmlError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("form_7_add.xml")), qPrintable(e.Message()));
    }
}

void TestArchive::languageXmlUsesTheLanguagePrefix()
{
    // menu.xml resolves to ru_menu.xml; tabs.xml exists only without the prefix and absent.xml
    // does not exist at all, and both give a null document element.
    MakeLanguageDb(QStringLiteral("ru"), {{QStringLiteral("ru_menu.xml"), "<menu ru=\"1\"/>"}, {QStringLiteral("tabs.xml"), "<tabs/>"}});
    FRequest->Lang = QStringLiteral("ru");
    FRequest->OpenLanguageArchive();
    QCOMPARE(FRequest->LoadLanguageXml(QStringLiteral("menu.xml")).documentElement().tagName(), QStringLiteral("menu"));
    // Present only without the prefix: not found, an empty document rather than an error.
    QVERIFY(FRequest->LoadLanguageXml(QStringLiteral("tabs.xml")).documentElement().isNull());
    QVERIFY(FRequest->LoadLanguageXml(QStringLiteral("absent.xml")).documentElement().isNull());
}

void TestArchive::setLanguageSwitchesArchiveAndStoresCode()
{
    MakeMainDb({{QStringLiteral("params.xml"), "<?xml version=\"1.0\"?><params><lng value=\"ru\"/></params>"}});
    MakeLanguageDb(QStringLiteral("ru"), {{QStringLiteral("ru_menu.xml"), "<ru/>"}});
    MakeLanguageDb(QStringLiteral("en"), {{QStringLiteral("en_menu.xml"), "<en/>"}});
    TFakeWebView view;
    // Each page reload reaches the fake view as one entry in its Requests.
    FRequest->Browser = &view;
    int changes = 0;
    // Runs inside SetLanguage; checking there proves that the reload happened before the callback.
    FRequest->OnLanguageChange = [&]() {
        ++changes;
        QCOMPARE(view.Requests.size(), 1); // the page reload comes first
    };
    FRequest->Lang = QStringLiteral("ru");
    FRequest->OpenLanguageArchive();
    FRequest->SetLanguage(QStringLiteral("en"));
    QCOMPARE(changes, 1);
    QCOMPARE(FRequest->LoadLanguageXml(QStringLiteral("menu.xml")).documentElement().tagName(), QStringLiteral("en"));
    // SetLanguage also writes the new code into the lng element of params.xml in main.db.
    QCOMPARE(FRequest->LoadMainXml(QStringLiteral("params.xml")).documentElement().firstChildElement(QStringLiteral("lng")).attribute(QStringLiteral("value")),
             QStringLiteral("en"));
    // Cleared because view is destroyed at the end of this function, while FRequest lives on until
    // cleanup.
    FRequest->Browser = nullptr;
}

void TestArchive::setLanguageToMissingArchiveFails()
{
    MakeMainDb({{QStringLiteral("params.xml"), "<params><lng value=\"ru\"/></params>"}});
    MakeLanguageDb(QStringLiteral("ru"), {{QStringLiteral("ru_menu.xml"), "<ru/>"}});
    FRequest->Lang = QStringLiteral("ru");
    FRequest->OpenLanguageArchive();
    QVERIFY_THROWS_EXCEPTION(EArchiveError, FRequest->SetLanguage(QStringLiteral("de")));
    // Lang has already become de by the time the missing archive is found, and the test holds
    // that.
    QCOMPARE(FRequest->Lang, QStringLiteral("de"));
    // A code is a name inside "languages", never a path.
    QVERIFY_THROWS_EXCEPTION(EConfigError, FRequest->SetLanguage(QStringLiteral("../main")));
}

void TestArchive::packingTool()
{
    const QString tool = QStringLiteral(QM_PACK_TOOL);
    const QString source = FDir->FilePath(QStringLiteral("cache/src"));
    QDir().mkpath(source + QStringLiteral("/sub"));
    WriteFile(source + QStringLiteral("/hints.xml"), "<hints/>");
    WriteFile(source + QStringLiteral("/sub/deep.xml"), "<deep/>");
    const QString archive = FDir->FilePath(QStringLiteral("languages/ru.db"));
    QCOMPARE(Run(tool, {QStringLiteral("pack"), archive, source, QStringLiteral("--prefix"), QStringLiteral("ru_")}), 0);
    WriteFile(source + QStringLiteral("/hints.xml"), "<hints new=\"1\"/>");
    // add then replaces ru_hints.xml with new content at the fast level; list must still show only
    // two names.
    QCOMPARE(Run(tool, {QStringLiteral("add"), archive, source + QStringLiteral("/hints.xml"), QStringLiteral("--prefix"), QStringLiteral("ru_"),
                        QStringLiteral("--level"), QStringLiteral("fast")}), 0);
    QByteArray out;
    QCOMPARE(Run(tool, {QStringLiteral("list"), archive}, &out), 0);
    QStringList names = QString::fromLatin1(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("ru_hints.xml"), QStringLiteral("ru_sub/deep.xml")}));
    QCOMPARE(Run(tool, {QStringLiteral("extract"), archive, QStringLiteral("ru_hints.xml")}, &out), 0);
    QCOMPARE(out, QByteArray("<hints new=\"1\"/>"));
    QCOMPARE(Run(QStringLiteral("unzip"), {QStringLiteral("-P"), QString::fromLatin1(Password), QStringLiteral("-tq"), archive}), 0);
    // Extracting an entry that does not exist must end with a non-zero exit code.
    QVERIFY(Run(tool, {QStringLiteral("extract"), archive, QStringLiteral("nothing.xml")}) != 0);
}

// Runs without a GUI application object; the moc include is needed because TestArchive declares
// Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(TestArchive)
#include "TestArchive.moc"
