#include "Platform/shell/MailHandoff.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (::access(file.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos)
            return false;
        rest.remove_prefix(colon + 1);
    }
}

// Runs the program with the arguments and waits: its exit code, -1 when it could not start. The
// first line of its output goes to `output` when asked (standard error is dropped).
int Run(std::vector<std::string> args, std::string* output)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (output) {
        if (::pipe(pipeFds) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(pipeFds[1]);
        char buffer[512];
        ssize_t n = 0;
        while (spawned == 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        const std::size_t line = output->find('\n');
        if (line != std::string::npos)
            output->resize(line);
    }
    if (spawned != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool IsMailHandoffAvailable()
{
    if (!OnPath("xdg-email"))
        return false;
    // The query is a shell script of a few dozen processes, and every refresh of the menus asks:
    // its answer stands for half a minute on the same PATH.
    static std::mutex lock;
    static std::string askedPath;
    static std::chrono::steady_clock::time_point askedAt;
    static bool answer = false;
    const char* path = std::getenv("PATH");
    const std::string currentPath = path ? path : "";
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(lock);
    if (currentPath == askedPath && askedAt.time_since_epoch().count() != 0 && now - askedAt < std::chrono::seconds(30))
        return answer;
    std::string handler;
    answer = Run({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, &handler) == 0 && !handler.empty();
    askedPath = currentPath;
    askedAt = now;
    return answer;
}

bool SendMailAttachments(const std::vector<std::string>& files)
{
    if (files.empty())
        return false;
    std::vector<std::string> args{"xdg-email"};
    for (const std::string& file : files) {
        args.push_back("--attach");
        args.push_back(file);
    }
    return Run(args, nullptr) == 0;
}
