#pragma once

#include <QString>

// Proxy of the client's web traffic; the core keeps one, the web view another (Part of the
// settings contract: the options dialog types into the core's copy, ApplyProxy copies across).
struct TProxySettings
{
    QString Address;
    int Port = 80;
    QString UserName;
    QString Password; // a secret: never logged, never written to params.xml
    QString UserAgent;
};
