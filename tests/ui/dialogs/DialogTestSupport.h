#pragma once

// The English language module as the program's module and the dialogs' resource handle for one
// test, with the message boxes answered OK and their texts kept.

#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CEnglishDialogScope
{
public:
    CEnglishDialogScope()
    {
        std::string error;
        m_module.reset(LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error));
        EXPECT_NE(m_module, nullptr) << error;
        TestResources().languageModule = m_module.get();
        m_scope = std::make_unique<CResourceHandleScope>(m_module.get());
        Messages().clear();
        m_before = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
            Messages().push_back(text);
            return IDOK;
        });
    }
    ~CEnglishDialogScope()
    {
        SetMessageBoxHook(m_before);
        m_scope.reset();
        TestResources().languageModule = nullptr;
    }
    CEnglishDialogScope(const CEnglishDialogScope&) = delete;
    CEnglishDialogScope& operator=(const CEnglishDialogScope&) = delete;

    LanguageModule* Module() const { return m_module.get(); }
    // The texts of the message boxes shown since the scope began.
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static std::string Text(UINT id)
    {
        char text[260];
        return TestResources().LoadUIString(id, text);
    }

private:
    struct ModuleDeleter
    {
        void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
    };
    std::unique_ptr<LanguageModule, ModuleDeleter> m_module;
    std::unique_ptr<CResourceHandleScope> m_scope;
    MessageBoxHook m_before = nullptr;
};
