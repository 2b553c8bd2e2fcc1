#include "Components/Kallidor/FaceDetector.h"

#include "Components/Kallidor/FaceSettings.h"

#include <fstream>
#include <iterator>

namespace
{
constexpr size_t kItemLength = 3;

// The whole file, or nothing when it cannot be opened or is larger than any level.
std::optional<std::vector<uint8_t>> ReadLevelBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxLevelFileBytes)
        return std::nullopt;
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return std::nullopt;
    return bytes;
}

int PlaneOf(char letter)
{
    return letter == 'Y' ? 0 : letter == 'U' ? 1 : 2;
}
} // namespace

bool CFaceDetector::Load(const CFaceSettings& settings, int count, int rowWidth)
{
    if (count < 1 || count > kMaxLevels)
        return false;
    const std::string& items = settings.yuvOrderString;
    for (int i = 0; i < count; ++i)
    {
        const size_t at = static_cast<size_t>(i) * kItemLength;
        if (at + kItemLength > items.size())
            return false;
        const std::string item = items.substr(at, kItemLength);
        const auto bytes = ReadLevelBytes(settings.levelFolder + "/Level" + item + ".cfg");
        if (!bytes)
            return false;
        auto features = ParseLevelFile(*bytes);
        if (!features)
            return false;
        AddLevel(std::make_unique<CFaceLevel>(std::move(*features), PlaneOf(item[2])), rowWidth);
    }
    return true;
}

void CFaceDetector::AddLevel(std::unique_ptr<CFaceLevel> level, int rowWidth)
{
    level->Rescale(rowWidth);
    m_levels.push_back(std::move(level));
}

bool CFaceDetector::UsesPlane(int plane) const
{
    for (const auto& level : m_levels)
        if (level->Plane() == plane)
            return true;
    return false;
}
