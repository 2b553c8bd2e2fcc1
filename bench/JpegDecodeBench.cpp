// JPEG decoding in one process, ours against the JPEG library's own decode loop with the settings
// of the peer command line; the peer comparisons are bench/jpeg_thumbnail.sh and
// bench/jpeg_full_size.sh. Decodes each file named `rounds` times over the list, one thread, and
// prints the seconds the best round took.
//   bench_jpeg_decode MODE rounds file...
// MODE:
//   thumbnail          ours: each file loaded at 160 x 120, aspect kept (the library decodes at 1/8
//                      and the rows are area-scaled to the final size)
//   thumbnail-library  the decode of djpeg -scale 1/8 straight through the library, rows to a row
//                      buffer (no scaling to the final size), the file read as our reader reads it:
//                      the floor under any decoder on it
//   full               ours: each file loaded at its own size as a 24-bit picture
//   full-library       the decode of djpeg -ppm straight through the library into a picture-sized
//                      24-bit buffer made for it as ours are (djpeg itself writes each row out
//                      instead, which is why the process rows against djpeg -ppm favour it)

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/util/Memory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <jpeglib.h>

namespace {

// The file handed to the library the way our reader hands it over: 100 KB read() calls into a buffer
// of the source manager (jpeg_stdio_src would read 4 KB at a time, 25 times the system calls).
constexpr std::size_t kReadSize = 102400;

struct SFileSource
{
    jpeg_source_mgr pub{};
    int fd = -1;
    std::unique_ptr<JOCTET[]> buffer{new JOCTET[kReadSize]};
};

void SourceInit(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr d)
{
    auto* src = reinterpret_cast<SFileSource*>(d->src);
    ssize_t got = ::read(src->fd, src->buffer.get(), kReadSize);
    if (got <= 0) {
        // A missing end marker, as the library's own sources supply it.
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer.get();
    src->pub.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void SourceSkip(j_decompress_ptr d, long count)
{
    auto* src = reinterpret_cast<SFileSource*>(d->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        SourceFill(d);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void SourceTerminate(j_decompress_ptr) {}

// The library's decode with djpeg's defaults (islow DCT, fancy upsampling), at 1/`scale`, into a
// row buffer or, with `whole`, into a new buffer of the whole picture; false when the file fails.
bool DecodeWithLibrary(const char* path, unsigned scale, bool whole)
{
    SFileSource source;
    source.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (source.fd < 0)
        return false;
    source.pub.init_source = SourceInit;
    source.pub.fill_input_buffer = SourceFill;
    source.pub.skip_input_data = SourceSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = SourceTerminate;
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    d.src = &source.pub;
    jpeg_read_header(&d, TRUE);
    d.scale_num = 1;
    d.scale_denom = scale;
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const std::size_t rowBytes = static_cast<std::size_t>(d.output_width) * d.output_components;
    const std::size_t pitch = (rowBytes + 3) & ~std::size_t{3};
    // Allocated as our pictures are (large blocks in huge pages), so both sides pay the same faults.
    std::unique_ptr<JSAMPLE, void (*)(void*)> pixels(
        static_cast<JSAMPLE*>(AlignedAlloc(pitch * (whole ? d.output_height : 1), true)), AlignedFree);
    while (d.output_scanline < d.output_height)
    {
        JSAMPROW rows[1] = {pixels.get() + (whole ? d.output_scanline * pitch : 0)};
        jpeg_read_scanlines(&d, rows, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    ::close(source.fd);
    return true;
}

bool DecodeOurs(const char* path, bool thumbnail)
{
    const int w = thumbnail ? 160 : -1, h = thumbnail ? 120 : -1;
    auto picture = LoadImageFile(path, w, h, 0, thumbnail ? 32 : 24, 1);
    if (!picture || (thumbnail && (picture->width != 160 || picture->height != 120)))
    {
        std::fprintf(stderr, "%s: not loaded\n", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: bench_jpeg_decode thumbnail|thumbnail-library|full|full-library rounds file...\n");
        return 2;
    }
    const std::string_view mode = argv[1];
    const bool thumbnail = mode.starts_with("thumbnail");
    const bool library = mode.ends_with("-library");
    if (mode != "thumbnail" && mode != "thumbnail-library" && mode != "full" && mode != "full-library")
    {
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[2]));
    double best = std::numeric_limits<double>::infinity();
    for (int round = 0; round < rounds; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 3; i < argc; ++i)
        {
            const bool ok = library ? DecodeWithLibrary(argv[i], thumbnail ? 8 : 1, !thumbnail)
                                    : DecodeOurs(argv[i], thumbnail);
            if (!ok)
                return 1;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    std::printf("%.6f\n", best);
    return 0;
}
