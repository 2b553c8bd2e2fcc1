/*
 * Turns picture files into 8-bit grey images and cuts 24 x 24 windows out of them. ReadPictureGrey
 * picks a decoder by extension; both decoders also fill a skin mask for colour input, one byte per
 * pixel in the order of the grey pixels. Arrays from ReadNpyImages carry no mask. Resample reads
 * an image through At, so a square may hang over the picture's edge. The readers report failure by
 * throwing std::runtime_error, and CRandom stands apart, with its state as its only data.
 */
#include "Samples.h"

#include "Components/Kallidor/SkinColour.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

// Needs a picture of at least one pixel: with a width or height of 0 the clamp's upper bound would
// lie below its lower one.
float SGreyImage::At(int x, int y) const
{
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return pixels[static_cast<size_t>(y) * width + x];
}

// Decodes the file twice, since each libpng read delivers a single format: first grey for the
// pixels, then RGB for the skin mask.
SGreyImage ReadPngGrey(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + image.message);
    // Must come between begin and finish, and before PNG_IMAGE_SIZE, which depends on the format:
    // here one byte per pixel.
    image.format = PNG_FORMAT_GRAY;
    SGreyImage grey;
    grey.width = static_cast<int>(image.width);
    grey.height = static_cast<int>(image.height);
    grey.pixels.resize(PNG_IMAGE_SIZE(image));
    // With no background given, libpng blends transparent pixels onto what the buffer holds, here
    // the zeros from resize, so they come out over black.
    if (!png_image_finish_read(&image, nullptr, grey.pixels.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path + ": " + image.message);

    png_image colour;
    std::memset(&colour, 0, sizeof colour);
    colour.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&colour, path.c_str()))
        throw std::runtime_error("cannot read " + path + ": " + colour.message);
    // Until it is overwritten below, format describes the file itself. A grey file leaves here
    // with an empty mask, and has to free the reader because no finish call will.
    if ((colour.format & PNG_FORMAT_FLAG_COLOR) == 0)
    {
        png_image_free(&colour);
        return grey;
    }
    colour.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(colour));
    if (!png_image_finish_read(&colour, nullptr, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot decode " + path + ": " + colour.message);
    grey.skin.resize(grey.pixels.size());
    for (size_t i = 0; i < grey.skin.size(); ++i)
    {
        const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        const auto level = [](double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); };
        // Full-range YCbCr as JPEG uses it, so the skin test gets values on the same scale from
        // both decoders. Pure red (255, 0, 0) gives y 76, u 85 and v 255.5, which rounds to 256
        // and needs the clamp to 255.
        const int y = level(0.299 * r + 0.587 * g + 0.114 * b);
        const int u = level(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
        const int v = level(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
        grey.skin[i] = IsSkinColour(y, u, v) ? 1 : 0;
    }
    return grey;
}

namespace
{
struct SJpegFailure
{
    // Has to stay the first member: JpegFailed casts the decoder's pointer to it back to the whole
    // struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// The decoder is C: a failure comes back through longjmp rather than an exception through its frames.
[[noreturn]] void JpegFailed(j_common_ptr info)
{
    auto* failure = reinterpret_cast<SJpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    // Lands in DecodeJpeg's setjmp with the message already formatted. An error_exit handler must
    // not return, as libjpeg cannot continue after it.
    std::longjmp(failure->back, 1);
}

// Decodes into `pixels` (and `skin` for colour), through the caller's row buffer `ycc`; no object
// with a destructor lives in the frames a longjmp leaves.
bool DecodeJpeg(FILE* file, int maxSide, SJpegFailure& failure, std::vector<uint8_t>& pixels, std::vector<uint8_t>& skin,
                std::vector<uint8_t>& ycc, int& width, int& height)
{
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = &JpegFailed;
    // Set before the first decoder call, so that each later error has a place to return to. The
    // zeroed info lets the destroy call work even if creation itself failed.
    if (setjmp(failure.back))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    const bool colour = info.num_components == 3;
    info.out_color_space = colour ? JCS_YCbCr : JCS_GRAYSCALE;
    // The decoder's own scaling keeps large photographs quick to scan.
    const unsigned longest = std::max(info.image_width, info.image_height);
    unsigned denominator = 1;
    // For a longest side of 3000 and maxSide 1000: 3000 and 1500 are too long, 750 fits, so the
    // scale is 1/4. It stops at 1/8 even if the picture is still longer than maxSide.
    while (denominator < 8 && longest / denominator > static_cast<unsigned>(maxSide))
        denominator *= 2;
    info.scale_num = 1;
    info.scale_denom = denominator;
    // Gives the scaled size before decoding starts, so the limit is checked and the buffers are
    // sized first.
    jpeg_calc_output_dimensions(&info);
    if (info.output_width > 8192 || info.output_height > 8192)
    {
        std::snprintf(failure.message, sizeof failure.message, "picture too large");
        jpeg_destroy_decompress(&info);
        return false;
    }
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    pixels.resize(static_cast<size_t>(width) * height);
    if (colour)
    {
        skin.resize(pixels.size());
        ycc.resize(static_cast<size_t>(width) * 3);
    }
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height)
    {
        // Taken before the read, which advances output_scanline. Grey rows decode straight into
        // place; colour rows go through ycc to be split into luma and mask.
        const size_t at = static_cast<size_t>(info.output_scanline) * width;
        JSAMPROW row = colour ? ycc.data() : pixels.data() + at;
        jpeg_read_scanlines(&info, &row, 1);
        if (colour)
            for (size_t x = 0; x < static_cast<size_t>(width); ++x)
            {
                pixels[at + x] = ycc[3 * x];
                skin[at + x] = IsSkinColour(ycc[3 * x], ycc[3 * x + 1], ycc[3 * x + 2]) ? 1 : 0;
            }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}
} // namespace

SGreyImage ReadJpegGrey(const std::string& path, int maxSide)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    SGreyImage grey;
    // Owned here rather than in DecodeJpeg, so the message outlives the jump and can go into the
    // exception.
    auto failure = std::make_unique<SJpegFailure>();
    std::vector<uint8_t> ycc;
    if (!DecodeJpeg(file.get(), maxSide, *failure, grey.pixels, grey.skin, ycc, grey.width, grey.height))
        throw std::runtime_error("cannot decode " + path + ": " + failure->message);
    return grey;
}

SGreyImage ReadPictureGrey(const std::string& path, int maxSide)
{
    // The comparison is case-sensitive, and any other ending, or none, goes to the PNG reader,
    // where maxSide plays no part.
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : path.substr(dot);
    if (extension == ".jpg" || extension == ".jpeg")
        return ReadJpegGrey(path, maxSide);
    return ReadPngGrey(path);
}

std::vector<SGreyImage> ReadNpyImages(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    char magic[8];
    uint16_t headerLength = 0;
    // Seven of the eight bytes are compared: the signature and major version 1. The minor version
    // is ignored.
    if (!in.read(magic, 8) || std::memcmp(magic, "\x93NUMPY\x01", 7) != 0
        || !in.read(reinterpret_cast<char*>(&headerLength), 2))
        throw std::runtime_error(path + ": not a version 1 .npy file");
    std::string header(headerLength, '\0');
    in.read(header.data(), headerLength);
    if (header.find("'<f8'") == std::string::npos || header.find("'fortran_order': False") == std::string::npos)
        throw std::runtime_error(path + ": not little-endian float64 in C order");
    int count = 0, rows = 0, columns = 0;
    const size_t shape = header.find("'shape': (");
    // Exactly three dimensions must parse, so a shape such as (5,) is refused. The upper limits
    // bound what is allocated below.
    if (shape == std::string::npos
        || std::sscanf(header.c_str() + shape, "'shape': (%d, %d, %d)", &count, &rows, &columns) != 3
        || count <= 0 || rows <= 0 || columns <= 0 || count > 100000 || rows > 4096 || columns > 4096)
        throw std::runtime_error(path + ": unexpected shape");
    std::vector<SGreyImage> images(static_cast<size_t>(count));
    std::vector<double> values(static_cast<size_t>(rows) * columns);
    for (SGreyImage& image : images)
    {
        if (!in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * 8)))
            throw std::runtime_error(path + ": short file");
        image.width = columns;
        image.height = rows;
        image.pixels.resize(values.size());
        // Clamping before scaling keeps values outside [0, 1] from wrapping in the byte; 0.5
        // becomes 127.5 and rounds to 128.
        for (size_t i = 0; i < values.size(); ++i)
            image.pixels[i] = static_cast<uint8_t>(std::lround(std::clamp(values[i], 0.0, 1.0) * 255.0));
    }
    return images;
}

SWindow Resample(const SGreyImage& image, double x, double y, double side)
{
    // Several bilinear taps per output pixel when shrinking, so that a large square is averaged
    // over its area as the detector's box sums do at large window sizes.
    const double step = side / kSampleSide;
    // A side of 60 gives step 2.5 and 3 taps each way, 9 samples per output pixel. At 24 or less
    // there is one tap, which is plain interpolation.
    const int taps = std::max(1, static_cast<int>(std::ceil(step)));
    SWindow out{};
    for (int row = 0; row < kSampleSide; ++row)
        for (int col = 0; col < kSampleSide; ++col)
        {
            double sum = 0.0;
            for (int ty = 0; ty < taps; ++ty)
                for (int tx = 0; tx < taps; ++tx)
                {
                    // Taps sit at the centres of their cells, and the final 0.5 is there because
                    // pixel values belong to pixel centres. With side 24, column 0 gives sx = x,
                    // so whole-number positions copy pixels unchanged.
                    const double sx = x + (col + (tx + 0.5) / taps) * step - 0.5;
                    const double sy = y + (row + (ty + 0.5) / taps) * step - 0.5;
                    // Floor rather than a plain cast, which would round -0.5 up to 0 and make the
                    // fraction negative.
                    const int ix = static_cast<int>(std::floor(sx));
                    const int iy = static_cast<int>(std::floor(sy));
                    const double fx = sx - ix;
                    const double fy = sy - iy;
                    sum += (image.At(ix, iy) * (1 - fx) + image.At(ix + 1, iy) * fx) * (1 - fy)
                        + (image.At(ix, iy + 1) * (1 - fx) + image.At(ix + 1, iy + 1) * fx) * fy;
                }
            out[static_cast<size_t>(row) * kSampleSide + col] =
                static_cast<uint8_t>(std::clamp(std::lround(sum / (taps * taps)), 0L, 255L));
        }
    return out;
}

// Flips left to right: column 0 takes column 23. Applying it twice restores the window.
SWindow Mirror(const SWindow& window)
{
    SWindow out{};
    for (int row = 0; row < kSampleSide; ++row)
        for (int col = 0; col < kSampleSide; ++col)
            out[static_cast<size_t>(row) * kSampleSide + col] =
                window[static_cast<size_t>(row) * kSampleSide + (kSampleSide - 1 - col)];
    return out;
}

// The seed must not be zero: a zero state stays zero through the shifts and would yield only
// zeros. The result is the upper half of the 64-bit product.
uint32_t CRandom::Next()
{
    // xorshift64*
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return static_cast<uint32_t>((m_state * 0x2545F4914F6CDD1DULL) >> 32);
}

// Uses one Next call. Dividing by 2^32 keeps the fraction below 1, as the largest draw is
// 4294967295.
double CRandom::Uniform(double low, double high)
{
    return low + (high - low) * (Next() / 4294967296.0);
}
