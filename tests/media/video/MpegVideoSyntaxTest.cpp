// MPEG video syntax the other streams leave out: quantiser matrices loaded in the sequence header
// and in the quantiser matrix extension, the lowest and highest intra DC precisions, extra
// information in picture and slice headers, MPEG-2's intra slice fields and user data after every
// header, field pictures with their motion (field, 16 x 8 and dual prime) and concealment motion
// vectors. ffmpeg writes the first two; the header fields are written into its streams here, from
// the syntax of ISO/IEC 11172-2 and 13818-2, and must leave the pictures as they were, in our
// decoder and in ffmpeg's; field pictures, which no encoder at hand writes, are written whole.
#include "MpegTestSupport.h"

#include <gtest/gtest.h>

#include <random>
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
    // A start code at the next byte boundary.
    void StartCode(uint32_t code)
    {
        while (m_bits % 8)
            Put(0, 1);
        Put(0x100 | code, 32);
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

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

// ---- Field pictures ------------------------------------------------------------------------------

// An MPEG-2 stream of 64 x 128 frames, each coded as two field pictures of 4 x 4 macroblocks. In
// coding order: an I field (every macroblock with a concealment motion vector) and a P field
// predicted from it; two frames of P fields, the first with dual prime; then a frame of B fields
// shown between them. P macroblocks mix field prediction from either parity (in a second field
// also from the first), 16 x 8 prediction, dual prime and intra; B macroblocks field and 16 x 8
// prediction forward, backward or both, and intra. Border macroblocks take zero vectors, so no
// prediction reaches outside its reference field. Blocks carry their DC alone, and predicted
// macroblocks no residual, so every picture follows from the syntax alone.
class CFieldStreamWriter
{
public:
    static constexpr int kWidth = 64, kHeight = 128, kFrames = 4;

    std::vector<uint8_t> Write()
    {
        w.StartCode(0xB3);
        w.Put(kWidth, 12), w.Put(kHeight, 12), w.Put(1, 4), w.Put(3, 4); // square pixels, 25 Hz
        w.Put(5000, 18), w.Put(1, 1), w.Put(20, 10), w.Put(0, 1), w.Put(0, 2);
        w.StartCode(0xB5);
        w.Put(1, 4), w.Put(0x48, 8), w.Put(0, 1), w.Put(1, 2); // Main@Main, interlaced, 4:2:0
        w.Put(0, 2), w.Put(0, 2), w.Put(0, 12), w.Put(1, 1), w.Put(0, 8), w.Put(0, 1), w.Put(0, 7);
        w.StartCode(0xB8);
        w.Put(0, 12), w.Put(1, 1), w.Put(0, 12), w.Put(1, 1), w.Put(0, 1); // time code 0, closed GOP
        // Coding order; the B frame is shown second to last.
        const struct {
            int shown, type;
            bool dualPrime;
        } frames[kFrames] = {{0, 1, false}, {1, 2, true}, {3, 2, false}, {2, 3, false}};
        for (const auto& f : frames)
            for (int field = 0; field < 2; ++field)
                Picture(f.shown, f.type == 1 && field == 1 ? 2 : f.type, field, f.dualPrime, &f == frames);
        w.StartCode(0xB7);
        return w.Bytes();
    }

private:
    enum EKind { eIntra, eField, eSixteenByEight, eDualPrime };

    void Picture(int shown, int type, int field, bool dualPrime, bool firstFrame)
    {
        const bool intra = type == 1;
        w.StartCode(0x00);
        w.Put(static_cast<uint32_t>(shown), 10), w.Put(static_cast<uint32_t>(type), 3), w.Put(0xFFFF, 16);
        if (type >= 2)
            w.Put(0, 1), w.Put(7, 3); // full_pel_forward_vector, forward_f_code
        if (type == 3)
            w.Put(0, 1), w.Put(7, 3);
        w.Put(0, 1);
        w.StartCode(0xB5);
        const uint32_t backwardFCode = type == 3 ? 1 : 15;
        w.Put(8, 4), w.Put(1, 4), w.Put(1, 4), w.Put(backwardFCode, 4), w.Put(backwardFCode, 4);
        w.Put(0, 2), w.Put(field == 0 ? 1 : 2, 2); // DC precision 8 bits; top or bottom field
        w.Put(0, 1), w.Put(0, 1), w.Put(intra, 1); // top_field_first, frame_pred_frame_dct, concealment
        w.Put(0, 5), w.Put(0, 1), w.Put(0, 1); // quantiser, scan, repeat, chroma_420_type, progressive_frame
        // The second field of the first frame has only the first field to predict from.
        const bool onlyFirstField = firstFrame && field == 1;
        for (int row = 0; row < 4; ++row) {
            w.StartCode(static_cast<uint32_t>(row + 1));
            w.Put(8, 5), w.Put(0, 1); // quantiser_scale_code, no extra information
            ResetPredictors();
            std::fill(&m_pmv[0][0][0], &m_pmv[0][0][0] + 8, 0);
            for (int column = 0; column < 4; ++column) {
                const bool border = row == 0 || row == 3 || column == 0 || column == 3;
                EKind kind = eField;
                if (intra)
                    kind = eIntra;
                else if (!border)
                    kind = static_cast<EKind>(Random(0, type == 2 && dualPrime && !onlyFirstField ? 3 : 2));
                Macroblock(kind, type, border, onlyFirstField);
            }
        }
    }

    void Macroblock(EKind kind, int type, bool border, bool onlyFirstField)
    {
        w.Put(1, 1); // macroblock_address_increment 1
        auto select = [&] { return static_cast<uint32_t>(onlyFirstField ? 0 : Random(0, 1)); };
        auto vector = [&] { return border ? 0 : Random(-3, 3); };
        if (kind == eIntra) {
            if (type == 1) {
                w.Put(1, 1);
                // Concealment: a field vector and a marker bit; the vector is the next predictor.
                w.Put(static_cast<uint32_t>(Random(0, 1)), 1);
                Vector(0, 0, Random(-3, 3), Random(-3, 3));
                CopyPredictor(0);
                w.Put(1, 1);
            } else {
                w.Put(3, 5);
                std::fill(&m_pmv[0][0][0], &m_pmv[0][0][0] + 8, 0);
            }
            for (int b = 0; b < 6; ++b) {
                Dc(b < 4 ? 0 : b - 3, Random(24, 232));
                w.Put(2, 2); // end of block
            }
            return;
        }
        // Predicted, nothing coded: P forward; B forward, backward or both.
        int directions = 1;
        if (type == 2) {
            w.Put(1, 3);
        } else {
            directions = Random(1, 3);
            static constexpr uint32_t kBTypes[4][2] = {{0, 0}, {2, 4}, {2, 3}, {2, 2}};
            w.Put(kBTypes[directions][0], static_cast<int>(kBTypes[directions][1]));
        }
        ResetPredictors();
        w.Put(kind == eField ? 1 : kind == eSixteenByEight ? 2 : 3, 2);
        for (int s = 0; s < 2; ++s) {
            if (!(directions >> s & 1))
                continue;
            if (kind == eDualPrime) {
                Vector(0, s, vector(), vector(), true);
                CopyPredictor(s);
                continue;
            }
            for (int r = 0; r < (kind == eSixteenByEight ? 2 : 1); ++r) {
                w.Put(select(), 1);
                Vector(r, s, vector(), vector());
            }
            if (kind == eField)
                CopyPredictor(s);
        }
    }

    // A vector of prediction r, direction s coded against its predictor, f_code 1 (no residual).
    void Vector(int r, int s, int x, int y, bool dualPrime = false)
    {
        static constexpr uint32_t kCodes[8][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {3, 6}, {5, 7}, {4, 7}, {3, 7}};
        for (int t = 0; t < 2; ++t) {
            const int value = t == 0 ? x : y;
            const int delta = value - m_pmv[r][s][t];
            const int size = std::abs(delta);
            w.Put(kCodes[size][0], static_cast<int>(kCodes[size][1]));
            if (delta != 0)
                w.Put(delta < 0, 1);
            m_pmv[r][s][t] = value;
            if (dualPrime) {
                const int dmv = Random(-1, 1);
                w.Put(dmv == 0 ? 0 : dmv > 0 ? 2 : 3, dmv == 0 ? 1 : 2);
            }
        }
    }

    // One vector of a direction predicts both of the next macroblock's.
    void CopyPredictor(int s) { m_pmv[1][s][0] = m_pmv[0][s][0], m_pmv[1][s][1] = m_pmv[0][s][1]; }

    // An intra DC coefficient as a difference from the component's predictor (8-bit precision).
    void Dc(int component, int value)
    {
        static constexpr uint32_t kLuma[12][2] = {{4, 3}, {0, 2}, {1, 2}, {5, 3}, {6, 3}, {14, 4},
                                                  {30, 5}, {62, 6}, {126, 7}, {254, 8}, {510, 9}, {511, 9}};
        static constexpr uint32_t kChroma[12][2] = {{0, 2}, {1, 2}, {2, 2}, {6, 3}, {14, 4}, {30, 5},
                                                    {62, 6}, {126, 7}, {254, 8}, {510, 9}, {1022, 10}, {1023, 10}};
        const int difference = value - m_dc[component];
        m_dc[component] = value;
        int size = 0;
        while ((1 << size) <= std::abs(difference))
            ++size;
        const auto& code = component == 0 ? kLuma[size] : kChroma[size];
        w.Put(code[0], static_cast<int>(code[1]));
        if (size > 0)
            w.Put(static_cast<uint32_t>(difference > 0 ? difference : difference + (1 << size) - 1), size);
    }

    void ResetPredictors() { std::fill(std::begin(m_dc), std::end(m_dc), 128); }
    int Random(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    CBitWriter w;
    std::mt19937 m_random{2027};
    int m_pmv[2][2][2] = {}; // [r][s][t]
    int m_dc[3] = {};
};

TEST(MpegVideoSyntax, FieldPicturesMatchFfmpeg)
{
    // Protects field pictures: their lines in the frame, I, P and B fields, prediction from either
    // parity and from the first field of the same frame, 16 x 8 and dual-prime motion, intra
    // macroblocks among them, and the concealment motion vectors of an I field.
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::vector<uint8_t> stream = CFieldStreamWriter().Write();
    const auto path = std::filesystem::temp_directory_path() / ("tavelor-fields-" + std::to_string(::getpid()) + ".m2v");
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
    int width = 0, height = 0;
    const auto ours = DecodeAll(stream, 0, &width, &height);
    const auto theirs = FfmpegFrames(path, width, height);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::filesystem::remove(path.string() + ".yuv", ignored);
    ASSERT_EQ(width, CFieldStreamWriter::kWidth);
    ASSERT_EQ(height, CFieldStreamWriter::kHeight);
    ASSERT_EQ(ours.size(), static_cast<size_t>(CFieldStreamWriter::kFrames));
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t f = 0; f < ours.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        for (double psnr : FramePsnr(ours[f], theirs[f], width, height))
            EXPECT_GE(psnr, 45.0);
    }
}

} // namespace
