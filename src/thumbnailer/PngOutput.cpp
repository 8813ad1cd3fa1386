/*
 * Encodes an RGBA picture to PNG bytes in memory with FFmpeg's encoder, and puts bytes at a path
 * by way of a temporary file in the same folder that is renamed over it. TemporaryFile ties the
 * cleanup to scope and expects Create, Write, then MoveTo in that order. Its destructor closes a
 * descriptor still open and unlinks the file unless MoveTo succeeded, so every early return in
 * Replace leaves the target untouched.
 */
#include "thumbnailer/PngOutput.h"

#include "convert/LibavHandles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orbi::thumbnailer {
namespace {

// A temporary file that is removed unless it was moved into place.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0)
            close(fd_);
        if (!path_.empty())
            unlink(path_.c_str());
    }
    bool Create(const std::string& folder, const std::string& name) {
        // Example: folder "/t/" and name "a.png" give "/t/.a.png.XXXXXX.part", a hidden file
        // beside the target.
        std::string pattern = folder + "." + name + ".XXXXXX.part";
        // Suffix length 5 is ".part", so mkostemps fills in the six X's before it; the descriptor
        // is not inherited by child processes.
        fd_ = mkostemps(pattern.data(), 5, O_CLOEXEC);
        if (fd_ < 0)
            return false;
        // The path is recorded only once the file exists, so the destructor never unlinks a name
        // it did not create.
        path_ = pattern;
        return true;
    }
    bool Write(const uint8_t* data, size_t size) {
        while (size > 0) {
            const ssize_t n = write(fd_, data, size);
            // A write cut short by a signal is retried; a return of 0 also counts as failure so
            // the loop cannot spin.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        // fd_ is cleared before closing so the destructor never closes it again, and a failing
        // close is reported because it can be the first sign the data did not reach the disk.
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }
    bool MoveTo(const std::string& target) {
        // Both names are in the same folder, so rename replaces the target in one step and readers
        // see the old file or the whole new one.
        if (rename(path_.c_str(), target.c_str()) != 0)
            return false;
        // Cleared so the destructor does not remove the file now at the target path.
        path_.clear();
        return true;
    }

private:
    int fd_ = -1;
    std::string path_;
};

} // namespace

std::string PngOutput::Encode(const RgbaImage& image, std::vector<uint8_t>& png) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec)
        return "FFmpeg has no PNG encoder";
    convert::CodecContextPtr encoder(avcodec_alloc_context3(codec));
    convert::FramePtr frame(av_frame_alloc());
    convert::PacketPtr packet(av_packet_alloc());
    if (!encoder || !frame || !packet)
        return "not enough memory for the PNG encoder";
    encoder->width = image.width;
    encoder->height = image.height;
    encoder->pix_fmt = AV_PIX_FMT_RGBA;
    // A single picture needs no timing; the value only has to be valid.
    encoder->time_base = AVRational{1, 1};
    int err = avcodec_open2(encoder.get(), codec, nullptr);
    if (err < 0)
        return convert::AvError("opening the PNG encoder", err);
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = image.width;
    frame->height = image.height;
    // The encoder only reads the frame: it may point at the picture's own pixels.
    frame->data[0] = const_cast<uint8_t*>(image.pixels.data());
    frame->linesize[0] = image.width * 4;
    // One frame in and one packet out: that packet is the whole PNG.
    if ((err = avcodec_send_frame(encoder.get(), frame.get())) < 0)
        return convert::AvError("encoding the PNG", err);
    if ((err = avcodec_receive_packet(encoder.get(), packet.get())) < 0)
        return convert::AvError("encoding the PNG", err);
    // Copied out before the packet's handle releases it.
    png.assign(packet->data, packet->data + packet->size);
    return {};
}

std::string PngOutput::Replace(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Split at the last slash; with none the file goes in the current folder, and a trailing slash
    // leaves an empty name that is rejected.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return "the output path names no file";
    TemporaryFile temporary;
    if (!temporary.Create(folder, name))
        return "creating a temporary file beside " + path + ": " + std::strerror(errno);
    if (!temporary.Write(bytes.data(), bytes.size()))
        return "writing the thumbnail: " + std::string(std::strerror(errno));
    if (!temporary.MoveTo(path))
        return "moving the thumbnail to " + path + ": " + std::strerror(errno);
    return {};
}

} // namespace orbi::thumbnailer
