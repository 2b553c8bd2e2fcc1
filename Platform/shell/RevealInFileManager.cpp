#include "Platform/shell/RevealInFileManager.h"

#include "Platform/shell/ShellOpen.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace {

// Runs the program and waits for it: true when it ended with status 0 within the time.
bool RunAndWait(char* const argv[], std::chrono::milliseconds limit)
{
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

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
    const std::string items = "array:string:" + FileUri(path);
    char program[] = "dbus-send";
    char session[] = "--session";
    char reply[] = "--print-reply=literal";
    char timeout[] = "--reply-timeout=2000";
    char destination[] = "--dest=org.freedesktop.FileManager1";
    char object[] = "/org/freedesktop/FileManager1";
    char method[] = "org.freedesktop.FileManager1.ShowItems";
    char startup[] = "string:";
    char* argv[] = {program, session, reply, timeout, destination, object, method, const_cast<char*>(items.c_str()),
                    startup, nullptr};
    if (RunAndWait(argv, std::chrono::milliseconds(2500)))
        return 1;
    std::string folder = path;
    const std::size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : folder.substr(0, slash);
    return ShellOpenWait(folder.c_str(), 3000);
}
