#include "Platform/shell/RevealInFileManager.h"

#include "Platform/shell/ShellOpen.h"

#include "Platform/base/HelperProcess.h"

std::string FileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

int RevealInFileManager(const char* path)
{
    if (!path || !*path)
        return 0;
    SHelperOptions options;
    options.limitMs = 2500;
    const SHelperResult asked =
        RunHelper({"dbus-send", "--session", "--print-reply=literal", "--reply-timeout=2000",
                   "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                   "org.freedesktop.FileManager1.ShowItems", "array:string:" + FileUri(path), "string:"},
                  options);
    // A wait that gave way to a termination signal asks nothing more: the program is closing.
    if (asked.Succeeded() || asked.end == eHelperLeftRunning)
        return 1;
    std::string folder = path;
    const std::size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    return ShellOpenWait(folder.c_str(), 3000);
}
