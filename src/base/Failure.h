// The one shape of "say why, then fail": the reason goes where the caller reads it, the code is
// returned.
//     if (!media)
//         return Fail(lastError_, "libVLC could not open the file.", 0);
#pragma once

#include <string>
#include <utility>

namespace orbi::base {

template <typename Code> [[nodiscard]] Code Fail(std::string& reason, std::string why, Code code) {
    reason = std::move(why);
    return code;
}

// For operations that return nothing.
inline void Fail(std::string& reason, std::string why) {
    reason = std::move(why);
}

} // namespace orbi::base
