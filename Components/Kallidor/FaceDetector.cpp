#include "Components/Kallidor/FaceDetector.h"

#include "Components/Kallidor/FaceSettings.h"

#include "Main/core/io/FileFunctions.h"

namespace
{
constexpr size_t kItemLength = 3;

// The whole file, or nothing when it cannot be opened, read, or is larger than any level.
std::optional<std::vector<uint8_t>> ReadLevelBytes(const std::string& path)
{
    const int file = FileOpen(path.c_str(), eFileRead);
    if (file <= 0)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes;
    const int64_t size = FileLength(file);
    if (size >= 0 && static_cast<uint64_t>(size) <= kMaxLevelFileBytes)
    {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        if (data.empty() || FileRead(file, data.data(), static_cast<unsigned>(data.size())) == static_cast<int>(size))
            bytes = std::move(data);
    }
    FileClose(file);
    return bytes;
}

int PlaneOf(char letter)
{
    return letter == 'Y' ? 0 : letter == 'U' ? 1 : 2;
}
} // namespace

bool CFaceDetector::Load(const CFaceSettings& settings, int count, int width)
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
        AddLevel(std::make_unique<CFaceLevel>(std::move(*features), PlaneOf(item[2])), width);
    }
    return true;
}

void CFaceDetector::AddLevel(std::unique_ptr<CFaceLevel> level, int width)
{
    level->Rescale(width);
    m_levels.push_back(std::move(level));
}

bool CFaceDetector::Rescale(int width)
{
    bool made = false;
    for (auto& level : m_levels)
        made = level->Rescale(width) || made;
    return made;
}

bool CFaceDetector::UsesPlane(int plane) const
{
    for (const auto& level : m_levels)
        if (level->Plane() == plane)
            return true;
    return false;
}
