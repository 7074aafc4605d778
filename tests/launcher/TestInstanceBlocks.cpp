// The blocks and the wake channel inside one process; the launcher tests cover them across processes.

#include "platform/Instance.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using Instance::TNamedBlock;

// init runs before every test function and every data row, so each one gets a fresh private
// runtime folder through XDG_RUNTIME_DIR.
class TestInstanceBlocks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void FolderFollowsRuntimeDir_data();
    void FolderFollowsRuntimeDir();
    void ExclusiveWhileHeld();
    void TextOnlyWhileHeld();
    void ChannelNumber_data();
    void ChannelNumber();
    void WakeReachesReceiver();

private:
    // Block files lie in a "quillmart" subfolder of the runtime folder, with the path in the local
    // 8-bit encoding.
    QByteArray BlockFile(const char *name) const { return QFile::encodeName(FRuntime->path()) + "/quillmart/" + name; }
    void WriteRaw(const char *name, const QByteArray &bytes) const
    {
        QFile file(QFile::decodeName(BlockFile(name)));
        // QVERIFY inside this helper returns only from the helper; the failure is still recorded,
        // but the calling test continues.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    std::unique_ptr<QTemporaryDir> FRuntime;
};

void TestInstanceBlocks::init()
{
    // Replacing the pointer destroys the previous test's temporary folder and its contents.
    FRuntime = std::make_unique<QTemporaryDir>();
    // Made private at once, since the rows of FolderFollowsRuntimeDir show that a folder others
    // can write is not used.
    chmod(QFile::encodeName(FRuntime->path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime->path()));
}

void TestInstanceBlocks::FolderFollowsRuntimeDir_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("used");
    // Rows: permission bits of the runtime folder, whether XDG_RUNTIME_DIR is relative, and
    // whether the block folder must lie inside it.
    QTest::newRow("private runtime folder") << 0700 << false << true;
    QTest::newRow("runtime folder others can write") << 0777 << false << false;
    QTest::newRow("relative runtime path") << 0700 << true << false;
}

void TestInstanceBlocks::FolderFollowsRuntimeDir()
{
    QFETCH(int, mode);
    QFETCH(bool, relative);
    QFETCH(bool, used);
    // This mode overrides the 0700 set in init.
    chmod(QFile::encodeName(FRuntime->path()).constData(), static_cast<mode_t>(mode));
    if (relative)
        qputenv("XDG_RUNTIME_DIR", "relative/run");

    const std::string folder = Instance::BlockFolder();
    QVERIFY(!folder.empty());
    QCOMPARE(QString::fromStdString(folder).startsWith(FRuntime->path() + QLatin1Char('/')), used);
    if (!used)
        QCOMPARE(folder, "/tmp/quillmart-" + std::to_string(geteuid()) + "/");
    struct stat info;
    // Whichever folder is chosen must exist and have permission bits of exactly 0700.
    QCOMPARE(lstat(folder.c_str(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
}

void TestInstanceBlocks::ExclusiveWhileHeld()
{
    // Two objects with the same name in one process behave as two holders: the second is refused
    // until the first closes.
    TNamedBlock first("Quillbell");
    TNamedBlock second("Quillbell");
    QVERIFY(first.CreateExclusive() == TNamedBlock::TCreateResult::Created);
    QVERIFY(second.CreateExclusive() == TNamedBlock::TCreateResult::HeldElsewhere);
    first.Close();
    QVERIFY(second.CreateExclusive() == TNamedBlock::TCreateResult::Created);
}

void TestInstanceBlocks::TextOnlyWhileHeld()
{
    TNamedBlock block("qmcoreform");
    QVERIFY(block.CreateExclusive() == TNamedBlock::TCreateResult::Created);
    // A freshly created block reads as empty text until WriteText is called.
    QCOMPARE(TNamedBlock::ReadText("qmcoreform"), std::string());
    QVERIFY(block.WriteText("4711"));
    QCOMPARE(TNamedBlock::ReadText("qmcoreform"), std::string("4711"));

    // A writer caught half-way has no text yet.
    WriteRaw("qmcoreform", "47");
    // WriteRaw bypasses WriteText and writes the file directly, so "47" here has none of what
    // WriteText adds.
    QCOMPARE(TNamedBlock::ReadText("qmcoreform"), std::string());

    // What a killed holder left in the file is no text: nobody holds the block.
    block.Close();
    // The five bytes include the terminating zero, as a completed write would leave them; with no
    // holder ReadText still returns empty.
    WriteRaw("qmcoreform", QByteArray("4711", 5));
    QCOMPARE(TNamedBlock::ReadText("qmcoreform"), std::string());
    QVERIFY(block.CreateExclusive() == TNamedBlock::TCreateResult::Created);
    // Creating the block again over the leftover file must not bring back the old "4711".
    QCOMPARE(TNamedBlock::ReadText("qmcoreform"), std::string());
}

void TestInstanceBlocks::ChannelNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<long>("number");
    // Only plain decimal digits are accepted, leading zeros included; every other form gives 0,
    // the same value as an empty text.
    QTest::newRow("number") << QByteArray("4711") << 4711L;
    QTest::newRow("leading zero") << QByteArray("0042") << 42L;
    QTest::newRow("empty") << QByteArray() << 0L;
    // Zero itself is rejected, so 0 can only mean "no number".
    QTest::newRow("zero") << QByteArray("0") << 0L;
    QTest::newRow("negative") << QByteArray("-5") << 0L;
    QTest::newRow("plus sign") << QByteArray("+5") << 0L;
    QTest::newRow("trailing letter") << QByteArray("12x") << 0L;
    QTest::newRow("blank") << QByteArray(" 12") << 0L;
    // Twenty digits exceed the range of long, so an overflowing number is rejected rather than
    // cut.
    QTest::newRow("too long") << QByteArray("99999999999999999999") << 0L;
}

void TestInstanceBlocks::ChannelNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(long, number);
    QCOMPARE(Instance::ParseChannelNumber(text.toStdString()), number);
}

void TestInstanceBlocks::WakeReachesReceiver()
{
    Instance::TWakeReceiver receiver;
    QVERIFY(receiver.IsOpen());
    // The receiver's number is positive, never the 0 that ParseChannelNumber uses for a rejected
    // text.
    QVERIFY(receiver.Number() > 0);
    QCOMPARE(receiver.TakeWakes(), 0);
    QVERIFY(Instance::SendWake(receiver.Number()));
    QVERIFY(Instance::SendWake(receiver.Number()));
    // Wakes accumulate: two sends give 2, and taking them resets the count to 0.
    QCOMPARE(receiver.TakeWakes(), 2);
    QCOMPARE(receiver.TakeWakes(), 0);

    Instance::TWakeReceiver other;
    QVERIFY(other.Number() != receiver.Number());
    QVERIFY(Instance::SendWake(other.Number()));
    // A wake reaches only the receiver with that number.
    QCOMPARE(receiver.TakeWakes(), 0);
    QCOMPARE(other.TakeWakes(), 1);
}

QTEST_GUILESS_MAIN(TestInstanceBlocks)
#include "TestInstanceBlocks.moc"
