#pragma once

#include "Components/Kallidor/FaceLevel.h"

#include <memory>
#include <string>
#include <vector>

struct CFaceSettings;

// The cascade: levels tested in order, the first that rejects a window ends its test.
class CFaceDetector
{
public:
    static constexpr int kMaxLevels = 100;

    CFaceDetector() = default;

    // Loads the first count items of the settings' level list, each rescaled for rowWidth. Stops at
    // the first level file that is missing or malformed and answers whether all count levels loaded.
    bool Load(const CFaceSettings& settings, int count, int rowWidth);

    // Adds a level already built (tests, the data tool); it is rescaled for rowWidth.
    void AddLevel(std::unique_ptr<CFaceLevel> level, int rowWidth);

    int LevelCount() const { return static_cast<int>(m_levels.size()); }
    const CFaceLevel& Level(int i) const { return *m_levels[static_cast<size_t>(i)]; }

    // Which planes the levels read, by plane number.
    bool UsesPlane(int plane) const;

private:
    std::vector<std::unique_ptr<CFaceLevel>> m_levels;
};
