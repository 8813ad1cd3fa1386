/*
 * Turns a captured carrier payload into a camera type or lens tables. Each public reader captures
 * the payload through the carrier readers, runs ObtainRecord and then CheckCalibrationRecord. It
 * then either reads the single-fisheye circle and builds one table, or parses the double-fisheye
 * parameters and builds two. Results are CalibrationCode values; the only state carried between
 * calls is the caller's SingleFisheyeCircle, which the single-fisheye reader compares and updates.
 */
#include "calibration/CalibrationReaders.h"

#include "base/Log.h"
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orbi {

namespace {

std::uint32_t LittleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

float LittleEndianFloat(const std::uint8_t* p) {
    const std::uint32_t bits = LittleEndian32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Truncates toward zero; NaN, infinities and magnitudes above 1e8 are rejected so the cast cannot
// overflow int.
bool IntegerPart(double v, int& out) {
    if (!std::isfinite(v) || std::fabs(v) > 1.0e8)
        return false;
    out = static_cast<int>(v);
    return true;
}

// The lens block (type 7) of a decoded record after the shared usability check: 0 and `block`
// set, or 1010 / 1015 / 1009.
int FindLensBlock(const DecodedRecord& decoded, const TlvEntry*& block) {
    // The camera type is discarded; callers tell single from double records by block->length
    // instead.
    int type = 0;
    return CheckCalibrationRecord(decoded.record, type, block);
}

int DecodePayload(const SpecInfo& specInfo, int nothingCaptured, DecodedRecord& decoded) {
    // An empty capture is reported with the carrier-specific code passed in, before any decoding
    // is attempted.
    if (specInfo.lSize <= 0 || specInfo.bytes.empty())
        return nothingCaptured;
    return ObtainRecord(specInfo.bytes.data(), specInfo.bytes.size(), decoded);
}

int DoubleParaFromPayload(const SpecInfo& specInfo, DoubleFisheyeCameraPara& para) {
    DecodedRecord decoded;
    const int code = DecodePayload(specInfo, kCalibNothingCapturedMp4, decoded);
    if (code != kCalibOk)
        return code;
    const TlvEntry* block = nullptr;
    const int found = FindLensBlock(decoded, block);
    if (found != kCalibOk)
        return found;
    // A valid single-fisheye record passes CheckCalibrationRecord with a 28-byte block, so it is
    // rejected here with 1009.
    if (block->length != kDoubleFisheyeParaSize && block->length != kDoubleFisheyeParaSizeLong)
        return kCalibBadLensBlock;
    if (!ParseDoubleFisheyeCameraPara(block->value, block->length, para))
        return kCalibBadLensBlock;
    return kCalibOk;
}

} // namespace

int CheckCalibrationRecord(const CalibrationRecord& record, int& cameraType, const TlvEntry*& lens) {
    const TlvEntry* type = record.Find(kTlvTypeCameraType);
    if (type == nullptr)
        return kCalibNoCameraType;
    if (type->length < 4)
        return kCalibBadCameraType;
    const std::uint32_t value = LittleEndian32(type->value);
    if (value != kCameraTypeSingle && value != kCameraTypeDouble)
        return kCalibBadCameraType;
    const TlvEntry* block = record.Find(kTlvTypeLensBlock);
    if (block == nullptr)
        return kCalibBadLensBlock;
    // The lens block size must match the declared camera type, so a record cannot claim type 1
    // while carrying a double-fisheye block.
    const bool sizeFits = value == kCameraTypeSingle ? block->length == kSingleFisheyeLensBlockSize
                                                     : (block->length == kDoubleFisheyeParaSize ||
                                                        block->length == kDoubleFisheyeParaSizeLong);
    if (!sizeFits)
        return kCalibBadLensBlock;
    cameraType = static_cast<int>(value);
    lens = block;
    return kCalibOk;
}

int ReadCameraTypeFromPayload(const SpecInfo& specInfo) {
    if (specInfo.lSize <= 0 || specInfo.bytes.empty())
        return kCalibNoPath;
    DecodedRecord decoded;
    const int code = ObtainRecord(specInfo.bytes.data(), specInfo.bytes.size(), decoded);
    // Decryption failure is the one obtain error kept distinct (-1); sync-word, memory and text
    // errors all collapse into 1000.
    if (code == kCalibDecryptFailed)
        return kCameraTypeDecryptFailed;
    if (code != kCalibOk)
        return kCalibNoPath;
    // Unlike CheckCalibrationRecord, no lens block is required: a usable type-5 entry yields the
    // type even without a type-7 entry.
    const TlvEntry* entry = decoded.record.Find(kTlvTypeCameraType);
    if (entry == nullptr || entry->length < 4)
        return kCalibBadCameraType;
    const std::uint32_t type = LittleEndian32(entry->value);
    if (type != kCameraTypeSingle && type != kCameraTypeDouble)
        return kCalibBadCameraType;
    return static_cast<int>(type);
}

int ReadCameraType(const std::string& path) {
    if (path.empty())
        return kCalibNoPath;
    SpecInfo specInfo;
    (void)ReadMp4UserData(path, specInfo);
    if (specInfo.lSize <= 0)
        (void)ReadJpegExif(path, specInfo);
    return ReadCameraTypeFromPayload(specInfo);
}

SingleFisheyeFrameCircle SingleFisheyeCircleInFrame(float centreX, float centreY, float radius,
                                                    int frameWidth, int frameHeight) {
    SingleFisheyeFrameCircle out;
    int cxr = 0, cyr = 0;
    if (!IntegerPart(centreX, cxr) || !IntegerPart(centreY, cyr))
        return out;
    // The record's circle refers to a 1080-line frame: 10 pixels come off the radius, then
    // everything scales by t = frameHeight / 1080. Radius 500 gives 490 at 1080 lines and 980 at
    // 2160 lines.
    const float r = radius - 10.0f;
    const float t = static_cast<float>(frameHeight) / 1080.0f;
    const long long w = frameWidth;
    const long long hgt = frameHeight;
    float x;
    // Aspect ratios are compared as integer cross products in long long, so exact ratios match
    // without float rounding. For 1440x1080, x = cxr - 240; for 1944x1080, x = cxr + (1944 - 1920)
    // / 2 = cxr + 12; for a square frame, x = t * (cxr - 420); any other shape only scales cxr.
    if (3 * w == 4 * hgt)
        x = t * static_cast<float>(cxr - 240);
    else if (10 * w == 18 * hgt)
        x = static_cast<float>(cxr) * t + static_cast<float>((w - (16 * hgt) / 9) / 2);
    else if (w == hgt)
        x = t * static_cast<float>(cxr - 420);
    else
        x = static_cast<float>(cxr) * t;
    int cx = 0, cy = 0;
    if (!IntegerPart(x, cx) || !IntegerPart(t * static_cast<float>(cyr), cy))
        return out;
    out.cx = cx;
    out.cy = cy;
    out.radius = t * r;
    return out;
}

int ReadSingleFisheyeParamsFromPayload(Carrier carrier, const SpecInfo& specInfo, int frameWidth,
                                       int frameHeight, LensTable& table, SingleFisheyeCircle& previous) {
    DecodedRecord decoded;
    const int nothing = carrier == Carrier::Mp4 ? kCalibNothingCapturedMp4 : kCalibNothingCapturedJpeg;
    const int code = DecodePayload(specInfo, nothing, decoded);
    if (code != kCalibOk)
        return code;
    const TlvEntry* block = nullptr;
    const int found = FindLensBlock(decoded, block);
    if (found == kCalibNoCameraType)
        orbi::base::Log::write(orbi::base::LogCategory::kCalibration, orbi::base::LogLevel::Debug,
                               "could not find camera type");
    if (found != kCalibOk)
        return found;
    // A double-fisheye record is not a single-fisheye lens.
    if (block->length != kSingleFisheyeLensBlockSize)
        return kCalibBadLensBlock;
    // Offsets 16, 20 and 24 lie inside the 28-byte block checked just above.
    const float centreX = LittleEndianFloat(block->value + 16);
    const float centreY = LittleEndianFloat(block->value + 20);
    const float radius = LittleEndianFloat(block->value + 24);
    // Non-finite or huge values are rejected before scaling, so the frame circle stays
    // representable.
    if (!std::isfinite(centreX) || !std::isfinite(centreY) || !std::isfinite(radius) ||
        std::fabs(centreX) > 1.0e7f || std::fabs(centreY) > 1.0e7f || std::fabs(radius) > 1.0e7f)
        return kCalibBadLensBlock;
    const SingleFisheyeFrameCircle circle =
        SingleFisheyeCircleInFrame(centreX, centreY, radius, frameWidth, frameHeight);
    int radiusInt = 0;
    if (!IntegerPart(circle.radius, radiusInt))
        return kCalibBadLensBlock;
    // The table is rebuilt on every successful read, even when 0 (unchanged) is returned.
    BuildSingleFisheyeTable(frameWidth, frameHeight, circle.cx, circle.cy, circle.radius, table);
    // The comparison uses the integer radius, so a change of less than one pixel in radius counts
    // as unchanged.
    if (previous.known && previous.cx == circle.cx && previous.cy == circle.cy &&
        previous.radius == radiusInt)
        return 0;
    previous.cx = circle.cx;
    previous.cy = circle.cy;
    previous.radius = radiusInt;
    previous.known = true;
    return 1;
}

int ReadSingleFisheyeParams(Carrier carrier, const std::string& path, int frameWidth, int frameHeight,
                            LensTable& table, SingleFisheyeCircle& previous) {
    if (path.empty())
        return kCalibNoPath;
    SpecInfo specInfo;
    (void)ReadCarrier(carrier, path, specInfo);
    return ReadSingleFisheyeParamsFromPayload(carrier, specInfo, frameWidth, frameHeight, table, previous);
}

int ReadDoubleFisheyeParamsFromPayload(const SpecInfo& specInfo, int frameWidth, int frameHeight,
                                       LensTable& tableA, LensTable& tableB) {
    // Checked before decoding, so a wrong frame shape costs no file or cipher work.
    if (static_cast<long long>(frameWidth) != 2LL * frameHeight)
        return kCalibNotTwoToOne;
    DoubleFisheyeCameraPara para;
    const int code = DoubleParaFromPayload(specInfo, para);
    if (code != kCalibOk)
        return code;
    return BuildDoubleFisheyeTables(para, frameWidth, frameHeight, tableA, tableB);
}

int ReadDoubleFisheyeParams(Carrier carrier, const std::string& path, int frameWidth, int frameHeight,
                            LensTable& tableA, LensTable& tableB) {
    // The ratio test comes before the path test, so an empty path with a wrong shape returns 1014,
    // not 1000.
    if (static_cast<long long>(frameWidth) != 2LL * frameHeight)
        return kCalibNotTwoToOne;
    if (path.empty())
        return kCalibNoPath;
    SpecInfo specInfo;
    (void)ReadCarrier(carrier, path, specInfo);
    return ReadDoubleFisheyeParamsFromPayload(specInfo, frameWidth, frameHeight, tableA, tableB);
}

int ReadDoubleFisheyeCameraPara(Carrier carrier, const std::string& path, DoubleFisheyeCameraPara& para) {
    if (path.empty())
        return kCalibNoPath;
    SpecInfo specInfo;
    (void)ReadCarrier(carrier, path, specInfo);
    return DoubleParaFromPayload(specInfo, para);
}

} // namespace orbi
