// orbi_samplepano OUT.jpg [WIDTH]: writes the sample panorama (WIDTH x WIDTH/2, default 2048).
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

#include "SampleScene.h"

// Renders the scene as a 2:1 equirectangular buffer, compresses it with libjpeg at quality 88 into
// OUT.jpg.part, and renames that onto OUT.jpg only after a successful flush. Bad arguments exit
// with 2 and file errors with 1.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: orbi_samplepano OUT.jpg [WIDTH]\n");
        return 2;
    }
    const int width = argc == 3 ? std::atoi(argv[2]) : 2048;
    // A non-numeric WIDTH makes atoi return 0, so it fails here. An even width keeps the height
    // exactly half, so 2048 gives 2048x1024.
    if (width < 16 || width > 16384 || width % 2 != 0) {
        std::fprintf(stderr, "orbi_samplepano: WIDTH must be an even number from 16 to 16384\n");
        return 2;
    }
    const int height = width / 2;
    const auto rgb = SampleScene::Render(width, height);

    // Written next to the target and renamed, so a failed run never leaves a half picture behind.
    const std::string out = argv[1];
    const std::string tmp = out + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        std::perror(tmp.c_str());
        return 1;
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 88, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each row starts width*3 bytes after the one before, so with width 2048 row 10 begins at
        // byte 61440.
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool ok = std::fflush(f) == 0;
    std::fclose(f);
    // A failed flush skips the rename, and a failed flush or rename both delete the .part file.
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "orbi_samplepano: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %dx%d\n", out.c_str(), width, height);
    return 0;
}
