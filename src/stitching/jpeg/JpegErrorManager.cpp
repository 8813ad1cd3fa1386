/*
 * Routes libjpeg errors, and the warnings that mean damaged data, into a stored codec code, a
 * formatted message and a longjmp to the jmp_buf that Guard set. Install wires these handlers into
 * libjpeg's standard manager.
 */
#include "stitching/jpeg/JpegErrorManager.h"

#include "stitching/jpeg/JpegCodes.h"

#include <cstring>

#include <jerror.h>

namespace orbi::detail {

namespace {

// Memory and unsupported-feature errors get their own codes; every other libjpeg error, bad
// precision included, counts as corrupt data.
int CodeFor(int msgCode) {
    switch (msgCode) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: // over the decoder's memory budget
        return kJpegNoMemory;
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
    case JERR_COMPONENT_COUNT:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_J_COLORSPACE:
    case JERR_ARITH_NOTIMPL:
        return kJpegUnsupported;
    case JERR_BAD_PRECISION:
    default:
        return kJpegCorrupt;
    }
}

[[noreturn]] void Fail(j_common_ptr cinfo, int code) {
    // Works because pub is the first member of JpegErrorManager, so the pointer libjpeg holds is
    // the manager's own address.
    auto* self = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    self->code = code;
    (*cinfo->err->format_message)(cinfo, self->message);
    std::longjmp(self->jump, 1);
}

void ErrorExit(j_common_ptr cinfo) {
    Fail(cinfo, CodeFor(cinfo->err->msg_code));
}

// Warnings that mean the entropy-coded data is damaged or cut short are errors here: libjpeg
// would otherwise pad the picture with grey and report success.
void EmitMessage(j_common_ptr cinfo, int level) {
    // Level -1 is libjpeg's warning level; trace messages are dropped.
    if (level != -1) {
        return;
    }
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        Fail(cinfo, kJpegCorrupt);
    default:
        // Other warnings are only counted and decoding goes on.
        cinfo->err->num_warnings++;
        break;
    }
}

// Keeps libjpeg from printing anything.
void OutputMessage(j_common_ptr) {}

} // namespace

jpeg_error_mgr* JpegErrorManager::Install() {
    jpeg_std_error(&pub);
    pub.error_exit = ErrorExit;
    pub.emit_message = EmitMessage;
    pub.output_message = OutputMessage;
    code = 0;
    message[0] = '\0';
    return &pub;
}

} // namespace orbi::detail
