#pragma once

#include <QString>

#include <optional>

// The system's store of secrets (on Linux the Secret Service through QtKeychain). Secrets never
// go anywhere else: without a store they live only in memory for the session.
class ISecretStore
{
public:
    virtual ~ISecretStore() = default;
    // Whether a store answers at all (a failed probe is remembered for the session).
    virtual bool IsAvailable() = 0;
    // Each returns false (nullopt) when the store cannot be used.
    virtual bool Write(const QString &key, const QString &secret) = 0;
    // The secret, an empty text when there is none under key, nullopt when the store failed.
    virtual std::optional<QString> Read(const QString &key) = 0;
    virtual bool Remove(const QString &key) = 0;
};

// The store in force: the system's unless a test installed another.
ISecretStore &SecretStore();
// Tests install a fake; nullptr goes back to the system's store. The caller keeps ownership.
void SetSecretStore(ISecretStore *store);
// The system's store, created on first use.
ISecretStore &SystemSecretStore();
