#include "Main/core/display/WindowScreenFormat.h"
#include "Main/effects/captiontext/CaptionTextImage.h"

#include <gtest/gtest.h>

namespace {

// Test programs that draw captions install the caption texts' drawing and the screen's format as
// the program does at start-up.
class CaptionTextEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        InstallCaptionTextImages();
        SetScreenFormatSource(&WindowScreenFormat);
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new CaptionTextEnvironment);

} // namespace
