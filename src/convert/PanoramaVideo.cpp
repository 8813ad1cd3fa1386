/*
 * Decides whether a file is a marked panorama. It tries the version-1 test from StitchedFile
 * first, which needs no demuxer. Only then does it open the file's headers and look for
 * equirectangular spherical side data, checking the first video stream only.
 */
#include "convert/PanoramaVideo.h"

#include "calibration/StitchedFile.h"
#include "convert/LibavHandles.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/spherical.h>
}

namespace orbi::convert {

bool PanoramaVideo::HasSphericalMetadata(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_SPHERICAL, &size);
    // The size check comes before the cast, so a side-data blob shorter than AVSphericalMapping is
    // never read as one.
    if (!data || size < sizeof(AVSphericalMapping))
        return false;
    const auto* map = reinterpret_cast<const AVSphericalMapping*>(data);
    return map->projection == AV_SPHERICAL_EQUIRECTANGULAR;
}

bool PanoramaVideo::IsMarked(const std::string& path) {
    if (IsStitchedFile(path) == 1)
        return true;
    // The version-2 boxes are read with the movie header: no packet needs to be read.
    InputContextPtr ic;
    if (OpenLocalInput(path, ic) < 0)
        return false;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return HasSphericalMetadata(ic->streams[i]);
    }
    return false;
}

} // namespace orbi::convert
