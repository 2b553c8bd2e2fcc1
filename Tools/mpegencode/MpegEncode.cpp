// mpegencode: codes a 4:2:0 Y4M file into an MPEG video elementary stream, or with -audio a
// 16-bit stereo WAV file too, into a whole program stream of the preset's layout.
//   mpegencode [-preset 0..4] [-ntsc] [-frames n] [-q code] [-recon out.yuv] [-audio in.wav]
//              input.y4m output.m2v|output.mpg
// Presets: 0 MPEG-1, 1 VCD, 2 MPEG-2, 3 SVCD, 4 DVD. The input's rate must be the TV system's (25,
// or 30000/1001 with -ntsc), the disc kinds take only their own picture sizes and their disc's sound
// rate (44100 Hz for VCD and SVCD, 48000 Hz for DVD), and the input must hold at least one whole
// picture and end with a whole one. -recon writes the encoder's own
// reconstruction in display order (raw 4:2:0) for comparisons with a decoder; -q codes with that
// quantiser_scale_code (B pictures a step coarser, raised where the buffer would
// not hold a picture) instead of the preset's rate control.
#include "Main/core/image/Yuv.h"
#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/EncodePresets.h"
#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/mux/ProgramStreamMultiplexer.h"
#include "Main/movie/video/MpegEncoderEngine.h"
#include "Platform/base/FileSystem.h"
#include "Tools/mpegencode/PictureRing.h"
#include "Tools/mp2encode/WavFile.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class CFileSink : public IVideoUnitSink
{
public:
    CFileSink(FILE* out, FILE* recon, int width, int height)
        : m_out(out)
        , m_recon(recon)
        , m_width(width)
        , m_height(height)
    {
    }
    void SetBuffer(CElementaryStreamBuffer* buffer) { m_buffer = buffer; }
    // With a multiplexer the units and turns go to it instead of the file.
    void SetMultiplexer(CProgramStreamMultiplexer* mux) { m_mux = mux; }
    int QueueVideoUnit(int bytes, int type, double decode, double present) override
    {
        return m_mux ? m_mux->QueueVideoUnit(bytes, type, decode, present) : 1;
    }
    int Run() override
    {
        if (m_mux)
            return m_mux->Run();
        while (m_buffer && m_buffer->Available() > 0) {
            int taken = 0;
            const uint8_t* bytes = m_buffer->Take(1 << 20, &taken);
            if (std::fwrite(bytes, 1, static_cast<size_t>(taken), m_out) != static_cast<size_t>(taken))
                return 0;
        }
        return 1;
    }
    void Reconstructed(long long display, const uint8_t* const* planes, int stride) override
    {
        if (!m_recon)
            return;
        std::vector<uint8_t> frame;
        const int cw = (m_width + 1) / 2;
        const int ch = (m_height + 1) / 2;
        for (int y = 0; y < m_height; ++y)
            frame.insert(frame.end(), planes[0] + static_cast<size_t>(y) * stride,
                         planes[0] + static_cast<size_t>(y) * stride + m_width);
        for (int c = 1; c < 3; ++c)
            for (int y = 0; y < ch; ++y)
                frame.insert(frame.end(), planes[c] + static_cast<size_t>(y) * (stride / 2),
                             planes[c] + static_cast<size_t>(y) * (stride / 2) + cw);
        m_pending[display] = std::move(frame);
        while (!m_pending.empty() && m_pending.begin()->first == m_nextDisplay) {
            std::fwrite(m_pending.begin()->second.data(), 1, m_pending.begin()->second.size(), m_recon);
            m_pending.erase(m_pending.begin());
            ++m_nextDisplay;
        }
    }

private:
    FILE* m_out;
    FILE* m_recon;
    int m_width, m_height;
    CElementaryStreamBuffer* m_buffer = nullptr;
    CProgramStreamMultiplexer* m_mux = nullptr;
    std::map<long long, std::vector<uint8_t>> m_pending;
    long long m_nextDisplay = 0;
};

bool ReadLine(FILE* in, std::string* line)
{
    line->clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line->push_back(static_cast<char>(c));
    return c != EOF || !line->empty();
}

// Why the kind cannot take pictures of that size and rate, or sound of that rate (empty when it
// can; soundRate 0 when there is no sound). The coder times every kind at 25 or 30000/1001 pictures
// a second, the disc kinds take only their own sizes, and their sound only their disc's rate.
std::string KindRefuses(eMpegPreset kind, bool ntsc, int width, int height, long numerator, long denominator,
                        int soundRate)
{
    const double rate = ntsc ? 30000.0 / 1001 : 25;
    if (numerator > 0 && denominator > 0 &&
        std::fabs(static_cast<double>(numerator) / static_cast<double>(denominator) - rate) > 0.0005) {
        char text[160];
        std::snprintf(text, sizeof text, "the input has %.3f pictures a second; %s streams have %s", 
                      static_cast<double>(numerator) / static_cast<double>(denominator), ntsc ? "NTSC" : "PAL",
                      ntsc ? "29.97" : "25 (-ntsc codes 29.97)");
        return text;
    }
    struct SSize
    {
        int width, height;
    };
    std::vector<SSize> sizes;
    const char* name = nullptr;
    if (kind == eMpegPresetVcd) {
        name = "VCD";
        sizes = {{352, ntsc ? 240 : 288}};
    } else if (kind == eMpegPresetSvcd) {
        name = "SVCD";
        sizes = {{480, ntsc ? 480 : 576}};
    } else if (kind == eMpegPresetDvd) {
        name = "DVD";
        const int full = ntsc ? 480 : 576;
        sizes = {{720, full}, {704, full}, {352, full}, {352, full / 2}};
    }
    if (!name)
        return {};
    std::string allowed;
    bool sizeTaken = false;
    for (const SSize& size : sizes) {
        sizeTaken = sizeTaken || (size.width == width && size.height == height);
        allowed += (allowed.empty() ? "" : ", ") + std::to_string(size.width) + "x" + std::to_string(size.height);
    }
    if (!sizeTaken)
        return std::string(name) + " " + (ntsc ? "NTSC" : "PAL") + " pictures are " + allowed + "; the input is " +
               std::to_string(width) + "x" + std::to_string(height);
    // The disc's players (and its authoring tools) take its one sound rate only.
    const int discRate = KindSoundRate(kind);
    if (soundRate != 0 && discRate != 0 && soundRate != discRate)
        return std::string(name) + " sound is " + std::to_string(discRate) + " Hz; the sound is " +
               std::to_string(soundRate) + " Hz";
    return {};
}

int Usage()
{
    std::fprintf(stderr, "usage: mpegencode [-preset 0..4] [-ntsc] [-frames n] [-q code] [-recon out.yuv] "
                         "[-audio in.wav] input.y4m output.m2v|output.mpg\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    SMpegEncoderParams params;
    long long maxFrames = -1;
    int fixedCode = 0;
    const char* reconPath = nullptr;
    const char* audioPath = nullptr;
    std::vector<const char*> files;
    int preset = eMpegPresetMpeg1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-preset") && i + 1 < argc)
            preset = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "-ntsc"))
            params.tvSystem = eTvNtsc;
        else if (!std::strcmp(argv[i], "-frames") && i + 1 < argc)
            maxFrames = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "-q") && i + 1 < argc)
            fixedCode = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "-recon") && i + 1 < argc)
            reconPath = argv[++i];
        else if (!std::strcmp(argv[i], "-audio") && i + 1 < argc)
            audioPath = argv[++i];
        else if (argv[i][0] == '-')
            return Usage();
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2 || preset < eMpegPresetMpeg1 || preset > eMpegPresetDvd)
        return Usage();
    params.kind = static_cast<eMpegPreset>(preset);
    FILE* in = std::fopen(files[0], "rb");
    if (!in) {
        std::fprintf(stderr, "mpegencode: cannot open %s\n", files[0]);
        return 1;
    }
    std::string header;
    ReadLine(in, &header);
    if (header.rfind("YUV4MPEG2", 0) != 0) {
        std::fprintf(stderr, "mpegencode: %s is not a Y4M file\n", files[0]);
        return 1;
    }
    int width = 0, height = 0;
    long rateNumerator = 0, rateDenominator = 0;
    size_t pos = 0;
    while ((pos = header.find(' ', pos)) != std::string::npos) {
        ++pos;
        if (header[pos] == 'W')
            width = std::atoi(header.c_str() + pos + 1);
        else if (header[pos] == 'H')
            height = std::atoi(header.c_str() + pos + 1);
        else if (header[pos] == 'F')
            std::sscanf(header.c_str() + pos + 1, "%ld:%ld", &rateNumerator, &rateDenominator);
        else if (header[pos] == 'C' && header.compare(pos, 4, "C420") != 0) {
            std::fprintf(stderr, "mpegencode: only 4:2:0 input is taken\n");
            return 1;
        }
    }
    if (width <= 0 || height <= 0 || width > 4095 || height > 4095) {
        std::fprintf(stderr, "mpegencode: bad picture size %dx%d\n", width, height);
        return 1;
    }
    std::vector<int16_t> pcm;
    int sampleRate = 0;
    if (audioPath && !ReadWav(audioPath, &sampleRate, &pcm)) {
        std::fprintf(stderr, "mpegencode: %s is not a 16-bit stereo PCM WAV file\n", audioPath);
        return 1;
    }
    if (const std::string refused = KindRefuses(params.kind, params.tvSystem == eTvNtsc, width, height, rateNumerator,
                                                 rateDenominator, sampleRate);
        !refused.empty()) {
        std::fprintf(stderr, "mpegencode: %s\n", refused.c_str());
        return 1;
    }
    // A stream needs a picture: without one the file would hold headers that no decoder opens.
    std::string line;
    if ((maxFrames >= 0 && maxFrames < 1) || !ReadLine(in, &line) || line.rfind("FRAME", 0) != 0) {
        std::fprintf(stderr, "mpegencode: %s holds no picture\n", files[0]);
        return 1;
    }
    // The stream is written beside the output and renamed over it only when whole: a full disk or
    // a kill leaves any old file as it was. Temporaries of killed runs go first.
    const std::string outFolder = [&] {
        const std::string path = files[1];
        const size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    }();
    RemoveStaleTempFiles(outFolder.c_str());
    struct STemporary
    {
        std::string path;
        ~STemporary()
        {
            if (!path.empty())
                DeleteFileAt(path.c_str());
        }
    } temp;
    if (!CreateTempFileBeside(files[1], &temp.path)) {
        std::fprintf(stderr, "mpegencode: cannot write %s: %s\n", files[1], std::strerror(errno));
        return 1;
    }
    FILE* out = std::fopen(temp.path.c_str(), "wb");
    FILE* recon = reconPath ? std::fopen(reconPath, "wb") : nullptr;
    if (!out || (reconPath && !recon)) {
        std::fprintf(stderr, "mpegencode: cannot write the output: %s\n", std::strerror(errno));
        return 1;
    }
    params.width = width;
    params.height = height;
    CPictureRing ring(width, height);
    CFileSink sink(out, recon, width, height);
    CMpegEncoderEngine engine(params, &ring, &sink);
    if (fixedCode > 0) {
        engine.MutableSettings().rateControlled = 0;
        engine.MutableSettings().fixedQuantiserCode = fixedCode < 31 ? fixedCode : 31;
    }
    engine.Start(0);
    sink.SetBuffer(engine.VideoBuffer());
    std::unique_ptr<CBufferedFileWriter> stream;
    std::unique_ptr<CProgramStreamMultiplexer> mux;
    std::unique_ptr<CAudioLayer2Encoder> audio;
    if (audioPath) {
        std::fclose(out);
        out = nullptr;
        try {
            stream = std::make_unique<CBufferedFileWriter>(temp.path.c_str(), 1 << 20);
        } catch (...) {
            std::fprintf(stderr, "mpegencode: cannot write %s: %s\n", files[1], std::strerror(errno));
            return 1;
        }
        SAudioEncoderConfig config;
        config.sampleRate = sampleRate;
        config.bitRateIndex = engine.Settings().audio[4];
        config.errorProtection = engine.Settings().audioErrorProtection;
        config.videoFrameRate = engine.Settings().frameRate;
        audio = std::make_unique<CAudioLayer2Encoder>(config, nullptr);
        if (!audio->StartAudio()) {
            std::fprintf(stderr, "mpegencode: %d Hz sound cannot be coded (32000, 44100 or 48000 Hz)\n", sampleRate);
            return 1;
        }
        mux = std::make_unique<CProgramStreamMultiplexer>(MakeMuxParams(engine.Settings()), stream.get(),
                                                          engine.VideoBuffer(), audio->AudioBuffer());
        audio->SetSink(mux.get());
        sink.SetMultiplexer(mux.get());
        // The sound of the whole file, its last frame filled up with silence.
        const size_t frame = 2 * CAudioLayer2Encoder::kSamplesPerFrame;
        pcm.resize((pcm.size() + frame - 1) / frame * frame, 0);
    }
    size_t audioAt = 0;
    bool failed = false;
    // Codes sound up to the given time (seconds), or all of it.
    auto codeAudio = [&](double until) {
        const size_t frame = 2 * CAudioLayer2Encoder::kSamplesPerFrame;
        while (audio && audioAt + frame <= pcm.size() &&
               (until < 0 || static_cast<double>(audioAt / 2) / sampleRate < until)) {
            if (!audio->EncodeAudioFrame(pcm.data() + audioAt))
                failed = true;
            audioAt += frame;
            mux->Run();
        }
    };
    const int cw = (width + 1) / 2;
    const int ch = (height + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(cw) * ch;
    long long frames = 0;
    // The first failure's reason is the one to print ("No space left on device").
    int reason = 0;
    bool cutShort = false;
    const auto start = std::chrono::steady_clock::now();
    // The first picture's FRAME line was read above.
    for (bool more = true; more && (maxFrames < 0 || frames < maxFrames);
         more = ReadLine(in, &line) && line.rfind("FRAME", 0) == 0) {
        // Read into the slot's planes (rows as wide as the picture, as in the file): no copy.
        CYUV* picture = ring.Slot(static_cast<int>(frames));
        size_t got = std::fread(picture->buffer, 1, lumaBytes, in);
        if (got == lumaBytes)
            got += std::fread(picture->UPlane(), 1, chromaBytes, in);
        if (got == lumaBytes + chromaBytes)
            got += std::fread(picture->VPlane(), 1, chromaBytes, in);
        if (got != lumaBytes + 2 * chromaBytes) {
            // A cut file: coding the pictures before it would pass a damaged input off as whole.
            std::fprintf(stderr, "mpegencode: %s ends in the middle of picture %lld: %zu of its %zu bytes are there\n",
                         files[0], frames + 1, got, lumaBytes + 2 * chromaBytes);
            cutShort = true;
            failed = true;
            break;
        }
        codeAudio((frames + 1) / engine.Settings().frameRate);
        if (!engine.EncodeStep(1, 0)) {
            // A write that failed leaves its reason in errno; later calls would overwrite it.
            reason = errno ? errno : EIO;
            // Never end early without a word: the reason goes out with the frame it stopped at.
            std::fprintf(stderr, "mpegencode: stopped at frame %lld: %s%s\n", frames,
                         mux && !mux->LastError().empty() ? mux->LastError().c_str() : "the stream could not go on",
                         engine.LastError().empty() ? "" : (" (" + engine.LastError().substr(0, engine.LastError().find('\n')) + ")").c_str());
            failed = true;
            break;
        }
        ++frames;
    }
    if (!failed && !line.empty() && line.rfind("FRAME", 0) != 0) {
        // A picture's header cut short or bytes that are no picture: the pictures before them are
        // not the whole input.
        std::fprintf(stderr, "mpegencode: %s ends in the middle of picture %lld: its header reads \"%.40s\"\n",
                     files[0], frames + 1, line.c_str());
        cutShort = true;
        failed = true;
    }
    engine.Close();
    codeAudio(-1);
    if (mux && mux->Finish() != 1) {
        std::fprintf(stderr, "mpegencode: the program stream could not be finished: %s\n", mux->LastError().c_str());
        failed = true;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(in);
    auto wrote = [&reason](bool done) {
        if (!done && !reason)
            reason = errno ? errno : EIO;
        return done;
    };
    bool ok = wrote(!failed && engine.VideoBits().LostBytes() == 0);
    if (out)
        ok = wrote(std::fclose(out) == 0) && ok;
    if (stream)
        ok = wrote(stream->Close() == 1) && ok;
    if (ok)
        ok = wrote(ReplaceFileWith(files[1], temp.path.c_str()));
    if (ok)
        temp.path.clear();
    if (recon)
        std::fclose(recon);
    std::fprintf(stderr, "mpegencode: %lld frames in %.3f s (%.1f fps), %d recoded\n", frames, seconds,
                 seconds > 0 ? frames / seconds : 0.0, engine.RecodedPictures());
    if (!ok)
        std::fprintf(stderr, "mpegencode: %s was not written: %s\n", files[1],
                     cutShort ? "the input is cut short" : std::strerror(reason));
    return ok ? 0 : 1;
}
