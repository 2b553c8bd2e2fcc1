#include "Main/sequence/slideshow/SlideshowAlbums.h"

#include "Main/effects/transitions/Transition.h"
#include "Main/media/readers/AudioStreamReader.h"
#include "Platform/base/Profile.h"

#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <system_error>

namespace {

// The transitions by type number, as the album lists them.
constexpr const char* kTransitionNames[] = {
    "Soft wipe from the left", "Soft wipe from the right", "Soft wipe from the top", "Soft wipe from the bottom",
    "Wide soft wipe from the left", "Wide soft wipe from the right", "Wide soft wipe from the top",
    "Wide soft wipe from the bottom", "Cover from the left", "Cover from the right", "Cover from the top",
    "Cover from the bottom", "Bands opening", "Columns opening", "Cross", "Diamond in", "Diamond out",
    "Zoom in", "Zoom out", "Box", "Cross-fade", "Circle", "Four circles", "Blinds across", "Blinds down",
    "Blinds, fine across", "Blinds, fine down", "Triangle up", "Triangle down", "Triangle left", "Triangle right",
    "Wedge up", "Wedge down", "Wedge left", "Wedge right", "Rotate left", "Rotate right", "Push to the left",
    "Push to the right", "Push up", "Push down", "Stretch from the left", "Stretch from the right",
    "Stretch from the top", "Stretch from the bottom", "Squeeze to the left", "Squeeze to the right",
    "Squeeze up", "Squeeze down", "Corner box, top left", "Corner box, top right", "Corner box, bottom left",
    "Corner box, bottom right", "Quadrants in", "Quadrants out", "Split slide across", "Split slide down",
    "Split slide in across", "Split slide in down",
};

static_assert(std::size(kTransitionNames) == kTransitionTypeCount, "one name per transition type");

std::uint32_t MeasureAudio(const char* path)
{
    CAudioStreamReader reader(path);
    if (reader.GetState() != 1 || FAILED(reader.PrepareRead(4096)))
        return 0;
    const std::int64_t ms = reader.GetDuration();
    return ms > 0 && ms < 0xFFFFFFFFll ? static_cast<std::uint32_t>(ms) : 0;
}

bool IsFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

std::vector<int> ParseCommaIntList(const std::string& text, std::size_t most)
{
    std::vector<int> numbers;
    const char* p = text.c_str();
    while (*p && numbers.size() < most) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < -0x7FFFFFFFL || n > 0x7FFFFFFFL)
            break;
        numbers.push_back(static_cast<int>(n));
        p = *end == ',' ? end + 1 : end;
    }
    return numbers;
}

std::string FormatCommaIntList(const std::vector<int>& numbers)
{
    std::string text;
    for (int n : numbers)
        text += std::to_string(n) + ",";
    return text;
}

// ---- transitions

CTransitionAlbum::CTransitionAlbum()
{
    int type = 0;
    for (const char* name : kTransitionNames) {
        SAlbumEntry entry;
        entry.id = type++;
        entry.name = name;
        m_entries.push_back(std::move(entry));
    }
}

void CTransitionAlbum::SetCheckedPositions(const std::vector<int>& positions)
{
    for (SAlbumEntry& entry : m_entries)
        entry.checked = false;
    for (int i : positions)
        if (i >= 0 && static_cast<std::size_t>(i) < m_entries.size())
            m_entries[static_cast<std::size_t>(i)].checked = true;
}

std::vector<int> CTransitionAlbum::CheckedPositions() const
{
    std::vector<int> positions;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].checked)
            positions.push_back(static_cast<int>(i));
    return positions;
}

std::vector<int> CTransitionAlbum::CheckedTypes() const
{
    std::vector<int> types;
    for (const SAlbumEntry& entry : m_entries)
        if (entry.checked)
            types.push_back(entry.id);
    return types;
}

// ---- music

std::uint32_t (*CAudioAlbum::measure)(const char* path) = &MeasureAudio;

CAudioAlbum::CAudioAlbum(std::string cfgPath, bool writeBack) : m_path(std::move(cfgPath)), m_writeBack(writeBack)
{
    const char* file = m_path.c_str();
    const int total = GetPrivateProfileInt("Main", "Total", 0, file);
    for (int i = 0; i < total && i < 10000; ++i) {
        const std::string section = "Audio" + std::to_string(i);
        SAlbumEntry entry;
        GetPrivateProfileString(section.c_str(), "Path", "", entry.path, file);
        const int duration = GetPrivateProfileInt(section.c_str(), "Duration", 0, file);
        if (!IsFile(entry.path) || duration <= 0)
            continue;
        entry.duration = static_cast<std::uint32_t>(duration);
        entry.name = std::filesystem::path(entry.path).filename().string();
        entry.id = static_cast<int>(m_entries.size());
        m_entries.push_back(std::move(entry));
    }
    std::string nodes;
    GetPrivateProfileString("Main", "Nodes", "", nodes, file);
    if (nodes.size() > 259)
        nodes.resize(259);
    for (int n : ParseCommaIntList(nodes, 99))
        if (n >= 0 && static_cast<std::size_t>(n) < m_entries.size())
            m_entries[static_cast<std::size_t>(n)].checked = true;
}

CAudioAlbum::~CAudioAlbum()
{
    if (m_writeBack)
        Save();
}

bool CAudioAlbum::AddFile(const std::string& path)
{
    if (!IsFile(path))
        return false;
    for (const SAlbumEntry& entry : m_entries)
        if (entry.path == path)
            return false;
    const std::uint32_t duration = measure ? measure(path.c_str()) : 0;
    if (duration == 0)
        return false;
    SAlbumEntry entry;
    entry.path = path;
    entry.duration = duration;
    entry.name = std::filesystem::path(path).filename().string();
    entry.id = static_cast<int>(m_entries.size());
    m_entries.push_back(std::move(entry));
    return true;
}

void CAudioAlbum::Remove(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size())
        return;
    m_entries.erase(m_entries.begin() + index);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].id = static_cast<int>(i);
}

std::vector<std::string> CAudioAlbum::CheckedPaths() const
{
    std::vector<std::string> paths;
    for (const SAlbumEntry& entry : m_entries)
        if (entry.checked && IsFile(entry.path))
            paths.push_back(entry.path);
    return paths;
}

void CAudioAlbum::Save() const
{
    if (m_path.empty())
        return;
    const char* file = m_path.c_str();
    // The sections of entries removed meanwhile go with the old count.
    const int old = GetPrivateProfileInt("Main", "Total", 0, file);
    for (int i = static_cast<int>(m_entries.size()); i < old && i < 10000; ++i)
        WritePrivateProfileString(("Audio" + std::to_string(i)).c_str(), nullptr, nullptr, file);
    std::vector<int> checked;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const std::string section = "Audio" + std::to_string(i);
        WritePrivateProfileString(section.c_str(), "Path", m_entries[i].path.c_str(), file);
        WritePrivateProfileString(section.c_str(), "Duration", std::to_string(m_entries[i].duration).c_str(), file);
        if (m_entries[i].checked && checked.size() < 99)
            checked.push_back(static_cast<int>(i));
    }
    WritePrivateProfileString("Main", "Total", std::to_string(m_entries.size()).c_str(), file);
    WritePrivateProfileString("Main", "Nodes", FormatCommaIntList(checked).c_str(), file);
}
