// MP4 user-data walk, then the record chain on whatever it captured.
#include "calibration/CalibrationReaders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbi::SpecInfo info;
    if (orbi::ReadMp4UserDataFromMemory(data, size, info) == orbi::kCarrierOk)
        (void)orbi::ReadCameraTypeFromPayload(info);
    return 0;
}
