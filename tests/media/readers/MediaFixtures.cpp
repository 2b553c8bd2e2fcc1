#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

const std::string& MediaFixtureDir()
{
    static const std::string dir = [] {
        const std::string out = TAVELOR_MEDIA_FIXTURE_DIR;
        const std::string script = TAVELOR_MEDIA_FIXTURE_SCRIPT;
        const std::string stamp = out + "/done.stamp";
        // Made again when the script has changed since (a build tree from before a new fixture).
        std::error_code error;
        if (!std::filesystem::exists(stamp)
            || std::filesystem::last_write_time(stamp, error) < std::filesystem::last_write_time(script, error))
        {
            std::filesystem::create_directories(out);
            const std::string command = "flock '" + out + ".lock' sh -c 'test \"" + stamp + "\" -nt \"" + script
                                        + "\" || bash \"" + script + "\" \"" + out + "\"'";
            const int status = std::system(command.c_str());
            EXPECT_EQ(status, 0) << "making the media fixtures failed: " << command;
        }
        return out;
    }();
    return dir;
}

std::string MediaFixture(const std::string& name)
{
    return MediaFixtureDir() + "/" + name;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

SProbeInfo ProbeInfo(const std::string& name)
{
    SProbeInfo info;
    std::ifstream in(MediaFixture(name) + ".info");
    std::string line;
    while (std::getline(in, line))
    {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const double value = std::atof(line.c_str() + eq + 1);
        if (key == "duration")
            info.duration = value;
        else if (key == "start_time")
            info.start = value;
    }
    return info;
}

size_t SReferenceFrames::IndexAt(double t) const
{
    size_t index = 0;
    for (size_t i = 0; i < times.size(); ++i)
        if (times[i] <= t + 1e-9)
            index = i;
    return index;
}

SReferenceFrames ReferenceFrames(const std::string& name, int width, int height)
{
    SReferenceFrames r;
    r.width = width;
    r.height = height;
    r.pixels = ReadWholeFile(MediaFixture(name) + ".bgr0");
    const double start = ProbeInfo(name).start;
    std::ifstream in(MediaFixture(name) + ".times");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            r.times.push_back(std::atof(line.c_str()) - start);
    EXPECT_EQ(r.pixels.size(), r.times.size() * static_cast<size_t>(width) * height * 4) << name;
    return r;
}

double Psnr(const uint8_t* a, int aPitch, const uint8_t* b, int bPitch, int width, int height)
{
    double squares = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const double d = a[y * aPitch + x * 4 + c] - b[y * bPitch + x * 4 + c];
                squares += d * d;
            }
    const double mse = squares / (3.0 * width * height);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
