#pragma once

// A private home for one test: HOME and the XDG folders point into a temporary folder, theApp's
// data folder is its Dravisk folder, and everything is put back afterwards.

#include "Main/shell/app/MediaApp.h"
#include "Platform/base/Profile.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <map>
#include <string>

class CPrivateHome
{
public:
    CPrivateHome()
        : m_home("HOME", m_folder.Path().c_str()),
          m_config("XDG_CONFIG_HOME", (m_folder.Path() + "/config").c_str()),
          m_data("XDG_DATA_HOME", (m_folder.Path() + "/data").c_str()),
          m_runtime("XDG_RUNTIME_DIR", m_folder.Path().c_str())
    {
        dataFolder = m_folder.Path() + "/data/Dravisk";
        std::filesystem::create_directories(dataFolder);
        theApp.dataFolder = dataFolder;
        FlushProfileCache();
    }
    ~CPrivateHome()
    {
        theApp.dataFolder.clear();
        FlushProfileCache();
    }
    CPrivateHome(const CPrivateHome&) = delete;
    CPrivateHome& operator=(const CPrivateHome&) = delete;

    const std::string& Path() const { return m_folder.Path(); }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }

    std::string dataFolder;

private:
    CTempFolder m_folder;
    CScopedEnv m_home;
    CScopedEnv m_config;
    CScopedEnv m_data;
    CScopedEnv m_runtime;
};

// Every "section.key" of a settings file as Python's configparser reads it (strict: a repeated
// section or key is an error, which leaves the map empty with "!error" set).
inline std::map<std::string, std::string> ReadWithConfigParser(const std::string& path)
{
    const char* script =
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None, strict=True)\n"
        "c.optionxform = str\n"
        "try:\n"
        "    c.read(sys.argv[1], encoding='utf-8')\n"
        "except Exception as e:\n"
        "    print('!error\\t' + type(e).__name__); sys.exit(0)\n"
        "for s in c.sections():\n"
        "    for k, v in c.items(s):\n"
        "        print(s + '.' + k + '\\t' + v)\n";
    std::string output = RunCommand("python3 -c " + ShellQuote(script) + " " + ShellQuote(path));
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        std::size_t tab = line.find('\t');
        if (tab != std::string::npos)
            values[line.substr(0, tab)] = line.substr(tab + 1);
        start = end + 1;
    }
    return values;
}
