#pragma once

#include <QString>

// Opt-in trace: QUILLMART_LOG=<file> turns it on; the client keeps no log otherwise.
// One line per call with a timestamp. Never pass a password or a cookie.
namespace Log
{
bool Enabled();
void Write(const QString &line);
}
