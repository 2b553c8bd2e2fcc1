#include "Components/Kallidor/FaceSettings.h"

#include "Components/Kallidor/LevelFile.h"

#include "Main/core/io/IniFunctions.h"

#include <algorithm>

namespace
{
constexpr const char* kSection = "MAIN";
} // namespace

void CFaceSettings::Load(const std::string& folder)
{
    settingsPath = folder + "/Kallidor.cfg";
    levelFolder = folder + "/Level";
    const char* ini = settingsPath.c_str();
    auto readInt = [ini](const char* key, int fallback) { return ReadIniInt(ini, kSection, key, fallback); };
    auto readString = [ini](const char* key, const char* fallback) {
        std::string value;
        ReadIniString(ini, kSection, key, fallback, value);
        return value;
    };
    // The text fields keep the sizes of their stored form: a longer value is cut, never overrun.
    yuvOrderString = readString("YUVOrderString", "").substr(0, 299);
    width = readInt("WIDTH", 4);
    height = readInt("HEIGHT", 4);
    currentTHLevel = readInt("CurrentTHLevel", 1);
    trainScaleID = readInt("TrainScaleID", 0);
    trainScaleNumb = readInt("TrainScaleNumb", 0);
    yuvPlane = readInt("YUVPlane", 0);
    yuvString = readString("YUVString", "YUV").substr(0, 15);
    stepXLow = readInt("StepXLow", 7);
    stepYLow = readInt("StepYLow", 7);
    stepXHigh = readInt("StepXHigh", 14);
    stepYHigh = readInt("StepYHigh", 10);
}

int CFaceSettings::LargestScale() const
{
    // Computed in 64 bits: two large values from the file must not wrap into a small index.
    const long long largest = static_cast<long long>(trainScaleID) + trainScaleNumb - 1;
    return static_cast<int>(std::clamp<long long>(largest, -1, kWindowSizeCount - 1));
}
