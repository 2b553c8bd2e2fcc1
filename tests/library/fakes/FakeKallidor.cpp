// A stand-in for libkallidor.so whose faces are told by the test: TAVELOR_FAKE_FACES holds
// "left,top,right,bottom" rectangles separated by ";". It also counts how many callers are inside
// it at once, which the real library does not allow.

#include "Components/Kallidor/Kallidor.h"
#include "Main/core/image/Yuv.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<int> g_inside{0};
std::atomic<int> g_mostInside{0};
std::atomic<int> g_calls{0};
int g_lastWidth = 0;
int g_lastHeight = 0;

} // namespace

extern "C" {

int SearchFace(CYUV* picture, RECT* rects, int max)
{
    const int inside = ++g_inside;
    int most = g_mostInside.load();
    while (inside > most && !g_mostInside.compare_exchange_weak(most, inside)) {
    }
    ++g_calls;
    // Long enough for another thread to arrive while this one is inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    g_lastWidth = picture ? picture->width : 0;
    g_lastHeight = picture ? picture->height : 0;
    int found = 0;
    if (const char* text = std::getenv("TAVELOR_FAKE_FACES")) {
        int used = 0;
        RECT r;
        while (found < max && std::sscanf(text, "%d,%d,%d,%d%n", &r.left, &r.top, &r.right, &r.bottom, &used) == 4) {
            rects[found++] = r;
            text += used;
            if (*text == ';')
                ++text;
        }
    }
    --g_inside;
    return found;
}

__attribute__((visibility("default"))) void FakeKallidorStats(int* calls, int* mostInside, int* width, int* height)
{
    *calls = g_calls;
    *mostInside = g_mostInside;
    *width = g_lastWidth;
    *height = g_lastHeight;
}
}
