#include "platform/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

namespace
{

const QString ServiceName = QStringLiteral("Quillmart");
// A locked keyring may ask the user to unlock it; past this the store counts as unavailable.
constexpr int JobTimeoutMs = 60000;

// Runs a QtKeychain job to its end. The plain-text fallback stays off: a secret that cannot
// go to the store is not written anywhere.
bool RunJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&]() {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(JobTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        // The job may still answer later; it frees itself then.
        QObject::connect(job, &QKeychain::Job::finished, job, &QObject::deleteLater);
        return false;
    }
    return true;
}

class TKeychainSecretStore : public ISecretStore
{
public:
    bool IsAvailable() override
    {
        if (!FProbed) {
            // QtKeychain 0.13 has no availability call: a read tells whether a store answers.
            auto *job = new QKeychain::ReadPasswordJob(ServiceName);
            job->setKey(QStringLiteral("availability_probe"));
            const bool done = RunJob(job);
            FAvailable = done && (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
            if (done)
                delete job;
            FProbed = true;
        }
        return FAvailable;
    }

    bool Write(const QString &key, const QString &secret) override
    {
        if (!IsAvailable())
            return false;
        auto *job = new QKeychain::WritePasswordJob(ServiceName);
        job->setKey(key);
        job->setTextData(secret);
        if (!RunJob(job))
            return false;
        const bool ok = job->error() == QKeychain::NoError;
        delete job;
        return ok;
    }

    std::optional<QString> Read(const QString &key) override
    {
        if (!IsAvailable())
            return std::nullopt;
        auto *job = new QKeychain::ReadPasswordJob(ServiceName);
        job->setKey(key);
        if (!RunJob(job))
            return std::nullopt;
        std::optional<QString> result;
        if (job->error() == QKeychain::NoError)
            result = job->textData();
        else if (job->error() == QKeychain::EntryNotFound)
            result = QString();
        delete job;
        return result;
    }

    bool Remove(const QString &key) override
    {
        if (!IsAvailable())
            return false;
        auto *job = new QKeychain::DeletePasswordJob(ServiceName);
        job->setKey(key);
        if (!RunJob(job))
            return false;
        const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        delete job;
        return ok;
    }

private:
    bool FProbed = false;
    bool FAvailable = false;
};

} // namespace

ISecretStore &SystemSecretStore()
{
    static TKeychainSecretStore store;
    return store;
}
