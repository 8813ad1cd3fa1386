// Milliseconds shown as hours, minutes and seconds ("01:02:05"; hours grow past two digits).
#pragma once

#include <cstdint>
#include <string>

namespace orbi::base {

class TimeText {
public:
    static constexpr const char* kNeutral = "00:00:00";
    [[nodiscard]] static std::string format(int64_t milliseconds);
};

} // namespace orbi::base
