// JPEG Exif capture and the XMP panorama check.
#include "calibration/CalibrationReaders.h"
#include "calibration/StitchedFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbi::SpecInfo info;
    // The camera type is read only when Exif capture succeeds. The panorama check below runs on
    // every input, whatever that result.
    if (orbi::ReadJpegExifFromMemory(data, size, info) == orbi::kCarrierOk)
        (void)orbi::ReadCameraTypeFromPayload(info);
    (void)orbi::IsEquirectangularPanoramaJpegBuffer(data, size);
    return 0;
}
