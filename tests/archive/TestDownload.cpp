#include <QTest>
class TestDownload : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestDownload)
#include "TestDownload.moc"
