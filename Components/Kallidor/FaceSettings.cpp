#include "Components/Kallidor/FaceSettings.h"

#include "Components/Kallidor/LevelFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

namespace
{
constexpr const char* kSection = "MAIN";

// FIXME: read through the shared private-profile functions once they are in the utility library.
class CMainSection
{
public:
    explicit CMainSection(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        bool inside = false;
        while (std::getline(in, line))
        {
            const std::string text = Trim(line);
            if (text.empty() || text[0] == ';')
                continue;
            if (text.front() == '[')
            {
                const size_t end = text.find(']');
                inside = end != std::string::npos && Lower(Trim(text.substr(1, end - 1))) == Lower(kSection);
                continue;
            }
            const size_t eq = text.find('=');
            if (inside && eq != std::string::npos)
                m_values.emplace(Lower(Trim(text.substr(0, eq))), Trim(text.substr(eq + 1)));
        }
    }

    int Int(const char* key, int fallback) const
    {
        const auto it = m_values.find(Lower(key));
        if (it == m_values.end())
            return fallback;
        return static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
    }

    std::string String(const char* key, const char* fallback) const
    {
        const auto it = m_values.find(Lower(key));
        return it == m_values.end() ? fallback : it->second;
    }

private:
    static std::string Trim(const std::string& s)
    {
        const size_t first = s.find_first_not_of(" \t\r\n");
        if (first == std::string::npos)
            return {};
        return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    }
    static std::string Lower(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    }

    std::map<std::string, std::string> m_values;
};
} // namespace

void CFaceSettings::Load(const std::string& folder)
{
    settingsPath = folder + "/Kallidor.cfg";
    levelFolder = folder + "/Level";
    const CMainSection ini(settingsPath);
    // The text fields keep the sizes of their stored form: a longer value is cut, never overrun.
    yuvOrderString = ini.String("YUVOrderString", "").substr(0, 299);
    width = ini.Int("WIDTH", 4);
    height = ini.Int("HEIGHT", 4);
    currentTHLevel = ini.Int("CurrentTHLevel", 1);
    trainScaleID = ini.Int("TrainScaleID", 0);
    trainScaleNumb = ini.Int("TrainScaleNumb", 0);
    yuvPlane = ini.Int("YUVPlane", 0);
    yuvString = ini.String("YUVString", "YUV").substr(0, 15);
    stepXLow = ini.Int("StepXLow", 7);
    stepYLow = ini.Int("StepYLow", 7);
    stepXHigh = ini.Int("StepXHigh", 14);
    stepYHigh = ini.Int("StepYHigh", 10);
}

int CFaceSettings::LargestScale() const
{
    // Computed in 64 bits: two large values from the file must not wrap into a small index.
    const long long largest = static_cast<long long>(trainScaleID) + trainScaleNumb - 1;
    return static_cast<int>(std::clamp<long long>(largest, -1, kWindowSizeCount - 1));
}
