// Every test program runs without a display or a sound device. The discovered tests of CTest keep
// only the first variable of a list given as their environment, so the defaults are set here,
// before main; a value the caller set stays.
#include <cstdlib>

namespace {

const bool kDefaultsSet = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    return true;
}();

}  // namespace
