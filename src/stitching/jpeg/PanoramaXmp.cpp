#include "stitching/jpeg/PanoramaXmp.h"

namespace orbi {

namespace {

// Signature, NUL, the fixed packet (24 lines, LF-terminated), NUL.
constexpr char kPayload[] = "http://ns.adobe.com/xap/1.0/\0"
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                            "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                            "    <rdf:Description rdf:about=\"\"\n"
                            "        xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n"
                            "      GPano:UsePanoramaViewer=\"True\"\n"
                            "      GPano:ProjectionType=\"equirectangular\"\n"
                            "      GPano:CroppedAreaImageHeightPixels=\"1504\"\n"
                            "      GPano:CroppedAreaImageWidthPixels=\"3008\"\n"
                            "      GPano:FullPanoHeightPixels=\"1504\"\n"
                            "      GPano:FullPanoWidthPixels=\"3008\"\n"
                            "      GPano:CroppedAreaTopPixels=\"0\"\n"
                            "      GPano:CroppedAreaLeftPixels=\"0\"\n"
                            "      GPano:InitialHorizontalFOVDegrees=\"75.0\"\n"
                            "      GPano:FirstPhotoDate=\"2016-07-13T20:06:08.142Z\"\n"
                            "      GPano:LastPhotoDate=\"2016-07-13T20:06:39.563Z\"\n"
                            "      GPano:SourcePhotosCount=\"0\"\n"
                            "      GPano:PoseHeadingDegrees=\"306.0\"\n"
                            "      GPano:StitchingSoftware=\"Paloverde Imaging\"\n"
                            "      GPano:LargestValidInteriorRectLeft=\"0\"\n"
                            "      GPano:LargestValidInteriorRectTop=\"0\"\n"
                            "      GPano:LargestValidInteriorRectWidth=\"3008\"\n"
                            "      GPano:LargestValidInteriorRectHeight=\"1504\"/>\n"
                            "  </rdf:RDF>\n"
                            "</x:xmpmeta>\n"
                            "\0";

static_assert(sizeof kPayload - 1 == kPanoramaXmpPayloadSize, "panorama XMP payload size");

} // namespace

const uint8_t* PanoramaXmpPayload() {
    return reinterpret_cast<const uint8_t*>(kPayload);
}

} // namespace orbi
