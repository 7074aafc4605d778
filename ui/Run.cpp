// The library's only export. Everything the client does happens inside this call.

#include "AppHost.h"
#include "main/Form1.h"
#include "core/Log.h"
#include "launcher/Boundary.h"
#include "platform/Instance.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csetjmp>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// Failures that escape an event handler end that event, not the client.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override
    {
        try
        {
            return QApplication::notify(receiver, event);
        }
        catch (const std::exception &error)
        {
            Report(error);
        }
        catch (...)
        {
            Report(std::runtime_error("unexpected failure"));
        }
        return false;
    }

private:
    static void Report(const std::exception &error)
    {
        try
        {
            AppHost::ReportError(error);
        }
        catch (...)
        {
        }
    }
};

// A Qt fatal error (no usable display, a broken plugin) would otherwise abort the process
// before the launcher releases its marker and checks for a pending library.
sigjmp_buf FatalReturn;
volatile bool FatalArmed = false;
std::thread::id RunThread;
QtMessageHandler PreviousHandler = nullptr;

void MessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (PreviousHandler)
        PreviousHandler(type, context, message);
    // Only the thread that called Run can be taken back to it.
    if (type == QtFatalMsg && FatalArmed && std::this_thread::get_id() == RunThread)
    {
        FatalArmed = false;
        Log::Write(QStringLiteral("Run: Qt fatal error: ") + message);
        siglongjmp(FatalReturn, 1);
    }
}

void LogStep(const char *step)
{
    Log::Write(QStringLiteral("Run: ") + QLatin1String(step));
}

void RunClient(QmHost *host, Instance::TNamedBlock &form, Instance::TWakeReceiver &wake)
{
    // Qt removes its own options from the list it is given; the host's list stays as it was.
    int argc = host->argc;
    std::vector<char *> argv(host->argv, host->argv + argc);
    argv.push_back(nullptr);

    LogStep("creating the application");
    TApplication application(argc, argv.data());
    LogStep("application created");

    QPointer<QWidget> mainWindow = CreateMainWindows();
    LogStep("windows created");
    if (!AppHost::HasWakeHandler())
        AppHost::SetWakeHandler([mainWindow] { AppHost::BringToFront(mainWindow); });

    std::unique_ptr<QSocketNotifier> wakeNotifier;
    if (wake.IsOpen())
    {
        wakeNotifier = std::make_unique<QSocketNotifier>(wake.Descriptor(), QSocketNotifier::Read);
        QObject::connect(wakeNotifier.get(), &QSocketNotifier::activated, [&wake] {
            for (int count = wake.TakeWakes(); count > 0; --count)
                AppHost::DispatchWake();
        });
        if (form.IsHeld() && form.WriteText(std::to_string(wake.Number())))
            Log::Write(QStringLiteral("Run: wake channel %1 published").arg(wake.Number()));
    }

    LogStep("message loop running");
    application.exec();
    LogStep("message loop ended");

    wakeNotifier.reset();
    AppHost::SetWakeHandler({});
    delete mainWindow.data();
}

void RunGuarded(QmHost *host)
{
    Instance::TNamedBlock form(QM_FORM_BLOCK);
    if (form.CreateExclusive() != Instance::TNamedBlock::TCreateResult::Created)
        LogStep("block qmcoreform not available; a second start cannot wake this client");
    Instance::TWakeReceiver wake;

    RunThread = std::this_thread::get_id();
    PreviousHandler = qInstallMessageHandler(MessageHandler);
    if (sigsetjmp(FatalReturn, 0) == 0)
    {
        FatalArmed = true;
        RunClient(host, form, wake);
        FatalArmed = false;
    }
    // After a fatal error whatever Qt built stays as it is: its state is unknown, and the
    // process ends soon after Run returns.
    qInstallMessageHandler(PreviousHandler);
}
}

extern "C" __attribute__((visibility("default"))) void Run(QmHost *host)
{
    LogStep("begin");
    try
    {
        if (host && host->argc >= 0 && (host->argc == 0 || host->argv))
            RunGuarded(host);
    }
    catch (const std::exception &error)
    {
        Log::Write(QStringLiteral("Run: failure ended the client: ") + QString::fromUtf8(error.what()));
    }
    catch (...)
    {
        LogStep("unexpected failure ended the client");
    }
    LogStep("end");
}
