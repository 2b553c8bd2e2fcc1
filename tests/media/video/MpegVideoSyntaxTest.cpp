// MPEG video syntax the other streams leave out: quantiser matrices loaded in the sequence header
// and in the quantiser matrix extension, the lowest and highest intra DC precisions, extra
// information in picture and slice headers, MPEG-2's intra slice fields and user data after every
// header. ffmpeg writes the first two; the rest are written into its streams here, from the
// syntax of ISO/IEC 11172-2 and 13818-2, and must leave the pictures as they were, in our decoder
// and in ffmpeg's.
#include "MpegTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Made once with the stream's name: quantiser matrices whose every entry differs from the defaults.
const std::string kMatrices = [] {
    std::string intra, nonIntra;
    for (int i = 0; i < 64; ++i) {
        intra += (i ? "," : "") + std::to_string(8 + (i * 7) % 40);
        nonIntra += (i ? "," : "") + std::to_string(12 + (i * 5) % 50);
    }
    return " -intra_matrix " + intra + " -inter_matrix " + nonIntra;
}();

struct SSource
{
    const char* name;
    const char* options;
    bool mpeg2;
};

const SSource kSources[] = {
    {"mpeg1_matrices", "-c:v mpeg1video -g 5 -bf 2 -q:v 4", false},
    {"mpeg2_matrices", "-c:v mpeg2video -g 5 -bf 2 -q:v 4", true},
    {"mpeg2_dc8", "-c:v mpeg2video -g 5 -bf 1 -q:v 2 -dc 8", true},
    {"mpeg2_dc9", "-c:v mpeg2video -g 5 -bf 1 -q:v 2 -dc 9", true},
    {"mpeg2_dc11", "-c:v mpeg2video -g 5 -bf 1 -q:v 2 -dc 11", true},
};

std::filesystem::path MakeSource(const SSource& s)
{
    const auto path = TestFolder("syntax") / (std::string(s.name) + (s.mpeg2 ? ".m2v" : ".m1v"));
    const std::string matrices = std::string(s.name).find("matrices") != std::string::npos ? kMatrices : "";
    MakeWithFfmpeg(std::string("-f lavfi -i testsrc2=size=176x144:rate=25 -vf noise=alls=12:allf=t -frames:v 10 ")
                       + s.options + matrices + " -f " + (s.mpeg2 ? "mpeg2video" : "mpeg1video"),
                   path);
    return path;
}

TEST(MpegVideoSyntax, LoadedMatricesAndEveryDcPrecisionMatchFfmpeg)
{
    // Protects the matrices read from the sequence header (intra and non-intra, MPEG-1 and -2) and
    // intra DC precisions 8, 9 and 11 bits (10 is among the other streams): every plane of every
    // picture as ffmpeg decodes it.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const SSource& s : kSources) {
        SCOPED_TRACE(s.name);
        EXPECT_GE(WorstPsnrAgainstFfmpeg(MakeSource(s)), 45.0);
    }
}

class CBitReader
{
public:
    CBitReader(const std::vector<uint8_t>& bytes, size_t bitPosition) : m_bytes(bytes), m_pos(bitPosition) {}
    uint32_t Get(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++m_pos)
            v = v << 1 | (m_pos < m_bytes.size() * 8 ? (m_bytes[m_pos / 8] >> (7 - m_pos % 8)) & 1u : 0u);
        return v;
    }
    size_t Left() const { return m_bytes.size() * 8 > m_pos ? m_bytes.size() * 8 - m_pos : 0; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos;
};

class CBitWriter
{
public:
    void Put(uint32_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i, ++m_bits) {
            if (m_bits % 8 == 0)
                m_bytes.push_back(0);
            m_bytes.back() |= static_cast<uint8_t>(((v >> i) & 1) << (7 - m_bits % 8));
        }
    }
    // The rest of the reader's bits; the unit then ends at a byte boundary, zero-filled.
    std::vector<uint8_t> Finish(CBitReader& rest)
    {
        for (size_t left = rest.Left(); left > 0;) {
            const int n = static_cast<int>(std::min<size_t>(left, 24));
            Put(rest.Get(n), n);
            left -= static_cast<size_t>(n);
        }
        return m_bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_bits = 0;
};

// Each unit of an elementary stream from its start code to the next one.
std::vector<std::vector<uint8_t>> Units(const std::vector<uint8_t>& es)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1)
            starts.push_back(i);
    std::vector<std::vector<uint8_t>> units;
    for (size_t k = 0; k < starts.size(); ++k)
        units.emplace_back(es.begin() + static_cast<long>(starts[k]),
                           es.begin() + static_cast<long>(k + 1 < starts.size() ? starts[k + 1] : es.size()));
    return units;
}

// What is written into the stream.
struct SRewrite
{
    const char* name;
    bool pictureInformation; // extra_information_picture, two bytes
    bool sliceInformation;   // extra_information_slice, two bytes (MPEG-2: behind intra_slice_flag)
    bool userData;           // a user data unit after every header that may have one
    bool matrixExtension;    // the matrices moved into a quantiser matrix extension of each picture
};

std::vector<uint8_t> UserDataUnit()
{
    const std::string text = "Tavelor \x01\x02\x03 user data";
    std::vector<uint8_t> unit = {0, 0, 1, 0xB2};
    unit.insert(unit.end(), text.begin(), text.end());
    return unit;
}

std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& es, bool mpeg2, const SRewrite& r)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> matrices; // intra, then non-intra, in stream (zigzag) order
    auto append = [&](const std::vector<uint8_t>& unit) { out.insert(out.end(), unit.begin(), unit.end()); };
    for (const std::vector<uint8_t>& unit : Units(es)) {
        const uint8_t code = unit[3];
        const int extension = code == 0xB5 && unit.size() > 4 ? unit[4] >> 4 : -1;
        if (code == 0xB3 && r.matrixExtension) {
            // The sequence header keeps its fields but loads no matrix: the defaults, until each
            // picture's extension loads them again.
            CBitReader in(unit, 0);
            CBitWriter w;
            w.Put(in.Get(32), 32);
            w.Put(in.Get(31), 31); // sizes, aspect ratio, frame rate, bit rate
            w.Put(in.Get(31), 31); // marker, VBV buffer size, constrained parameters
            matrices.clear();
            for (int m = 0; m < 2; ++m) {
                EXPECT_EQ(in.Get(1), 1u) << "the source loads both matrices";
                for (int i = 0; i < 64; ++i)
                    matrices.push_back(static_cast<uint8_t>(in.Get(8)));
                w.Put(0, 1);
            }
            append(w.Finish(in));
        } else if (code == 0x00 && r.pictureInformation) {
            CBitReader in(unit, 0);
            CBitWriter w;
            w.Put(in.Get(32), 32);
            w.Put(in.Get(10), 10);
            const uint32_t type = in.Get(3);
            w.Put(type, 3);
            w.Put(in.Get(16), 16);
            if (type == 2 || type == 3)
                w.Put(in.Get(4), 4);
            if (type == 3)
                w.Put(in.Get(4), 4);
            EXPECT_EQ(in.Get(1), 0u) << "ffmpeg writes no extra information";
            for (uint32_t byte : {0xA5u, 0x3Cu})
                w.Put(1, 1), w.Put(byte, 8);
            w.Put(0, 1);
            append(w.Finish(in));
        } else if (code >= 0x01 && code <= 0xAF && r.sliceInformation) {
            CBitReader in(unit, 0);
            CBitWriter w;
            w.Put(in.Get(32), 32);
            w.Put(in.Get(5), 5); // quantiser_scale_code
            EXPECT_EQ(in.Get(1), 0u) << "ffmpeg writes no extra information";
            if (mpeg2)
                w.Put(1, 1), w.Put(0, 1), w.Put(0, 7); // intra_slice_flag, intra_slice, reserved_bits
            for (uint32_t byte : {0x5Au, 0xC3u})
                w.Put(1, 1), w.Put(byte, 8);
            w.Put(0, 1);
            append(w.Finish(in));
        } else {
            append(unit);
        }
        // Behind the headers that may be followed by user data: MPEG-2's sequence extension (not the
        // sequence header itself), GOP, MPEG-1's picture header, MPEG-2's picture coding extension.
        const bool pictureEnd = mpeg2 ? extension == 8 : code == 0x00;
        if (r.matrixExtension && extension == 8) {
            CBitWriter w;
            w.Put(0x1B5, 32);
            w.Put(3, 4);
            for (int m = 0; m < 2; ++m) {
                w.Put(1, 1);
                for (int i = 0; i < 64; ++i)
                    w.Put(matrices[static_cast<size_t>(m * 64 + i)], 8);
            }
            w.Put(0, 2); // no chroma matrices (4:2:0)
            std::vector<uint8_t> none;
            CBitReader end(none, 0);
            append(w.Finish(end));
        }
        if (r.userData && ((mpeg2 ? extension == 1 : code == 0xB3) || code == 0xB8 || pictureEnd))
            append(UserDataUnit());
    }
    return out;
}

TEST(MpegVideoSyntax, WrittenInHeadersTheyChangeNoPicture)
{
    // Protects the walk over extra information (picture and slice headers, MPEG-2's intra slice
    // fields), user data and the quantiser matrix extension: each rewritten stream decodes to the
    // pictures of its source in our decoder, and in ffmpeg's, which shows it is a sound stream.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const SRewrite rewrites[] = {
        {"extra information in pictures", true, false, false, false},
        {"extra information in slices", false, true, false, false},
        {"user data", false, false, true, false},
        {"matrices in the quantiser matrix extension", false, false, false, true},
        {"everything", true, true, true, true},
    };
    // The rewritten streams are this process's own.
    const auto folder = std::filesystem::temp_directory_path() / ("tavelor-video-syntax-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct SRemove
    {
        std::filesystem::path path;
        ~SRemove()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } remove{folder};
    for (const SSource& s : {kSources[0], kSources[1]}) {
        SCOPED_TRACE(s.name);
        const auto source = MakeSource(s);
        const std::vector<uint8_t> original = ReadFileBytes(source);
        ASSERT_FALSE(original.empty());
        int width = 0, height = 0;
        const std::vector<SDecodedFrame> ours = DecodeAll(original, 0, &width, &height);
        const auto theirs = FfmpegFrames(source, width, height);
        ASSERT_EQ(ours.size(), 10u);
        ASSERT_EQ(theirs.size(), 10u);
        for (const SRewrite& r : rewrites) {
            if (r.matrixExtension && !s.mpeg2)
                continue;
            SCOPED_TRACE(r.name);
            const std::vector<uint8_t> rewritten = Rewrite(original, s.mpeg2, r);
            ASSERT_GT(rewritten.size(), original.size());
            const auto path = folder / (std::string(s.name) + "-" + std::to_string(&r - rewrites) + (s.mpeg2 ? ".m2v" : ".m1v"));
            {
                std::ofstream file(path, std::ios::binary);
                file.write(reinterpret_cast<const char*>(rewritten.data()), static_cast<std::streamsize>(rewritten.size()));
            }
            const std::vector<SDecodedFrame> again = DecodeAll(rewritten, 0);
            ASSERT_EQ(again.size(), ours.size());
            for (size_t f = 0; f < ours.size(); ++f) {
                EXPECT_EQ(again[f].y, ours[f].y) << "picture " << f;
                EXPECT_EQ(again[f].u, ours[f].u) << "picture " << f;
                EXPECT_EQ(again[f].v, ours[f].v) << "picture " << f;
            }
            EXPECT_EQ(FfmpegFrames(path, width, height), theirs);
        }
    }
}

} // namespace
