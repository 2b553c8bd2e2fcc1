#pragma once

// UI texts as a test sets them, registered as the application's resources for the test's scope:
// every text a test names by number, the others "#<number>". Skin pictures come from the program
// folder when the build made it.

#include "Main/core/image/RasterImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "tests/support/TestResources.h"

#include <cstring>
#include <map>
#include <string>

class CFakeTexts : public IAppResources
{
public:
    explicit CFakeTexts(std::map<unsigned, std::string> texts) : m_texts(std::move(texts)), m_before(&AppResources())
    {
        SetAppResources(this);
    }
    ~CFakeTexts() { SetAppResources(m_before); }

    const std::string& GetUIFolder() const override { return m_before->GetUIFolder(); }
    const std::string& GetDataFolder() const override { return m_before->GetDataFolder(); }
    LanguageModule* GetLanguageModule() const override { return nullptr; }
    int GetLanguageNumber() const override { return 0; }
    const char* LoadUIString(unsigned id, char* buffer) override
    {
        static char shared[260];
        char* out = buffer ? buffer : shared;
        auto it = m_texts.find(id);
        const std::string text = it == m_texts.end() ? "#" + std::to_string(id) : it->second;
        std::strncpy(out, text.c_str(), 259);
        out[259] = 0;
        return out;
    }
    std::unique_ptr<CRasterImage> LoadSkinImage(const char* name) override { return m_before->LoadSkinImage(name); }
    std::string DataPath(const char* fileName) const override { return m_before->DataPath(fileName); }
    std::string LocalizedPath(const char* name, const char* suffix) const override
    {
        return m_before->LocalizedPath(name, suffix);
    }

private:
    std::map<unsigned, std::string> m_texts;
    IAppResources* m_before;
};
