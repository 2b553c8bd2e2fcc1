#pragma once

// The storyboard project's settings in SBProjSetting.cfg of the data folder: the output format, the
// default clip lengths, the editor's tab switches and the preview player's size. Reading limits the
// durations (a picture or title always outlasts the two transitions around it) and replaces an
// output type, TV system or frame size that no disc can take by the defaults, so a damaged file
// never reaches the encoder. Writing limits the durations the same way first.

#include "Main/media/readers/VideoStandards.h"

#include <cstdint>
#include <string>

class CStoryProjectSettings
{
public:
    explicit CStoryProjectSettings(const char* path);

    // Both answer 1.
    int LoadProjectSettings();
    int SaveProjectSettings();
    // Writes only the disc, the TV system and the frame size (the editor's choice as it is made).
    void SaveOutputFormat();

    // The lower bound m that a picture or title length is raised to for a transition length t.
    static std::int32_t MinimumClipDuration(std::int32_t transition);

    std::string path;
    // The disc and its TV system; the file counts them from 1 (1 DVD, 2 VCD, 3 SVCD; 1 NTSC, 2 PAL)
    // and 0 stands for none.
    eMpegPreset Type = eMpegPresetMpeg1;
    eTvSystem TVFormat = eTvNone;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t ImgDuration = 0;
    std::int32_t TransDuration = 0;
    std::int32_t TextClipDuration = 0;
    std::int32_t FieldID = 0;
    std::int32_t AddField = 0;
    std::int32_t TransitionRepeat = 0;
    std::int32_t EffectRepeat = 0;
    std::int32_t PlayerWidth = 320;
    std::int32_t PlayerHeight = 240;

private:
    void LimitDurations();
};
