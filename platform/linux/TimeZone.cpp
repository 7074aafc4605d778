#include "platform/TimeZone.h"

#include <ctime>

namespace Platform
{
int StandardTimeZoneBias()
{
    // tzset fills the POSIX global "timezone": seconds west of Greenwich of standard time,
    // which is exactly the bias without its daylight-saving part.
    tzset();
    return static_cast<int>(timezone / 60);
}
}
