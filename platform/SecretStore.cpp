/*
 * Routes every SecretStore() call to an installed test store, else the system's.
 */
#include "SecretStore.h"

namespace
{
ISecretStore *Installed = nullptr;
}

ISecretStore &SecretStore()
{
    return Installed ? *Installed : SystemSecretStore();
}

void SetSecretStore(ISecretStore *store)
{
    Installed = store;
}
