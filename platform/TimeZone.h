#pragma once

namespace Platform
{
// Minutes to add to local standard time to reach UTC (bias plus standard bias; daylight
// saving is left out): a zone three hours east of Greenwich gives -180. Re-reads the
// system's zone (the TZ variable included) on every call.
int StandardTimeZoneBias();
}
