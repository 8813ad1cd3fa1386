/*
 * Encodes planar YCbCr 4:2:0 into an in-memory JPEG through libjpeg's raw-data path, one 16-row
 * strip at a time. Begin creates the compressor, and the setters only store options in Impl.
 * Encode configures libjpeg, writes the optional Exif and panorama XMP APP1 segments and feeds the
 * strips; Finish then writes the end of the stream. The flags begun, encoded, finished and failed
 * enforce that order, and every libjpeg call runs inside detail::Guard so an error comes back as a
 * codec code. Output goes through a custom destination manager whose callbacks reach Impl through
 * cinfo.client_data.
 */
#include "stitching/jpeg/JpegEncoder.h"

#include "stitching/RemapGeometry.h"
#include "stitching/jpeg/JpegErrorManager.h"
#include "stitching/jpeg/PanoramaXmp.h"

#include <jerror.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace orbi {

// Lives on the heap behind impl_, so cinfo.client_data and cinfo.dest, which point into it, stay
// valid when the encoder is moved.
struct JpegEncoder::Impl {
    detail::JpegErrorManager err;
    jpeg_compress_struct cinfo{};
    // Set once jpeg_create_compress succeeded; only then may the destructor call
    // jpeg_destroy_compress.
    bool created = false;
    bool begun = false;
    bool encoded = false;
    bool finished = false;
    bool failed = false;
    int width = 0;
    int height = 0;
    // 0 means not set; Encode then uses kJpegDefaultQuality.
    int quality = 0;
    bool fastDct = true;
    bool writeXmp = true;
    PanoramaValidRect valid;
    bool hasExif = false;
    std::vector<uint8_t> exif; // "Exif" + payload

    // Our own memory destination rather than libjpeg's: that one keeps the memory it grows into
    // out of reach until the stream is finished, so an encode that failed part-way lost it.
    // The stream goes into the caller's lent buffer first and continues in `grown`.
    jpeg_destination_mgr dest{};
    uint8_t* lent = nullptr; // the caller's buffer (SetOutputBuffer)
    size_t lentCapacity = 0;
    std::vector<uint8_t> grown;
    uint8_t* base = nullptr; // the buffer libjpeg is writing into: `lent` or grown.data()
    size_t capacity = 0;
    const uint8_t* out = nullptr; // the finished stream
    // Bytes written, set by TermDestination as capacity minus what libjpeg left free.
    size_t outSize = 0;

    ~Impl() {
        if (created) {
            jpeg_destroy_compress(&cinfo);
        }
    }

    // Recovers the Impl inside libjpeg's callbacks; valid only once Encode has stored &e in
    // client_data.
    static Impl& Of(j_compress_ptr ci) { return *static_cast<Impl*>(ci->client_data); }

    // Moves the stream on to `grown`, at least doubled; false when there is no memory. `used` bytes
    // of the current buffer are kept.
    bool Grow(size_t used) {
        // The first buffer is 64 KiB and each later one twice the last: a full 100 KiB lent buffer
        // moves on to 200 KiB, then 400 KiB.
        const size_t want = std::max<size_t>(size_t(64) << 10, 2 * capacity);
        // Checked before resizing: only a stream still in the lent buffer has to be copied, while
        // a stream already in grown is carried over by resize itself.
        const bool fromLent = base != nullptr && base == lent;
        try {
            grown.resize(want); // keeps what was already written when the stream is in `grown`
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (fromLent && used > 0) {
            std::memcpy(grown.data(), lent, used);
        }
        base = grown.data();
        capacity = grown.size();
        // Resumes libjpeg right after the kept bytes; from EmptyOutputBuffer used is the old
        // capacity, because the buffer was full.
        dest.next_output_byte = base + used;
        dest.free_in_buffer = capacity - used;
        return true;
    }

    // Called by jpeg_start_compress: starts in the lent buffer when one was given, otherwise in a
    // fresh 64 KiB grown buffer, and clears any earlier output.
    static void InitDestination(j_compress_ptr ci) {
        Impl& e = Of(ci);
        e.out = nullptr;
        e.outSize = 0;
        if (e.lent != nullptr) {
            e.base = e.lent;
            e.capacity = e.lentCapacity;
            e.dest.next_output_byte = e.base;
            e.dest.free_in_buffer = e.capacity;
        } else if (!e.Grow(0)) {
            // ERREXIT1 ends in the error manager's longjmp, so control returns to the Guard around
            // jpeg_start_compress with kJpegNoMemory.
            ERREXIT1(ci, JERR_OUT_OF_MEMORY, 10);
        }
    }
    // libjpeg calls this when the whole buffer is full.
    static boolean EmptyOutputBuffer(j_compress_ptr ci) {
        Impl& e = Of(ci);
        if (!e.Grow(e.capacity)) {
            ERREXIT1(ci, JERR_OUT_OF_MEMORY, 10);
        }
        return TRUE;
    }
    // Called by jpeg_finish_compress; the stream stays in whichever buffer it ended in, so out may
    // point into the caller's buffer or into grown.
    static void TermDestination(j_compress_ptr ci) {
        Impl& e = Of(ci);
        e.out = e.base;
        e.outSize = e.capacity - e.dest.free_in_buffer;
    }

    // Once failed is set, Encode and Finish refuse.
    int Fail(int code) {
        failed = true;
        return code;
    }
};

// With nothrow a failed allocation leaves impl_ null instead of throwing, and every method checks
// for that.
JpegEncoder::JpegEncoder() : impl_(new (std::nothrow) Impl) {}
JpegEncoder::~JpegEncoder() = default;
JpegEncoder::JpegEncoder(JpegEncoder&&) noexcept = default;
JpegEncoder& JpegEncoder::operator=(JpegEncoder&&) noexcept = default;

int JpegEncoder::Begin(int width, int height) {
    if (!impl_) {
        return kJpegNoMemory;
    }
    Impl& e = *impl_;
    // 65500 is libjpeg's largest image dimension; Begin works only once per encoder.
    if (e.begun || width < 1 || height < 1 || width > 65500 || height > 65500) {
        return kJpegInvalidArgument;
    }
    jpeg_compress_struct* ci = &e.cinfo;
    // Installed before jpeg_create_compress, which may already report errors.
    ci->err = e.err.Install();
    int rc = detail::Guard(e.err, [ci] { jpeg_create_compress(ci); });
    if (rc != 0) {
        return e.Fail(rc);
    }
    e.created = true;
    e.begun = true;
    e.width = width;
    e.height = height;
    return kJpegOk;
}

int JpegEncoder::SetQuality(int quality) {
    if (!impl_ || quality < 0 || quality > 100) {
        return kJpegInvalidArgument;
    }
    impl_->quality = quality;
    return kJpegOk;
}

void JpegEncoder::SetFastDct(bool fast) {
    if (impl_) {
        impl_->fastDct = fast;
    }
}

void JpegEncoder::SetWritePanoramaXmp(bool write) {
    if (impl_) {
        impl_->writeXmp = write;
    }
}

void JpegEncoder::SetPanoramaValidRect(const PanoramaValidRect& valid) {
    if (impl_) {
        impl_->valid = valid;
    }
}

int JpegEncoder::SetExifPayload(const uint8_t* data, size_t size) {
    // A marker's 16-bit length counts its own two bytes, leaving 65533 payload bytes; 4 go to
    // "Exif", so at most 65529 remain.
    if (!impl_ || (data == nullptr && size > 0) || size > 65533 - 4) {
        return kJpegInvalidArgument;
    }
    try {
        impl_->exif.assign({'E', 'x', 'i', 'f'});
        impl_->exif.insert(impl_->exif.end(), data, data + size);
    } catch (const std::bad_alloc&) {
        return kJpegNoMemory;
    }
    impl_->hasExif = true;
    return kJpegOk;
}

void JpegEncoder::SetOutputBuffer(uint8_t* buffer, size_t capacity) {
    // Ignored after Encode; a null or empty buffer leaves the encoder growing its own memory.
    if (!impl_ || impl_->encoded || buffer == nullptr || capacity == 0) {
        return;
    }
    impl_->lent = buffer;
    impl_->lentCapacity = capacity;
}

int JpegEncoder::Encode(const ConstPlanarView& image) {
    return Encode(image, nullptr);
}

int JpegEncoder::Encode(const ConstPlanarView& image, const std::function<bool(int rows)>& ready) {
    if (!impl_) {
        return kJpegNoMemory;
    }
    Impl& e = *impl_;
    // Chroma width rounds up: width 7 gives 4 chroma samples.
    const int cw = (e.width + 1) / 2;
    if (!e.begun || e.encoded || e.failed || image.y == nullptr || image.cb == nullptr ||
        image.cr == nullptr || image.width != e.width || image.height != e.height ||
        image.yStride < e.width || image.cbStride < cw || image.crStride < cw) {
        return kJpegInvalidArgument;
    }
    jpeg_compress_struct* ci = &e.cinfo;
    const int quality = e.quality != 0 ? e.quality : kJpegDefaultQuality;
    const bool fast = e.fastDct;
    // The JFIF APP0 is written only when no Exif APP1 takes its place.
    const bool jfif = !e.hasExif;
    const int w = e.width, h = e.height;
    // Set before jpeg_start_compress, which calls InitDestination.
    ci->client_data = &e;
    e.dest.init_destination = &Impl::InitDestination;
    e.dest.empty_output_buffer = &Impl::EmptyOutputBuffer;
    e.dest.term_destination = &Impl::TermDestination;
    ci->dest = &e.dest;
    // Captures only plain values, as Guard's rule requires, so a longjmp out of libjpeg skips no
    // destructor.
    int rc = detail::Guard(e.err, [=] {
        ci->image_width = static_cast<JDIMENSION>(w);
        ci->image_height = static_cast<JDIMENSION>(h);
        ci->input_components = 3;
        ci->in_color_space = JCS_YCbCr;
        jpeg_set_defaults(ci);
        jpeg_set_colorspace(ci, JCS_YCbCr);
        // Luma 2x2 with both chroma components 1x1 gives 4:2:0 with 16x16 MCUs, matching the
        // planes the caller passes.
        ci->comp_info[0].h_samp_factor = 2;
        ci->comp_info[0].v_samp_factor = 2;
        ci->comp_info[1].h_samp_factor = ci->comp_info[1].v_samp_factor = 1;
        ci->comp_info[2].h_samp_factor = ci->comp_info[2].v_samp_factor = 1;
        ci->raw_data_in = TRUE;
        ci->dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
        jpeg_set_quality(ci, quality, TRUE);
        ci->write_JFIF_header = jfif ? TRUE : FALSE;
        ci->write_Adobe_marker = FALSE;
        // Writes SOI (and the JFIF APP0 when enabled); APP1 segments written next come before the
        // tables and frame header that follow on the first jpeg_write_raw_data.
        jpeg_start_compress(ci, TRUE);
    });
    if (rc != 0) {
        return e.Fail(rc);
    }
    // The Exif APP1 goes first so that it directly follows SOI, where Exif readers expect it.
    if (e.hasExif) {
        const uint8_t* data = e.exif.data();
        const unsigned size = static_cast<unsigned>(e.exif.size());
        rc = detail::Guard(e.err, [ci, data, size] { jpeg_write_marker(ci, JPEG_APP0 + 1, data, size); });
        if (rc != 0) {
            return e.Fail(rc);
        }
    }
    if (e.writeXmp) {
        const std::vector<uint8_t> xmp = PanoramaXmpPayload(w, h, e.valid);
        const uint8_t* data = xmp.data();
        const unsigned size = static_cast<unsigned>(xmp.size());
        rc = detail::Guard(e.err, [ci, data, size] { jpeg_write_marker(ci, JPEG_APP0 + 1, data, size); });
        if (rc != 0) {
            return e.Fail(rc);
        }
    }

    // libjpeg reads whole blocks: rows are padded to the component's block width and the last
    // strip to 16 rows by repeating the edge samples.
    int stride[3];
    std::vector<uint8_t> strip[3];
    std::vector<JSAMPROW> rows[3];
    try {
        for (int c = 0; c < 3; ++c) {
            const jpeg_component_info& comp = ci->comp_info[c];
            // Rounded up to whole MCUs: width 100 gives 13 luma blocks rounded to 14 (stride 112),
            // and 7 chroma blocks (stride 56).
            const int blocksWide = (static_cast<int>(comp.width_in_blocks) + comp.h_samp_factor - 1) /
                                   comp.h_samp_factor * comp.h_samp_factor;
            stride[c] = blocksWide * DCTSIZE;
            // 16 rows for luma and 8 for each chroma plane: one iMCU row, the unit
            // jpeg_write_raw_data takes.
            const int n = comp.v_samp_factor * DCTSIZE;
            strip[c].assign(static_cast<size_t>(stride[c]) * n, 0);
            rows[c].resize(n);
            for (int r = 0; r < n; ++r) {
                rows[c][r] = strip[c].data() + static_cast<size_t>(r) * stride[c];
            }
        }
    } catch (const std::bad_alloc&) {
        return e.Fail(kJpegNoMemory);
    }
    const uint8_t* planes[3] = {image.y, image.cb, image.cr};
    const int strides[3] = {image.yStride, image.cbStride, image.crStride};
    const int widths[3] = {w, cw, cw};
    const int heights[3] = {h, (h + 1) / 2, (h + 1) / 2};
    for (int top = 0; top < h; top += 2 * DCTSIZE) {
        // n never exceeds the height: for height 100 the tops are 0, 16, ..., 96 and the last
        // strip asks ready(100), not 112.
        if (ready && !ready(std::min(h, top + 2 * DCTSIZE))) {
            return e.Fail(kJpegInvalidArgument);
        }
        for (int c = 0; c < 3; ++c) {
            const int n = c == 0 ? 2 * DCTSIZE : DCTSIZE;
            const int first = c == 0 ? top : top / 2;
            for (int r = 0; r < n; ++r) {
                // Rows past the bottom repeat the last row: with height 100, luma rows 100..111
                // copy row 99 and chroma rows 50..55 copy row 49.
                const int srcRow = std::min(first + r, heights[c] - 1);
                uint8_t* dst = rows[c][r];
                const uint8_t* src = planes[c] + static_cast<ptrdiff_t>(srcRow) * strides[c];
                std::memcpy(dst, src, widths[c]);
                // Pads the row out to the block-aligned stride with its last sample.
                std::memset(dst + widths[c], src[widths[c] - 1], stride[c] - widths[c]);
            }
        }
        JSAMPARRAY arrays[3] = {rows[0].data(), rows[1].data(), rows[2].data()};
        JSAMPIMAGE img = arrays;
        // libjpeg takes whole iMCU rows, so the last strip also passes 16 rows, padding included.
        rc = detail::Guard(e.err, [ci, img] { jpeg_write_raw_data(ci, img, 2 * DCTSIZE); });
        if (rc != 0) {
            return e.Fail(rc);
        }
    }
    e.encoded = true;
    return kJpegOk;
}

int JpegEncoder::Finish() {
    if (!impl_) {
        return kJpegNoMemory;
    }
    Impl& e = *impl_;
    if (!e.encoded || e.finished || e.failed) {
        return kJpegInvalidArgument;
    }
    jpeg_compress_struct* ci = &e.cinfo;
    // Flushes the last data and EOI; TermDestination then records out and outSize.
    const int rc = detail::Guard(e.err, [ci] { jpeg_finish_compress(ci); });
    if (rc != 0) {
        return e.Fail(rc);
    }
    e.finished = true;
    return kJpegOk;
}

const uint8_t* JpegEncoder::OutputData() const {
    // Null until Finish succeeded, even though bytes may already sit in the buffer.
    return impl_ && impl_->finished ? impl_->out : nullptr;
}

size_t JpegEncoder::OutputSize() const {
    return impl_ && impl_->finished ? impl_->outSize : 0;
}

std::string JpegEncoder::LastErrorText() const {
    // The text format_message stored at the last error; Install clears it in Begin.
    return impl_ ? std::string(impl_->err.message) : std::string();
}

} // namespace orbi
