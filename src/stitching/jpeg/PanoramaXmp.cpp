/*
 * Builds the panorama XMP APP1 payload: the namespace signature with its terminating NUL, then one
 * packet whose sizes come from width and height and whose valid rectangle comes from valid.
 */
#include "stitching/jpeg/PanoramaXmp.h"

namespace orbi {

const char kXmpNamespaceSignature[] = "http://ns.adobe.com/xap/1.0/";

std::vector<uint8_t> PanoramaXmpPayload(int width, int height, const PanoramaValidRect& valid) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    // A negative width or height means the whole picture, and then valid's left and top are
    // ignored too: 4000x2000 with width -1 gives the rectangle 0, 0, 4000, 2000.
    const bool whole = valid.width < 0 || valid.height < 0;
    const std::string vl = std::to_string(whole ? 0 : valid.left), vt = std::to_string(whole ? 0 : valid.top);
    const std::string vw = whole ? w : std::to_string(valid.width),
                      vh = whole ? h : std::to_string(valid.height);
    // The cropped area and the full panorama are both the whole picture, so their sizes repeat w
    // and h and their offsets are fixed at 0; the valid rectangle is written with its numbers as
    // given.
    const std::string packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                               "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                               "    <rdf:Description rdf:about=\"\"\n"
                               "        xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\"\n"
                               "      GPano:UsePanoramaViewer=\"True\"\n"
                               "      GPano:ProjectionType=\"equirectangular\"\n"
                               "      GPano:CroppedAreaImageHeightPixels=\"" +
                               h +
                               "\"\n"
                               "      GPano:CroppedAreaImageWidthPixels=\"" +
                               w +
                               "\"\n"
                               "      GPano:FullPanoHeightPixels=\"" +
                               h +
                               "\"\n"
                               "      GPano:FullPanoWidthPixels=\"" +
                               w +
                               "\"\n"
                               "      GPano:CroppedAreaTopPixels=\"0\"\n"
                               "      GPano:CroppedAreaLeftPixels=\"0\"\n"
                               "      GPano:InitialHorizontalFOVDegrees=\"75.0\"\n"
                               "      GPano:SourcePhotosCount=\"1\"\n"
                               "      GPano:StitchingSoftware=\"Orbivanta Player\"\n"
                               "      GPano:LargestValidInteriorRectLeft=\"" +
                               vl +
                               "\"\n"
                               "      GPano:LargestValidInteriorRectTop=\"" +
                               vt +
                               "\"\n"
                               "      GPano:LargestValidInteriorRectWidth=\"" +
                               vw +
                               "\"\n"
                               "      GPano:LargestValidInteriorRectHeight=\"" +
                               vh +
                               "\"/>\n"
                               "  </rdf:RDF>\n"
                               "</x:xmpmeta>\n"
                               "<?xpacket end=\"w\"?>";
    // sizeof counts the array's NUL, so the payload is the signature, one NUL, then the packet.
    std::string payload(kXmpNamespaceSignature, sizeof kXmpNamespaceSignature); // with its NUL
    payload += packet;
    // Returned as bytes, the form jpeg_write_marker takes.
    return std::vector<uint8_t>(payload.begin(), payload.end());
}

} // namespace orbi
