#include "Main/core/codecs/JpegTransform.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace {

// The codec's numbers are taken as they come.
constexpr bool Same(int ours, int codecs) { return ours == codecs; }
static_assert(Same(eJpegSampling444, TJSAMP_444) && Same(eJpegSampling422, TJSAMP_422) && Same(eJpegSampling420, TJSAMP_420) &&
              Same(eJpegSamplingGrey, TJSAMP_GRAY) && Same(eJpegSampling440, TJSAMP_440) && Same(eJpegSampling411, TJSAMP_411));
static_assert(Same(eJpegColourRgb, TJCS_RGB) && Same(eJpegColourYCbCr, TJCS_YCbCr) && Same(eJpegColourGrey, TJCS_GRAY) &&
              Same(eJpegColourCmyk, TJCS_CMYK) && Same(eJpegColourYcck, TJCS_YCCK));

struct STjFree
{
    void operator()(void* handle) const { tjDestroy(handle); }
};
using CTjHandle = std::unique_ptr<void, STjFree>;

struct STjBufferFree
{
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using CTjBuffer = std::unique_ptr<unsigned char, STjBufferFree>;

const unsigned char* Bytes(std::string_view jpeg) { return reinterpret_cast<const unsigned char*>(jpeg.data()); }

int TurnOperation(SPictureTurn turn)
{
    if (turn.swap)
        return turn.mirrorX ? (turn.mirrorY ? TJXOP_TRANSVERSE : TJXOP_ROT90) : (turn.mirrorY ? TJXOP_ROT270 : TJXOP_TRANSPOSE);
    return turn.mirrorX ? (turn.mirrorY ? TJXOP_ROT180 : TJXOP_HFLIP) : (turn.mirrorY ? TJXOP_VFLIP : TJXOP_NONE);
}

int PassBlocks(short* coeffs, tjregion arrayRegion, tjregion planeRegion, int componentIndex, int, tjtransform* transform)
{
    static_cast<IJpegBlockSink*>(transform->data)
        ->Blocks({coeffs, arrayRegion.x, arrayRegion.y, arrayRegion.w, arrayRegion.h, planeRegion.w, planeRegion.h,
                  componentIndex});
    return 0;
}

int TransposedSubsampling(int subsampling)
{
    switch (subsampling) {
    case TJSAMP_422:
        return TJSAMP_440;
    case TJSAMP_440:
        return TJSAMP_422;
    default:
        return subsampling;
    }
}

// The library's own header reader, which the transform runs before it takes the picture's
// coefficients: it goes on past damage the codec's header call refuses (stray bytes before a
// marker, a segment of no length) and past a sampling the codec has no name for.
struct SLibraryHeader
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr error{};
    std::jmp_buf jump{};
};

[[noreturn]] void LeaveHeader(j_common_ptr info) { std::longjmp(static_cast<SLibraryHeader*>(info->client_data)->jump, 1); }

void NoMessage(j_common_ptr, int) {}

// Holds the setjmp of the header read and owns nothing with a destructor: 1 when the library read
// a frame and the scan header after it. The caller destroys the decompressor either way.
int GuardedReadHeader(SLibraryHeader* header, const unsigned char* bytes, unsigned long size)
{
    header->d.err = jpeg_std_error(&header->error);
    header->error.error_exit = LeaveHeader;
    header->error.emit_message = NoMessage;
    header->d.client_data = header;
    if (setjmp(header->jump))
        return 0;
    jpeg_create_decompress(&header->d);
    jpeg_mem_src(&header->d, bytes, size);
    return jpeg_read_header(&header->d, TRUE) == JPEG_HEADER_OK ? 1 : 0;
}

eJpegColourSpace ColourSpaceOf(J_COLOR_SPACE space)
{
    switch (space) {
    case JCS_GRAYSCALE: return eJpegColourGrey;
    case JCS_RGB: return eJpegColourRgb;
    case JCS_CMYK: return eJpegColourCmyk;
    case JCS_YCCK: return eJpegColourYcck;
    default: return eJpegColourYCbCr;
    }
}

} // namespace

bool ReadJpegFrame(std::string_view jpeg, SJpegFrame& frame)
{
    CTjHandle header(tjInitDecompress());
    int width = 0, height = 0, subsampling = -1, colorspace = 0;
    // A stream that ends before its scan is one of tables alone to the codec, which then answers
    // success without a frame.
    if (!header || tjDecompressHeader3(header.get(), Bytes(jpeg), jpeg.size(), &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0) {
        // The size the transform will take all the same, its sampling unknown.
        SLibraryHeader library;
        const int read = GuardedReadHeader(&library, Bytes(jpeg), jpeg.size());
        const JDIMENSION libraryWidth = library.d.image_width, libraryHeight = library.d.image_height;
        const J_COLOR_SPACE space = library.d.jpeg_color_space;
        jpeg_destroy_decompress(&library.d);
        if (!read || libraryWidth == 0 || libraryHeight == 0 || libraryWidth > INT_MAX || libraryHeight > INT_MAX)
            return false;
        frame = SJpegFrame{};
        frame.width = static_cast<int>(libraryWidth);
        frame.height = static_cast<int>(libraryHeight);
        frame.colourSpace = ColourSpaceOf(space);
        return true;
    }
    frame = SJpegFrame{};
    frame.width = width;
    frame.height = height;
    frame.colourSpace = static_cast<eJpegColourSpace>(colorspace);
    if (subsampling >= 0 && subsampling < TJ_NUMSAMP) {
        frame.sampling = static_cast<eJpegSampling>(subsampling);
        frame.groupWidth = tjMCUWidth[subsampling];
        frame.groupHeight = tjMCUHeight[subsampling];
    }
    return true;
}

bool TurnJpegBlocks(std::string_view jpeg, SPictureTurn turn, std::string& out, IJpegBlockSink* sink)
{
    CTjHandle handle(tjInitTransform());
    if (!handle)
        return false;
    const unsigned char* bytes = Bytes(jpeg);
    tjtransform transform{};
    transform.op = TurnOperation(turn);
    transform.options = TJXOPT_PERFECT;
    if (sink) {
        transform.data = sink;
        transform.customFilter = PassBlocks;
    }
    // Room for the codec's worst case for the picture, where that is far beyond what this file
    // turns into, spares the codec growing its buffer by copies as it writes. Should it still not
    // do, the turn is made again with a buffer that grows.
    unsigned long room = 0;
    int width = 0, height = 0, subsampling = -1, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), bytes, jpeg.size(), &width, &height, &subsampling, &colorspace) == 0 &&
        subsampling >= 0 && subsampling < TJ_NUMSAMP) {
        const unsigned long worst = tjBufSize(width, height, subsampling);
        if (worst != static_cast<unsigned long>(-1) && worst / 2 >= jpeg.size() + 65536)
            room = worst;
    }
    for (int attempt = room ? 0 : 1; attempt < 2; ++attempt) {
        const bool fixed = attempt == 0;
        if (!fixed && room && sink)
            sink->Restart();
        unsigned char* result = fixed ? tjAlloc(static_cast<int>(std::min<unsigned long>(room, INT_MAX))) : nullptr;
        unsigned long resultSize = fixed ? room : 0;
        if (fixed && (!result || room > INT_MAX)) {
            tjFree(result);
            continue;
        }
        const int status = tjTransform(handle.get(), bytes, jpeg.size(), 1, &result, &resultSize, &transform,
                                       fixed ? TJFLAG_NOREALLOC : 0);
        CTjBuffer owned(result);
        if (status == 0 && result && resultSize > 0) {
            out.assign(reinterpret_cast<const char*>(result), resultSize);
            return true;
        }
        // A warning (data cut short or damaged) ends a pass that went through to the end: the
        // room was not what failed, and another pass would fail alike.
        if (tjGetErrorCode(handle.get()) == TJERR_WARNING)
            return false;
    }
    return false;
}

bool TurnJpegPixels(std::string_view jpeg, SPictureTurn turn, int quality, std::int64_t maxPixels, std::string& out)
{
    CTjHandle decoder(tjInitDecompress());
    if (!decoder)
        return false;
    const unsigned char* bytes = Bytes(jpeg);
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes, jpeg.size(), &width, &height, &subsampling, &colorspace) != 0 ||
        width <= 0 || height <= 0 || std::int64_t{width} * height > maxPixels)
        return false;
    const bool grey = colorspace == TJCS_GRAY;
    const int pixelFormat = grey ? TJPF_GRAY : TJPF_RGB;
    const int channels = grey ? 1 : 3;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
    if (tjDecompress2(decoder.get(), bytes, jpeg.size(), pixels.data(), width, 0, height, pixelFormat, TJFLAG_ACCURATEDCT) != 0)
        return false;

    const int turnedWidth = turn.swap ? height : width;
    const int turnedHeight = turn.swap ? width : height;
    std::vector<unsigned char> turned(pixels.size());
    TurnPlane(turned.data(), std::ptrdiff_t{turnedWidth} * channels, turnedWidth, turnedHeight, pixels.data(),
              std::ptrdiff_t{width} * channels, channels, turn);

    CTjHandle encoder(tjInitCompress());
    if (!encoder)
        return false;
    unsigned char* result = nullptr;
    unsigned long resultSize = 0;
    const int outSubsampling = grey ? TJSAMP_GRAY : turn.swap ? TransposedSubsampling(subsampling) : subsampling;
    const int status = tjCompress2(encoder.get(), turned.data(), turnedWidth, 0, turnedHeight, pixelFormat, &result,
                                   &resultSize, outSubsampling, quality, TJFLAG_ACCURATEDCT);
    CTjBuffer owned(result);
    if (status != 0 || !result)
        return false;
    out.assign(reinterpret_cast<const char*>(result), resultSize);
    return true;
}

bool JpegYCbCrToBgrx(const std::uint8_t* const planes[3], int stride, int width, int height, std::uint8_t* out)
{
    CTjHandle converter(tjInitDecompress());
    const int strides[3] = {stride, stride, stride};
    return converter && tjDecodeYUVPlanes(converter.get(), const_cast<const unsigned char**>(planes), strides, TJSAMP_444, out,
                                          width, width * 4, height, TJPF_BGRX, 0) == 0;
}
