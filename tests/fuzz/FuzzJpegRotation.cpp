// Lossless rotation on any bytes: a damaged JPEG is turned or refused, never read or written out
// of bounds, and a refusal leaves the target as it was.

#include "Main/mediafiles/JpegRotation.h"
#include "tests/fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

int FuzzJpegRotation(const std::uint8_t* data, std::size_t size)
{
    char folder[] = "/tmp/tavelor-rotate-XXXXXX";
    if (!mkdtemp(folder))
        return 0;
    const std::string source = std::string(folder) + "/in.jpg", target = std::string(folder) + "/out.jpg";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::string marker = "untouched";
    std::ofstream(target, std::ios::binary) << marker;
    // Half the inputs also hand over what a decode at an eighth reads.
    SEighthScale eighth;
    const int turned = RotateJpegLossless(source.c_str(), target.c_str(), size % 2 ? kJpegRotateClockwise : kJpegRotateCounterClockwise,
                                          false, size % 4 < 2 ? &eighth : nullptr);
    const std::string written = ReadAll(target);
    if (turned)
        Check(written.size() > 4 && static_cast<unsigned char>(written[0]) == 0xFF && static_cast<unsigned char>(written[1]) == 0xD8);
    else
        Check(written == marker && eighth.pixels.empty());
    Check(eighth.pixels.empty() || (eighth.width > 0 && eighth.height > 0 &&
                                    eighth.pixels.size() == static_cast<std::size_t>(eighth.width) * eighth.height * 4));
    std::remove(source.c_str());
    std::remove(target.c_str());
    // Temporary files beside the target are gone either way.
    Check(rmdir(folder) == 0);
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return FuzzJpegRotation(data, size); }
#else
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

// Small JPEG files, whole and damaged, turned.
TEST(FuzzReplay, JpegRotation)
{
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(TAVELOR_FUZZ_CORPUS) / "jpeg_rotation"))
        if (item.is_regular_file())
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const std::string bytes = ReadAll(file.string());
        EXPECT_EQ(FuzzJpegRotation(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}
#endif
