#pragma once
// Result codes of the JPEG codec layer (decoder and encoder). 0 is success.

namespace orbi {

enum JpegCode : int {
    kJpegOk = 0,
    kJpegInvalidArgument = 32769, // missing handle or buffer, wrong size, call out of order
    kJpegNoMemory = 32770,        // memory exhausted
    kJpegUnsupported = 32776, // unsupported stream or option (four components, RGB/CMYK, odd sampling, ...)
    kJpegCorrupt = 32784,     // corrupt, truncated or unexpected data
    kJpegNoIndex = 32832,     // index information not available (kept for completeness)
};

} // namespace orbi
