// Every test program runs without a display or a sound device. The discovered tests of CTest keep
// only the first variable of a list given as their environment, so the defaults are set here,
// before main; a value the caller set stays. The ffmpeg the tests run to make their inputs is the
// one in TAVELOR_ONE_THREAD_TOOLS, which codes with one thread: the files are then the same on a
// machine of one core as on one of many.
#include <cstdlib>
#include <string>

namespace {

const bool kDefaultsSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const char* path = std::getenv("PATH");
    const std::string tools = TAVELOR_ONE_THREAD_TOOLS;
    setenv("PATH", (tools + ":" + (path ? path : "/usr/local/bin:/usr/bin:/bin")).c_str(), 1);
    return true;
}();

}  // namespace
