// The red-eye fix on 24-megapixel photos, each case in a child process of an optimised build: the
// answer, processor time and the peak memory the fix added to the picture's own.
//   bench_red_eye [rounds, default 5]        times are the best of the rounds, memory the most
//   bash bench/red_eye.sh
// The cases: a red wall over three quarters of the photo with the rectangle over the whole photo and
// over a part of the wall (both refused), and for comparison an eye with a pupil 200 pixels across
// and one 16 pixels across, each with the rectangle around the eye (both fixed).

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/RedEye.h"
#include "tests/support/RedEyeScenes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct SCase
{
    const char* name;
    int wall;          // 1: the red wall, 0: an eye
    int radius;        // the eye's pupil
    RECT rect;         // the wall's rectangle
};

// Painted red over the left three quarters, shaded from top to bottom, with the grain of a photo.
std::unique_ptr<CRasterImage> MakeWall()
{
    auto picture = std::make_unique<CRasterImage>(kWidth, kHeight, 32);
    std::uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            noise = noise * 1664525u + 1013904223u;
            const int n = static_cast<int>(noise >> 28) - 8;
            std::uint8_t* p = redeye::ScenePixel(picture.get(), x, y);
            const bool wall = x < 4500;
            p[0] = static_cast<std::uint8_t>((wall ? 40 : 120) + n);
            p[1] = static_cast<std::uint8_t>((wall ? 36 : 125) + n);
            p[2] = static_cast<std::uint8_t>((wall ? 190 - y / 100 : 130) + n);
            p[3] = 0;
        }
    return picture;
}

// The eye's scene in the middle of a photo of skin; the rectangle around the eye.
std::unique_ptr<CRasterImage> MakeEyePhoto(int radius, RECT* rect)
{
    const SRgbColor skin{246, 181, 153};
    auto picture = CRasterImage::CreateFilled(kWidth, kHeight, 32, &skin);
    const redeye::SScene scene = redeye::MakeEye(redeye::SEye{radius, 1, 10, 10});
    const int left = (kWidth - scene.picture->width) / 2, top = (kHeight - scene.picture->height) / 2;
    for (int y = 0; y < scene.picture->height; ++y)
        std::memcpy(redeye::ScenePixel(picture.get(), left, top + y), redeye::ScenePixel(scene.picture.get(), 0, y),
                    static_cast<std::size_t>(4 * scene.picture->width));
    *rect = RECT{scene.rect.left + left, scene.rect.top + top, scene.rect.right + left, scene.rect.bottom + top};
    return picture;
}

struct SResult
{
    int answer = -1;
    double cpuSeconds = 0;
    long peakKb = 0;
};

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

long PeakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The case in a child process, so that each starts with its own peak.
SResult RunInChild(const SCase& c)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeEnds[0]);
        RECT rect = c.rect;
        auto picture = c.wall ? MakeWall() : MakeEyePhoto(c.radius, &rect);
        SResult result;
        const long before = PeakKb();
        const double start = CpuSeconds();
        result.answer = FixRedEye(picture.get(), &rect);
        result.cpuSeconds = CpuSeconds() - start;
        result.peakKb = PeakKb() - before;
        const ssize_t written = write(pipeEnds[1], &result, sizeof result);
        _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(pipeEnds[1]);
    SResult result;
    if (child < 0 || read(pipeEnds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result))
        result = SResult{};
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const SCase cases[] = {
        {"red wall, rectangle over the whole photo", 1, 0, {0, 0, kWidth, kHeight}},
        {"red wall, rectangle of 1500 x 1000 on it", 1, 0, {1000, 1000, 2500, 2000}},
        {"eye, pupil 200 px across, rectangle around it", 0, 100, {}},
        {"eye, pupil 16 px across, rectangle around it", 0, 8, {}},
    };
    std::printf("%-48s %-8s %9s %14s\n", "24-megapixel photo", "answer", "cpu ms", "added peak MB");
    int failures = 0;
    for (const SCase& c : cases)
    {
        SResult best;
        best.cpuSeconds = 1e9;
        for (int round = 0; round < rounds; ++round)
        {
            const SResult r = RunInChild(c);
            best.answer = r.answer;
            best.cpuSeconds = std::min(best.cpuSeconds, r.cpuSeconds);
            best.peakKb = std::max(best.peakKb, r.peakKb);
        }
        failures += best.answer != (c.wall ? 0 : 1);
        std::printf("%-48s %-8s %9.1f %14.1f\n", c.name, best.answer == 1 ? "fixed" : best.answer == 0 ? "refused" : "FAILED",
                    best.cpuSeconds * 1000, best.peakKb / 1024.0);
    }
    std::printf("cpu: best of %d rounds; memory: the most the fix added to the process's peak (ru_maxrss)\n", rounds);
    return failures ? 1 : 0;
}
