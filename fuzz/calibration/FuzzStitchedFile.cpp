// Spherical-video box walk and its XML check.
#include "calibration/StitchedFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)orbi::IsStitchedBuffer(data, size);
    return 0;
}
