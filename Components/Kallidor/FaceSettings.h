#pragma once

#include <string>

// The library's settings, read once from "Kallidor.cfg" (section "MAIN") in the library's folder.
// Members not used by detection are read and kept all the same.
struct CFaceSettings
{
    std::string settingsPath;
    int currentTHLevel = 1;     // levels SearchFace builds: the first items of yuvOrderString
    int trainScaleID = 0;       // the largest window-size index scanned is
    int trainScaleNumb = 0;     //   trainScaleID + trainScaleNumb - 1
    int width = 4;
    int height = 4;
    int stepXLow = 7;           // window-size index below which the horizontal step is 1
    int stepYLow = 7;
    int stepXHigh = 14;         // index from which the horizontal step is 3 (2 between)
    int stepYHigh = 10;
    int yuvPlane = 0;
    std::string yuvString = "YUV";
    std::string yuvOrderString; // 3-character items, one per level: file name part, plane letter third
    std::string levelFolder;

    // Reads "Kallidor.cfg" from folder (no trailing slash); a missing file or key keeps the default.
    void Load(const std::string& folder);

    // Window-size indices scanned, from LargestScale() down to 0; -1 when none.
    int LargestScale() const;
};
