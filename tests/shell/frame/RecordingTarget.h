#pragma once

// A command-line target that writes down what it was asked for, one text per action:
// "drive:PATH", "disc:PATH", "hmd:PATH", "hws:PATH", "files:NAME|NAME...".

#include "Main/shell/app/CommandLine.h"

#include <functional>
#include <map>
#include <string>

class CRecordingTarget : public ICommandLineTarget
{
public:
    // Each action goes to the sink; without one they are joined with " / " in `actions`.
    explicit CRecordingTarget(std::function<void(const std::string&)> sink = nullptr) : m_sink(std::move(sink)) {}
    virtual ~CRecordingTarget() = default;

    void ImportFromDrive(const std::string& root) override { Add("drive:" + root); }
    void ImportDisc(const std::string& path) override { Add("disc:" + path); }
    void SwitchLibrary(const std::string& path) override { Add("hmd:" + path); }
    void OpenProjectFile(const std::string& path) override { Add("hws:" + path); }
    void ImportFiles(std::unique_ptr<CStringArray> names) override
    {
        std::string text = "files:";
        for (int i = 0; i < names->usedCount; ++i)
            text += std::string(i ? "|" : "") + (names->At(i) ? names->At(i) : "(null)");
        Add(text);
    }
    // The kinds a test gives its paths; every other path is neither a drive nor a disc.
    int ImportPathKind(const char* path) override
    {
        auto kind = kinds.find(path);
        return kind == kinds.end() ? 0 : kind->second;
    }

    std::map<std::string, int> kinds;
    std::string actions;

private:
    void Add(const std::string& action)
    {
        if (m_sink)
            m_sink(action);
        else
            actions += (actions.empty() ? "" : " / ") + action;
    }

    std::function<void(const std::string&)> m_sink;
};
