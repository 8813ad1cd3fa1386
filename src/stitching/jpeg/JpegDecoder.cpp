/*
 * Decodes a JPEG held in memory through libjpeg's raw-data interface and hands it out as an 8-bit
 * luma plane plus Cb and Cr planes at half width and half height, a caller-chosen number of rows
 * at a time. Open reads the header, copies the APP1 payload, checks the component layout and
 * allocates one iMCU-row strip per component. DecodeRows then fills those strips on demand and
 * copies or averages rows out of them. Every libjpeg call runs inside detail::Guard so that its
 * errors come back as codes. Fail marks the decoder failed, and DecodeRows refuses to run after
 * that.
 */
#include "stitching/jpeg/JpegDecoder.h"

#include "stitching/jpeg/JpegErrorManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace orbi {

namespace {
// Cap on libjpeg's working memory: 1L << 30 bytes, that is 1 GiB.
constexpr long kMaxDecoderMemory = 1L << 30;
}

struct JpegDecoder::Impl {
    detail::JpegErrorManager err;
    jpeg_decompress_struct cinfo{};
    bool created = false;
    bool started = false;
    bool failed = false;
    bool finished = false;
    int rowsDone = 0;
    // One iMCU row of every component, as libjpeg's raw interface hands it out.
    std::vector<uint8_t> strip[3];
    int stripStride[3] = {};
    std::vector<JSAMPROW> rowPtrs[3];
    // -1 means no strip holds data yet, so the first row requested always triggers a read.
    int loadedImcu = -1;
    int hf[3] = {1, 1, 1}; // luma pixels per component sample, horizontally / vertically
    int vf[3] = {1, 1, 1};
    // True only when both chroma components are exactly half the luma size in both directions, so
    // their rows can be copied out unchanged.
    bool plain420 = false;
    bool grey = false;
    bool hasApp1 = false;
    std::vector<uint8_t> app1;

    ~Impl() {
        if (created) {
            jpeg_destroy_decompress(&cinfo);
        }
    }

    int Fail(int code) {
        failed = true;
        return code;
    }
};

// The nothrow new can leave impl_ null; every method checks it, and Open reports that case as
// kJpegNoMemory.
JpegDecoder::JpegDecoder() : impl_(new (std::nothrow) Impl) {}
JpegDecoder::~JpegDecoder() = default;
JpegDecoder::JpegDecoder(JpegDecoder&&) noexcept = default;
JpegDecoder& JpegDecoder::operator=(JpegDecoder&&) noexcept = default;

int JpegDecoder::Open(const uint8_t* data, size_t size) {
    if (!impl_) {
        return kJpegNoMemory;
    }
    Impl& d = *impl_;
    // A decoder opens one stream only, because a second Open would find created already set. Null
    // data with size 0 passes this check and is reported as an empty file below.
    if ((data == nullptr && size > 0) || d.created) {
        return kJpegInvalidArgument;
    }
    if (size == 0) {
        std::snprintf(d.err.message, sizeof d.err.message, "Empty input file");
        return d.Fail(kJpegCorrupt);
    }
    jpeg_decompress_struct* ci = &d.cinfo;
    ci->err = d.err.Install();
    int rc = detail::Guard(d.err, [ci] { jpeg_create_decompress(ci); });
    if (rc != 0) {
        return d.Fail(rc);
    }
    d.created = true;
    rc = detail::Guard(d.err, [ci, data, size] {
        // A progressive stream keeps all its coefficients; a header declaring a giant frame must
        // fail cleanly instead of claiming the machine's memory.
        ci->mem->max_memory_to_use = kMaxDecoderMemory;
        jpeg_mem_src(ci, data, static_cast<unsigned long>(size));
        // Keeps APP1 segments in memory so that their payload can be read after the header.
        jpeg_save_markers(ci, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(ci, TRUE);
    });
    if (rc != 0) {
        return d.Fail(rc);
    }

    // APP1 capture: the last segment wins; only the first 736 bytes after the signature are
    // carried, the rest of the declared length stays zero.
    for (jpeg_saved_marker_ptr m = ci->marker_list; m != nullptr; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->original_length < 4) {
            continue;
        }
        // The 4 bytes after the segment length are skipped. For example, a segment with
        // original_length 1000 gives a 996-byte zero-filled payload, and at most min(996,
        // kApp1CapturedBytes, data_length - 4) bytes of it are copied.
        const size_t p = m->original_length - 4;
        try {
            d.app1.assign(p, 0);
        } catch (const std::bad_alloc&) {
            return d.Fail(kJpegNoMemory);
        }
        const size_t avail = m->data_length > 4 ? m->data_length - 4 : 0;
        const size_t kept = std::min({p, kApp1CapturedBytes, avail});
        if (kept > 0) {
            std::memcpy(d.app1.data(), m->data + 4, kept);
        }
        d.hasApp1 = true;
    }

    // Only single-component greyscale or three-component YCbCr streams are accepted.
    if (ci->num_components == 1 && ci->jpeg_color_space == JCS_GRAYSCALE) {
        d.grey = true;
    } else if (ci->num_components != 3 || ci->jpeg_color_space != JCS_YCbCr) {
        return d.Fail(kJpegUnsupported);
    }
    const int hmax = ci->max_h_samp_factor, vmax = ci->max_v_samp_factor;
    // Luma must carry the largest sampling factors, so hf[0] and vf[0] stay 1 and each luma row
    // maps to exactly one output row.
    if (ci->comp_info[0].h_samp_factor != hmax || ci->comp_info[0].v_samp_factor != vmax) {
        return d.Fail(kJpegUnsupported);
    }
    for (int c = 0; c < ci->num_components; ++c) {
        const jpeg_component_info& comp = ci->comp_info[c];
        // Each factor must divide the maximum. With 2x2 luma and 1x1 chroma, hf and vf are 2 and
        // the stream is plain 4:2:0. With 4:2:2 (2x1 luma), chroma gets hf 2 and vf 1 and goes
        // through the averaging path.
        if (hmax % comp.h_samp_factor != 0 || vmax % comp.v_samp_factor != 0) {
            return d.Fail(kJpegUnsupported);
        }
        d.hf[c] = hmax / comp.h_samp_factor;
        d.vf[c] = vmax / comp.v_samp_factor;
    }
    d.plain420 = !d.grey && d.hf[1] == 2 && d.vf[1] == 2 && d.hf[2] == 2 && d.vf[2] == 2;

    // Raw output returns each component at its own downsampled size, without colour conversion or
    // upsampling.
    rc = detail::Guard(d.err, [ci] {
        ci->raw_data_out = TRUE;
        ci->do_fancy_upsampling = FALSE;
        ci->out_color_space = ci->jpeg_color_space;
        jpeg_start_decompress(ci);
    });
    if (rc != 0) {
        return d.Fail(rc);
    }
    d.started = true;
    try {
        for (int c = 0; c < ci->num_components; ++c) {
            const jpeg_component_info& comp = ci->comp_info[c];
            // jpeg_read_raw_data writes whole MCUs, so the block count is rounded up to a multiple
            // of h_samp_factor. For example, 5 blocks at factor 2 become 6 blocks, a 48-byte
            // stride.
            const int blocksWide = (static_cast<int>(comp.width_in_blocks) + comp.h_samp_factor - 1) /
                                   comp.h_samp_factor * comp.h_samp_factor;
            // One iMCU row yields v_samp_factor * 8 sample rows for this component.
            const int rows = comp.v_samp_factor * DCTSIZE;
            d.stripStride[c] = blocksWide * DCTSIZE;
            d.strip[c].assign(static_cast<size_t>(d.stripStride[c]) * rows, 0);
            d.rowPtrs[c].resize(rows);
            for (int r = 0; r < rows; ++r) {
                d.rowPtrs[c][r] = d.strip[c].data() + static_cast<size_t>(r) * d.stripStride[c];
            }
        }
    } catch (const std::bad_alloc&) {
        return d.Fail(kJpegNoMemory);
    }
    return kJpegOk;
}

int JpegDecoder::ImageWidth() const {
    return impl_ && impl_->created ? static_cast<int>(impl_->cinfo.image_width) : 0;
}
int JpegDecoder::ImageHeight() const {
    return impl_ && impl_->created ? static_cast<int>(impl_->cinfo.image_height) : 0;
}
int JpegDecoder::Components() const {
    return impl_ && impl_->created ? impl_->cinfo.num_components : 0;
}
bool JpegDecoder::Progressive() const {
    return impl_ && impl_->created && impl_->cinfo.progressive_mode;
}
int JpegDecoder::RowsLeft() const {
    // After the last row this still answers, giving 0.
    return impl_ && (impl_->started || impl_->finished) ? ImageHeight() - impl_->rowsDone : 0;
}
bool JpegDecoder::HasApp1() const {
    return impl_ && impl_->hasApp1;
}
const std::vector<uint8_t>& JpegDecoder::App1Payload() const {
    static const std::vector<uint8_t> empty;
    return impl_ ? impl_->app1 : empty;
}
std::string JpegDecoder::LastErrorText() const {
    return impl_ ? std::string(impl_->err.message) : std::string();
}

int JpegDecoder::DecodeRows(uint8_t* y, uint8_t* cb, uint8_t* cr, int yStride, int cbStride, int crStride,
                            int* rows) {
    if (!impl_ || rows == nullptr || y == nullptr || cb == nullptr || cr == nullptr) {
        return kJpegInvalidArgument;
    }
    Impl& d = *impl_;
    // rowsDone must be even because chroma rows are emitted only for even lines, at index k / 2.
    // Once a call stops on an odd row, later calls are refused.
    if (d.failed || *rows < 0 || (d.rowsDone & 1) != 0) {
        return kJpegInvalidArgument;
    }
    if (d.finished) {
        *rows = 0;
        return kJpegOk;
    }
    if (!d.started) {
        return kJpegInvalidArgument;
    }
    const int width = ImageWidth();
    // Chroma width rounds up, so a width of 7 gives 4 samples.
    const int cwidth = (width + 1) / 2;
    if (yStride < width || cbStride < cwidth || crStride < cwidth) {
        return kJpegInvalidArgument;
    }
    // Requests past the image end are clipped, and *rows reports how many rows were produced.
    const int n = std::min(*rows, ImageHeight() - d.rowsDone);
    *rows = n;
    jpeg_decompress_struct* ci = &d.cinfo;
    // For 2x2 luma sampling, this is 16 image lines per strip.
    const int imcuRows = ci->max_v_samp_factor * DCTSIZE;
    for (int k = 0; k < n; ++k) {
        const int line = d.rowsDone + k;
        const int imcu = line / imcuRows;
        // Lines advance in order, so each strip is read once, when the first line inside it is
        // reached. Greyscale passes null chroma planes.
        if (imcu != d.loadedImcu) {
            JSAMPARRAY planes[3] = {d.rowPtrs[0].data(), d.grey ? nullptr : d.rowPtrs[1].data(),
                                    d.grey ? nullptr : d.rowPtrs[2].data()};
            JSAMPIMAGE image = planes;
            const int rc = detail::Guard(d.err, [ci, image, imcuRows] {
                jpeg_read_raw_data(ci, image, static_cast<JDIMENSION>(imcuRows));
            });
            if (rc != 0) {
                return d.Fail(rc);
            }
            d.loadedImcu = imcu;
        }
        const int inStrip = line - imcu * imcuRows;
        std::memcpy(y + static_cast<ptrdiff_t>(k) * yStride, d.rowPtrs[0][inStrip], width);
        // Because rowsDone is even, the parity of k matches the parity of line, and the chroma row
        // lands at k / 2.
        if ((line & 1) != 0) {
            continue;
        }
        uint8_t* outCb = cb + static_cast<ptrdiff_t>(k / 2) * cbStride;
        uint8_t* outCr = cr + static_cast<ptrdiff_t>(k / 2) * crStride;
        if (d.grey) {
            std::memset(outCb, 128, cwidth);
            std::memset(outCr, 128, cwidth);
        } else if (d.plain420) {
            // In 4:2:0, the chroma sample row covering luma lines inStrip and inStrip+1 is inStrip
            // / 2.
            std::memcpy(outCb, d.rowPtrs[1][inStrip / 2], cwidth);
            std::memcpy(outCr, d.rowPtrs[2][inStrip / 2], cwidth);
        } else {
            // Mean of the component samples under the 2x2 luma block of each output sample.
            const int lastLine = std::min(inStrip + 1, imcuRows - 1);
            for (int c = 1; c <= 2; ++c) {
                uint8_t* out = c == 1 ? outCb : outCr;
                const int compWidth = static_cast<int>(ci->comp_info[c].downsampled_width);
                const JSAMPROW r0 = d.rowPtrs[c][inStrip / d.vf[c]];
                const JSAMPROW r1 = d.rowPtrs[c][lastLine / d.vf[c]];
                for (int x = 0; x < cwidth; ++x) {
                    // a and b are the samples under luma columns 2x and 2x+1, clamped to the last
                    // sample. With hf 1 and x = 3 they are 6 and 7. With hf 2 both are 3, so only
                    // the two rows are averaged.
                    const int a = std::min((2 * x) / d.hf[c], compWidth - 1);
                    const int b = std::min((2 * x + 1) / d.hf[c], compWidth - 1);
                    // Adding 2 before the shift rounds the four-sample mean to the nearest
                    // integer.
                    out[x] = static_cast<uint8_t>((r0[a] + r0[b] + r1[a] + r1[b] + 2) >> 2);
                }
            }
        }
    }
    d.rowsDone += n;
    // Clearing started and setting finished makes later calls return zero rows with success.
    if (d.rowsDone == ImageHeight()) {
        // The rest of the stream (trailing markers) is not needed; libjpeg's abort keeps the
        // object valid for destruction.
        jpeg_abort_decompress(ci);
        d.started = false;
        d.finished = true;
    }
    return kJpegOk;
}

} // namespace orbi
