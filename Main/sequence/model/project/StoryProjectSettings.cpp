/*
 * Carries the settings between the object's public fields and a profile file, one key for each
 * field, spread over three sections. Loading reads with a default for each key, then puts right
 * what it read before the caller sees it: first the disc, TV system and frame size, then the
 * durations. Saving writes the fields as they stand, apart from limiting the durations. The disc
 * and TV system pass through the two tables below in both directions, so the order of a table is
 * part of the file format.
 */
#include "Main/sequence/model/project/StoryProjectSettings.h"

#include "Platform/base/Profile.h"

#include <cstddef>
#include <string>

namespace {

constexpr char kProject[] = "ProjSetting";
constexpr char kVideoTab[] = "VideoTabWndSetting";
constexpr char kPlayer[] = "PlayerWndSetting";

// The file's numbers of the discs and TV systems, from 1 in this order.
constexpr eMpegPreset kFileDiscs[] = {eMpegPresetDvd, eMpegPresetVcd, eMpegPresetSvcd};
constexpr eTvSystem kFileTvSystems[] = {eTvNtsc, eTvPal};

// The file's number of a value: its place in the table from 1, 0 for one it does not hold.
template <typename T, std::size_t N>
std::int32_t FileNumber(const T (&table)[N], T value)
{
    // For example eMpegPresetVcd sits at i = 1 and gives 2, while eMpegPresetMpeg1 is not in the
    // disc table and gives 0, which FileValue reads back as the DVD entry.
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == value)
            return static_cast<std::int32_t>(i + 1);
    return 0;
}

// The value of a file's number; the first one for a number outside the table.
template <typename T, std::size_t N>
T FileValue(const T (&table)[N], int number)
{
    // The file's 3 gives table[2]; 0, 4 or a negative number gives table[0].
    return number >= 1 && number <= static_cast<int>(N) ? table[number - 1] : table[0];
}

// Unsigned, so a negative value counts as above the upper bound.
std::int32_t Limit(std::int32_t value, std::uint32_t low, std::uint32_t high)
{
    // With the bounds 120 and 600000, a value of -5 turns into 4294967291 and comes back as
    // 600000, not as 120.
    const auto v = static_cast<std::uint32_t>(value);
    if (v < low)
        return static_cast<std::int32_t>(low);
    if (v > high)
        return static_cast<std::int32_t>(high);
    return value;
}

// The largest frame of the formats the movie output writes (PAL 720 x 576).
constexpr std::int32_t kMaxWidth = 720;
constexpr std::int32_t kMaxHeight = 576;

void WriteInt(const char* section, const char* key, std::int32_t value, const std::string& path)
{
    WritePrivateProfileString(section, key, std::to_string(value).c_str(), path.c_str());
}

} // namespace

CStoryProjectSettings::CStoryProjectSettings(const char* path)
    : path(path ? path : "")
{
}

std::int32_t CStoryProjectSettings::MinimumClipDuration(std::int32_t transition)
{
    // Transitions of 40, 999, 1000 and 3000 ms give 120, 2038, 3000 and 7000 ms.
    return static_cast<std::uint32_t>(transition) >= 1000 ? 2 * transition + 1000 : 2 * transition + 40;
}

void CStoryProjectSettings::LimitDurations()
{
    // The lower bound of 120 is what MinimumClipDuration gives for the shortest transition allowed
    // here, 2 * 40 + 40.
    ImgDuration = Limit(ImgDuration, 120, 600000);
    TransDuration = Limit(TransDuration, 40, 300000);
    TextClipDuration = Limit(TextClipDuration, 120, 600000);
}

int CStoryProjectSettings::LoadProjectSettings()
{
    const char* file = path.c_str();
    // Values no disc format takes would reach the encoder as they stand: the first disc and TV
    // system instead.
    Type = FileValue(kFileDiscs, GetPrivateProfileInt(kProject, "Type", 1, file));
    TVFormat = FileValue(kFileTvSystems, GetPrivateProfileInt(kProject, "TVFormat", 1, file));
    Width = GetPrivateProfileInt(kProject, "Width", 720, file);
    Height = GetPrivateProfileInt(kProject, "Height", 480, file);
    // Width and height are replaced as a pair: a stored 720 x 600 becomes 720 x 480, so a good
    // value is never combined with a default one.
    if (Width < 1 || Width > kMaxWidth || Height < 1 || Height > kMaxHeight) {
        Width = 720;
        Height = 480;
    }

    ImgDuration = GetPrivateProfileInt(kProject, "ImgDuration", 7000, file);
    TransDuration = GetPrivateProfileInt(kProject, "TransDuration", 3000, file);
    TextClipDuration = GetPrivateProfileInt(kProject, "TextClipDuration", 7000, file);
    // The limits come first, so the transition is at most 300000 when it is doubled. The
    // transition then keeps its length and the clips give way: a stored transition of 5000 with
    // pictures of 7000 raises the pictures to 11000.
    LimitDurations();
    const std::int32_t least = MinimumClipDuration(TransDuration);
    if (ImgDuration < least)
        ImgDuration = least;
    if (TextClipDuration < least)
        TextClipDuration = least;

    FieldID = GetPrivateProfileInt(kProject, "FieldID", 8, file);
    AddField = GetPrivateProfileInt(kProject, "AddField", 0, file) != 0;
    TransitionRepeat = GetPrivateProfileInt(kVideoTab, "TransitionRepeat", 0, file) != 0;
    EffectRepeat = GetPrivateProfileInt(kVideoTab, "EffectRepeat", 0, file) != 0;
    PlayerWidth = GetPrivateProfileInt(kPlayer, "PlayerWidth", 465, file);
    PlayerHeight = GetPrivateProfileInt(kPlayer, "PlayerHeight", 368, file);
    return 1;
}

void CStoryProjectSettings::SaveOutputFormat()
{
    WriteInt(kProject, "Type", FileNumber(kFileDiscs, Type), path);
    WriteInt(kProject, "TVFormat", FileNumber(kFileTvSystems, TVFormat), path);
    WriteInt(kProject, "Width", Width, path);
    WriteInt(kProject, "Height", Height, path);
}

int CStoryProjectSettings::SaveProjectSettings()
{
    // This changes the fields themselves, so afterwards the object holds the same durations as the
    // file.
    LimitDurations();
    WriteInt(kProject, "Type", FileNumber(kFileDiscs, Type), path);
    WriteInt(kProject, "TVFormat", FileNumber(kFileTvSystems, TVFormat), path);
    WriteInt(kProject, "Width", Width, path);
    WriteInt(kProject, "Height", Height, path);
    WriteInt(kProject, "ImgDuration", ImgDuration, path);
    WriteInt(kProject, "TransDuration", TransDuration, path);
    WriteInt(kProject, "TextClipDuration", TextClipDuration, path);
    WriteInt(kProject, "FieldID", FieldID, path);
    WriteInt(kProject, "AddField", AddField ? 1 : 0, path);
    WriteInt(kVideoTab, "TransitionRepeat", TransitionRepeat ? 1 : 0, path);
    WriteInt(kVideoTab, "EffectRepeat", EffectRepeat ? 1 : 0, path);
    WriteInt(kPlayer, "PlayerWidth", PlayerWidth, path);
    WriteInt(kPlayer, "PlayerHeight", PlayerHeight, path);
    return 1;
}
