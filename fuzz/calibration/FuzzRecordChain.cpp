// The record chain and both lens readers on a captured payload. The first byte picks how the rest
// is used: as a raw payload (sync word search, base64, decryption) or as the plaintext of a
// record that is encrypted first, so the entry parser and the lens builders see arbitrary
// records rather than almost only failed decryptions.
#include "RecordWriter.h"
#include "calibration/CalibrationReaders.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static auto tableA = std::make_unique<orbi::LensTable>();
    static auto tableB = std::make_unique<orbi::LensTable>();
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> rest(data + 1, data + size);
    orbi::SpecInfo info;
    if (mode & 1) {
        info.bytes =
            orbi::recordwriter::BuildPayloadFromCiphertext(orbi::recordwriter::EncryptPlaintext(rest));
    } else {
        info.bytes = std::move(rest);
    }
    info.lSize = static_cast<std::int64_t>(info.bytes.size());
    // Frame sizes of the shapes the single-fisheye reader treats apart, and 2:1 for double.
    static const int kSizes[][2] = {{1920, 1080}, {1440, 1080}, {1080, 1080},
                                    {1944, 1080}, {1920, 960},  {0, 0}};
    const int* frame = kSizes[(mode >> 1) % 6];
    orbi::SingleFisheyeCircle previous;
    (void)orbi::ReadCameraTypeFromPayload(info);
    (void)orbi::ReadSingleFisheyeParamsFromPayload(orbi::Carrier::Jpeg, info, frame[0], frame[1], *tableA,
                                                   previous);
    (void)orbi::ReadDoubleFisheyeParamsFromPayload(info, frame[0], frame[0] / 2, *tableA, *tableB);
    return 0;
}
