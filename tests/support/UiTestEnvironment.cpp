#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/UiApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Windows need a display: Qt's offscreen platform is one that every machine has. Message boxes
// would wait for a person, so they answer OK.
class UiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(EnsureUiApplication());
        SetMessageBoxHook([](void*, const char*, const char*, UINT) { return IDOK; });
    }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

} // namespace
