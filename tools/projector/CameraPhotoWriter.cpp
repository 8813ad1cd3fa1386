/*
 * Builds a camera photo in two stages. The planar frame is first encoded as a plain JPEG with slow
 * DCT and no panorama XMP. Its bytes are then copied and rebuilt with a record payload embedded by
 * recordwriter. The payload holds, in order, the camera type, an optional tag-3 identification
 * entry and the lens block. WriteCameraPhoto runs that encoder into a buffer and writes the result
 * with WriteNewFile. It maps an existing file to -2 and any other write failure to -3.
 */
#include "CameraPhotoWriter.h"

#include "RecordWriter.h"
#include "stitching/NewFileWriter.h"
#include "stitching/jpeg/JpegEncoder.h"

namespace orbi {

int EncodeCameraPhoto(const ConstPlanarView& frame, int cameraType, const std::vector<uint8_t>& lensBlock,
                      const CameraPhotoOptions& options, std::vector<uint8_t>* jpeg, std::string* reason) {
    if (jpeg == nullptr) {
        return kJpegInvalidArgument;
    }
    JpegEncoder encoder;
    // Each step runs only while rc is still kJpegOk, so the first encoder error is the one that
    // gets reported.
    int rc = encoder.Begin(frame.width, frame.height);
    if (rc == kJpegOk) {
        rc = encoder.SetQuality(options.quality);
    }
    // These two options are set whatever rc is, and they take effect only if Encode is reached.
    encoder.SetFastDct(false);
    encoder.SetWritePanoramaXmp(false);
    if (rc == kJpegOk) {
        rc = encoder.Encode(frame);
    }
    if (rc == kJpegOk) {
        rc = encoder.Finish();
    }
    if (rc != kJpegOk) {
        if (reason != nullptr) {
            *reason = "cannot encode the camera frame: " + encoder.LastErrorText();
        }
        return rc;
    }
    const std::vector<uint8_t> plain(encoder.OutputData(), encoder.OutputData() + encoder.OutputSize());
    std::vector<recordwriter::Entry> entries;
    // The entry order is fixed: camera type first, then the identification when it is enabled,
    // then the lens block.
    entries.push_back(recordwriter::CameraTypeEntry(static_cast<uint32_t>(cameraType)));
    if (options.includeIdentification) {
        recordwriter::Entry id;
        id.type = 3;
        id.value.assign(options.identification.begin(), options.identification.end());
        entries.push_back(std::move(id));
    }
    entries.push_back(recordwriter::LensBlockEntry(lensBlock));
    const std::vector<uint8_t> payload = recordwriter::BuildRecordPayload(entries);
    if (recordwriter::EmbedInJpeg(plain, payload, *jpeg) != recordwriter::kWriteOk) {
        if (reason != nullptr) {
            *reason = "cannot embed the calibration record";
        }
        return -1;
    }
    return 0;
}

int WriteCameraPhoto(const std::string& path, const ConstPlanarView& frame, int cameraType,
                     const std::vector<uint8_t>& lensBlock, const CameraPhotoOptions& options,
                     std::string* reason) {
    std::vector<uint8_t> jpeg;
    const int rc = EncodeCameraPhoto(frame, cameraType, lensBlock, options, &jpeg, reason);
    if (rc != 0) {
        return rc;
    }
    // WriteNewFile is given the same reason pointer, so any message it sets reaches the caller
    // unchanged.
    const NewFileResult wr = WriteNewFile(path, jpeg.data(), jpeg.size(), reason);
    if (wr == NewFileResult::Exists) {
        return -2;
    }
    return wr == NewFileResult::Ok ? 0 : -3;
}

} // namespace orbi
