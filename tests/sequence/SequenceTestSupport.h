#pragma once

// Small media made with ffmpeg for the sequence tests, pictures read back from PPM, and a PSNR.

#include "Main/core/image/ImageBase.h"
#include "Main/media/readers/MediaSource.h"
#include "tests/support/Command.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Runs ffmpeg quietly with the arguments; true when it made its output.
inline bool Ffmpeg(const std::string& arguments)
{
    int code = 0;
    RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " 2>&1", &code);
    return code == 0;
}

struct SRgbPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; // red, green, blue per pixel
};

// A binary PPM (P6, maxval 255) as the command writes it to its standard output.
inline SRgbPicture PpmFromCommand(const std::string& command)
{
    SRgbPicture p;
    const std::string data = RunCommand(command);
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || p.width <= 0 || p.height <= 0)
        return {};
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(p.rgb.size()))
        return {};
    return p;
}

// A picture file's pixels as ffmpeg decodes them.
inline SRgbPicture JpegPixels(const std::string& path)
{
    return PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(path) + " -f image2pipe -vcodec ppm -");
}

// The colour bytes of a 24- or 32-bit picture (stored blue, green, red) as red, green, blue.
inline SRgbPicture RgbOf(CImageBase* image)
{
    SRgbPicture p;
    std::uint8_t* bits = nullptr;
    if (FAILED(image->Lock(&bits)) || !bits) {
        image->Unlock();
        return p;
    }
    p.width = image->width;
    p.height = image->height;
    const int step = image->bpp / 8;
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* s = bits + static_cast<std::ptrdiff_t>(y) * image->pitch + x * step;
            std::uint8_t* d = p.rgb.data() + (static_cast<std::size_t>(y) * p.width + x) * 3;
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    image->Unlock();
    return p;
}

inline double PsnrOf(const SRgbPicture& a, const SRgbPicture& b)
{
    if (a.width != b.width || a.height != b.height || a.rgb.empty())
        return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(a.rgb.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A preview request of the size and frame rate with 16-bit stereo at the rate.
inline MediaFormat SequenceRequest(int width, int height, double fps, int rate = 44100)
{
    MediaFormat f;
    f.width = width;
    f.height = height;
    f.frameRate = fps;
    f.streamKind = -1;
    f.tvStandard = eTvPal;
    f.channels = 2;
    f.sampleRate = rate;
    f.bits = 16;
    f.audioKind = 2;
    return f;
}
