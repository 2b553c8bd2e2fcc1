#pragma once

// Helpers of the encoder tests: pictures made by ffmpeg, an engine run over them that keeps the
// stream, the access units and the reconstruction, and a scan of the stream's start codes.
#include "Main/core/image/Yuv.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/MpegEncoderEngine.h"
#include "tests/media/video/MpegTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using Frame = std::vector<uint8_t>; // w x h luma, then (w/2) x (h/2) Cb and Cr

// Frames of a Y4M file made by ffmpeg from `lavfi` (a filter graph producing yuv420p at w x h).
inline std::vector<Frame> FfmpegPictures(const std::string& name, const std::string& input, int w, int h, int count)
{
    auto path = TestFolder("encoder") / (name + "-" + std::to_string(w) + "x" + std::to_string(h) + "-" + std::to_string(count) + ".yuv");
    MakeWithFfmpeg(input + " -frames:v " + std::to_string(count) + " -f rawvideo -pix_fmt yuv420p", path);
    auto bytes = ReadFileBytes(path);
    const size_t size = static_cast<size_t>(w) * h * 3 / 2;
    std::vector<Frame> frames;
    for (size_t off = 0; off + size <= bytes.size(); off += size)
        frames.emplace_back(bytes.begin() + static_cast<long>(off), bytes.begin() + static_cast<long>(off + size));
    return frames;
}

// The committed still photo of 352 x 288 (tests/fixtures/encoder), one frame; empty when missing.
inline Frame StillPhoto()
{
    const auto bytes = ReadFileBytes(std::string(TAVELOR_FIXTURES) + "/encoder/still-352x288.yuv");
    return bytes.size() == 352u * 288 * 3 / 2 ? bytes : Frame{};
}

// A pan over a photo: w x h crops moving dx, dy samples per frame.
inline std::vector<Frame> PanPictures(int w, int h, int count, int dx = 2, int dy = 1)
{
    const std::string photo = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
    const std::string name = "pan" + std::to_string(w) + "x" + std::to_string(h) + "_" + std::to_string(count) + "_" +
                             std::to_string(dx) + "_" + std::to_string(dy);
    const std::string graph = "-loop 1 -framerate 25 -i " + photo + " -vf \"scale=" + std::to_string(w + 2 * count) +
                              ":" + std::to_string(h + count) + ",crop=" + std::to_string(w) + ":" +
                              std::to_string(h) + ":x='" + std::to_string(dx) + "*n':y='" + std::to_string(dy) +
                              "*n',format=yuv420p\"";
    return FfmpegPictures(name, graph, w, h, count);
}

struct SCodedUnit
{
    int bytes;
    int type;
    double decode27;
    double present27;
};

struct SEncodeResult
{
    std::vector<uint8_t> stream;
    std::vector<SCodedUnit> units;
    std::map<long long, Frame> recon; // by display index
    int recoded = 0;
    std::string error;
};

class CTestPictures : public IEncoderPictureSource
{
public:
    CTestPictures(const std::vector<Frame>& frames, int w, int h)
        : m_frames(frames)
        , m_picture(w, h, eYuv420)
    {
    }
    const CYUV* PictureOfFrame(int frameIndex) override
    {
        if (frameIndex < 0 || static_cast<size_t>(frameIndex + m_base) >= m_frames.size())
            return nullptr;
        const Frame& f = m_frames[static_cast<size_t>(frameIndex + m_base)];
        const size_t y = static_cast<size_t>(m_picture.width) * m_picture.height;
        std::copy(f.begin(), f.begin() + static_cast<long>(y), m_picture.buffer);
        std::copy(f.begin() + static_cast<long>(y), f.begin() + static_cast<long>(y + y / 4), m_picture.UPlane());
        std::copy(f.begin() + static_cast<long>(y + y / 4), f.end(), m_picture.VPlane());
        return &m_picture;
    }
    int m_base = 0; // frames of earlier coding stretches

private:
    const std::vector<Frame>& m_frames;
    CYUV m_picture;
};

class CTestSink : public IVideoUnitSink
{
public:
    CTestSink(SEncodeResult& result, int w, int h)
        : m_result(result)
        , m_w(w)
        , m_h(h)
    {
    }
    CElementaryStreamBuffer* buffer = nullptr;
    int QueueVideoUnit(int bytes, int type, double decode27, double present27) override
    {
        m_result.units.push_back({bytes, type, decode27, present27});
        return 1;
    }
    int Run() override
    {
        int taken = 0;
        while (buffer && buffer->Available() > 0) {
            const uint8_t* p = buffer->Take(1 << 20, &taken);
            m_result.stream.insert(m_result.stream.end(), p, p + taken);
        }
        return 1;
    }
    void Reconstructed(long long display, const uint8_t* const* planes, int stride) override
    {
        Frame f;
        for (int y = 0; y < m_h; ++y)
            f.insert(f.end(), planes[0] + y * stride, planes[0] + y * stride + m_w);
        for (int c = 1; c < 3; ++c)
            for (int y = 0; y < m_h / 2; ++y)
                f.insert(f.end(), planes[c] + y * stride / 2, planes[c] + y * stride / 2 + m_w / 2);
        m_result.recon[display] = std::move(f);
    }

private:
    SEncodeResult& m_result;
    int m_w, m_h;
};

inline SEncodeResult EncodePictures(const std::vector<Frame>& frames, eMpegPreset kind, int w, int h, eTvSystem tvSystem = eTvPal,
                                    const std::function<void(MpegEncoderSettings&)>& adjust = nullptr)
{
    SEncodeResult result;
    SMpegEncoderParams params;
    params.kind = kind;
    params.width = w;
    params.height = h;
    params.tvSystem = tvSystem;
    CTestPictures pictures(frames, w, h);
    CTestSink sink(result, w, h);
    CMpegEncoderEngine engine(params, &pictures, &sink);
    if (adjust)
        adjust(engine.MutableSettings());
    engine.Start(0);
    sink.buffer = engine.VideoBuffer();
    for (size_t i = 0; i < frames.size(); ++i)
        engine.EncodeStep(1, 0);
    engine.Close();
    result.recoded = engine.RecodedPictures();
    result.error = engine.LastError();
    return result;
}

// A stream file of this process under a name used once (the decodes made from it are kept beside
// it under its name); RemoveStream deletes both.
inline std::filesystem::path SaveStream(const SEncodeResult& r, const std::string& name)
{
    static int serial = 0;
    auto path = TestFolder("encoder") /
                (name + "." + std::to_string(::getpid()) + "." + std::to_string(++serial) + ".m2v");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(r.stream.data()),
                                                static_cast<std::streamsize>(r.stream.size()));
    return path;
}

inline void RemoveStream(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
    auto raw = path;
    raw += ".yuv";
    std::filesystem::remove(raw, error);
}

// Start codes of the stream in order: (byte offset, code byte after 00 00 01).
inline std::vector<std::pair<size_t, int>> StartCodes(const std::vector<uint8_t>& s)
{
    std::vector<std::pair<size_t, int>> codes;
    for (size_t i = 0; i + 3 < s.size(); ++i)
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            codes.emplace_back(i, s[i + 3]);
            i += 3;
        }
    return codes;
}

// Reads n bits at a bit position of a byte string.
inline uint32_t BitsAt(const std::vector<uint8_t>& s, size_t bit, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit)
        v = v * 2 + ((s[bit / 8] >> (7 - bit % 8)) & 1);
    return v;
}

// What a command writes on its standard output.
inline std::string ToolOutput(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        for (int c; (c = std::fgetc(pipe)) != EOF;)
            text += static_cast<char>(c);
        pclose(pipe);
    }
    return text;
}

inline double FramePsnr(const Frame& a, const Frame& b)
{
    return Psnr(a.data(), b.data(), std::min(a.size(), b.size()));
}
