#include "Main/library/items/MpegVideoItem.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/output/MovieFormats.h"
#include "tests/movie/output/MovieOutputTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// A clip is copied into a Video CD only when its streams declare no more than the disc carries:
// pictures of at most 1150000 bit/s in a VBV buffer of at most 40 KiB, and layer II sound of
// 224 kbit/s. Each limit is tried on both sides; the other kinds set none.
TEST(VideoCdCopy, OnlyStreamsWithinTheVideoCdsRatesAreCopied)
{
    struct SCase
    {
        const char* what;
        const char* video; // options of ffmpeg's MPEG-1 pictures
        const char* sound;
        bool copied;
    };
    const SCase cases[] = {
        {"the VCD's own rates", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a mp2 -b:a 224k", true},
        {"pictures below the rate", "-b:v 1000000 -maxrate 1000000 -minrate 1000000 -bufsize 327680",
         "-c:a mp2 -b:a 224k", true},
        {"pictures a step above the rate", "-b:v 1150400 -maxrate 1150400 -minrate 1150400 -bufsize 327680",
         "-c:a mp2 -b:a 224k", false},
        {"pictures of a variable rate", "-q:v 4", "-c:a mp2 -b:a 224k", false},
        {"a buffer a step larger", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 344064",
         "-c:a mp2 -b:a 224k", false},
        {"sound below the rate", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a mp2 -b:a 192k", false},
        {"sound above the rate", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a mp2 -b:a 256k", false},
        {"layer III sound of the rate", "-b:v 1150000 -maxrate 1150000 -minrate 1150000 -bufsize 327680",
         "-c:a libmp3lame -b:a 224k", false},
    };
    CTempFolder folder;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.Path(std::string(c.what) + ".mpg");
        int code = 0;
        const std::string said = RunCommand(
            "ffmpeg -nostdin -loglevel error -y -threads 1 -f lavfi -i testsrc2=s=352x288:r=25:d=1 -f lavfi -i "
            "sine=f=1000:r=44100:d=1 -ac 2 -ar 44100 -c:v mpeg1video -g 15 -bf 2 " +
                std::string(c.video) + " " + c.sound + " -f vcd -muxrate 1411200 -packetsize 2324 " +
                ShellQuote(path) + " 2>&1",
            &code);
        ASSERT_EQ(code, 0) << said;
        for (const eMpegPreset kind : {eMpegPresetVcd, eMpegPresetMpeg1}) {
            MediaFormat request;
            ASSERT_TRUE(MovieFormatOf(eMpegPresetVcd, eTvPal, &request));
            SetCopyLimits(kind, &request);
            CMpegVideoItem item(path.c_str(), 0, -1);
            std::uint32_t start = 0, length = 0;
            EXPECT_EQ(item.Open(eOpenPassThrough, &request, 0, 0xFFFFFFFFu, &start, &length) != 0,
                      c.copied || kind != eMpegPresetVcd)
                << (kind == eMpegPresetVcd ? "into a Video CD" : "without limits");
            item.Close();
        }
    }
}
