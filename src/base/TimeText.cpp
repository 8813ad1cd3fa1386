#include "base/TimeText.h"

#include <cstdio>

namespace orbi::base {

std::string TimeText::format(int64_t milliseconds) {
    // libVLC answers -1 when it has no time yet; show the neutral text rather than "00:00:0-1".
    const long long s = milliseconds > 0 ? milliseconds / 1000 : 0;
    const long long hours = s / 3600;
    const long long rest = s - hours * 3600;
    const long long minutes = rest / 60;
    const long long seconds = rest % 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%lld%s%lld%s%lld", hours < 10 ? "0" : "", hours,
                  minutes < 10 ? ":0" : ":", minutes, seconds < 10 ? ":0" : ":", seconds);
    return buf;
}

} // namespace orbi::base
