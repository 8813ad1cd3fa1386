#pragma once
// libjpeg error manager that turns every error (and the warnings that mean corrupt or truncated
// data) into a codec code and a longjmp back to the guarded call, so a bad file never ends the
// process. Internal to the codec layer.
//
// Rule for guarded code: between setjmp and the libjpeg call that may jump there must be no C++
// object with a destructor, so nothing is skipped by the jump. Guard() keeps it that way: its body
// only calls libjpeg with plain values.

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace orbi::detail {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int code = 0;
    char message[JMSG_LENGTH_MAX] = {};

    // Installs itself as cinfo->err (call before jpeg_create_*).
    jpeg_error_mgr* Install();
};

// Runs body() (a lambda that only makes libjpeg calls) and returns 0, or the codec code of the
// error that interrupted it.
template <typename Body> int Guard(JpegErrorManager& err, Body body) {
    if (setjmp(err.jump) != 0) {
        return err.code;
    }
    body();
    return 0;
}

} // namespace orbi::detail
