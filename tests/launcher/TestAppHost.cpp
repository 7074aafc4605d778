// The answer to a second start, as the main window will receive it.

#include "AppHost.h"

#include <QTest>
#include <QWidget>

#include <stdexcept>

// The wake handler is static AppHost state shared by all tests, so each test sets it to empty
// before it ends.
class TestAppHost : public QObject
{
    Q_OBJECT

private slots:
    void WakeBringsWindowBack_data();
    void WakeBringsWindowBack();
    void WakeHandlerReplaced();
};

void TestAppHost::WakeBringsWindowBack_data()
{
    QTest::addColumn<Qt::WindowStates>("before");
    QTest::addColumn<Qt::WindowStates>("after");
    // The hidden row is never shown (before equals WindowNoState), so a wake must make a window
    // visible that never was.
    QTest::newRow("hidden") << Qt::WindowStates(Qt::WindowNoState) << Qt::WindowStates(Qt::WindowNoState);
    QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized) << Qt::WindowStates(Qt::WindowNoState);
    // Minimised on top of maximised must come back maximised: only the minimised flag is dropped.
    QTest::newRow("minimised from maximised") << Qt::WindowStates(Qt::WindowMinimized | Qt::WindowMaximized)
                                              << Qt::WindowStates(Qt::WindowMaximized);
}

void TestAppHost::WakeBringsWindowBack()
{
    QFETCH(Qt::WindowStates, before);
    QFETCH(Qt::WindowStates, after);
    QWidget window;
    window.setWindowState(before);
    if (before != Qt::WindowNoState)
        window.show();
    AppHost::SetWakeHandler([&window] { AppHost::BringToFront(&window); });

    AppHost::DispatchWake();

    QVERIFY(window.isVisible());
    // WindowActive is masked out so the window manager's activation does not decide the
    // comparison.
    QCOMPARE(window.windowState() & ~Qt::WindowActive, after);
    // Clears the handler because the lambda captures the local window, which is destroyed when
    // this test returns.
    AppHost::SetWakeHandler({});
}

void TestAppHost::WakeHandlerReplaced()
{
    int first = 0;
    int second = 0;
    AppHost::SetWakeHandler([&] { ++first; });
    // Setting a handler replaces the earlier one instead of adding to it, so only second is
    // counted.
    AppHost::SetWakeHandler([&] { ++second; });
    AppHost::DispatchWake();
    QCOMPARE(first, 0);
    QCOMPARE(second, 1);

    AppHost::SetWakeHandler({});
    QVERIFY(!AppHost::HasWakeHandler());
    // Dispatching with no handler set must do nothing; the count stays at 1.
    AppHost::DispatchWake();
    QCOMPARE(second, 1);
}

QTEST_MAIN(TestAppHost)
#include "TestAppHost.moc"
