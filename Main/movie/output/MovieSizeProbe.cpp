#include "Main/movie/output/MovieSizeProbe.h"

#include "Main/core/io/BufferedFileWriter.h"

#include <algorithm>
#include <cmath>

namespace {

int PictureCount(std::uint32_t durationMs, double frameRate)
{
    const double rate = frameRate > 0 ? frameRate : 25.0;
    return std::max(1, static_cast<int>(std::ceil(durationMs * rate / 1000.0 - 1e-6)));
}

} // namespace

// Takes the stream and keeps only its length.
class CMovieSizeProbe::CCountingSink : public CBinaryOutput
{
public:
    void Skip(int count) override { m_bytes += std::max(0, count); }
    int Write(int count, const void*) override
    {
        m_bytes += std::max(0, count);
        return count;
    }
    int WriteU32BE(std::uint32_t) override
    {
        m_bytes += 4;
        return 4;
    }
    int GetWindow(std::uint8_t** window, int* room) override
    {
        *window = m_window.data();
        *room = static_cast<int>(m_window.size());
        return 1;
    }
    int Close() override { return 1; }
    double Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_window = std::vector<std::uint8_t>(1 << 16);
    double m_bytes = 0;
};

std::vector<SMovieStretch> CMovieSizeProbe::Stretches(std::uint32_t durationMs, double frameRate,
                                                      const std::vector<std::int64_t>& gopKinds)
{
    const double rate = frameRate > 0 ? frameRate : 25.0;
    const int pictures = PictureCount(durationMs, rate);
    if (pictures <= kMeasuredPictures)
        return {SMovieStretch{0, pictures}};
    // GOPs cost very differently (a held photo a small part of a dissolve or a moving clip), and a
    // storyboard often repeats itself at a pace that GOPs taken at even times would meet in step.
    // Listed kind by kind, every so many of them are taken: each kind in its share.
    const int gops = (pictures + kGopPictures - 1) / kGopPictures;
    std::vector<int> order(static_cast<std::size_t>(gops));
    for (int g = 0; g < gops; ++g)
        order[static_cast<std::size_t>(g)] = g;
    if (gopKinds.size() == order.size())
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            return gopKinds[static_cast<std::size_t>(x)] < gopKinds[static_cast<std::size_t>(y)];
        });
    const int count = kMeasuredPictures / kGopPictures;
    std::vector<int> taken;
    for (int i = 0; i < count; ++i)
        taken.push_back(order[static_cast<std::size_t>(std::min<long long>(gops - 1, (2LL * i + 1) * gops / (2LL * count)))]);
    std::sort(taken.begin(), taken.end());
    std::vector<SMovieStretch> stretches;
    for (const int gop : taken) {
        const int first = gop * kGopPictures;
        // From inside the GOP's first picture, so that a seek there shows it and not the one before.
        const auto start = static_cast<std::uint32_t>(std::ceil(first * 1000.0 / rate - 1e-6));
        stretches.push_back({start, std::min(kGopPictures, pictures - first)});
    }
    return stretches;
}

CMovieSizeProbe::CMovieSizeProbe(CMediaSource* source, const MediaFormat& format, eMpegPreset preset,
                                 std::vector<std::int64_t> gopKinds)
    : m_source(source), m_format(format), m_sink(std::make_unique<CCountingSink>()), m_gopKinds(std::move(gopKinds))
{
    if (m_source)
        m_job = std::make_unique<CMovieOutputJob>(m_source, m_sink.get(), nullptr, format, preset);
}

CMovieSizeProbe::~CMovieSizeProbe()
{
    m_job.reset();
    if (m_started)
        m_source->Close();
}

bool CMovieSizeProbe::Start()
{
    if (!m_job || m_started)
        return false;
    const std::uint32_t duration = m_source->GetDuration();
    std::vector<SMovieStretch> stretches = Stretches(duration, m_format.frameRate, m_gopKinds);
    int measured = 0;
    for (const SMovieStretch& s : stretches)
        measured += s.pictures;
    m_scale = static_cast<double>(PictureCount(duration, m_format.frameRate)) / std::max(1, measured);
    m_job->SetStretches(std::move(stretches));
    m_started = m_job->Start() == 1;
    if (!m_started)
        m_source->Close();
    return m_started;
}

bool CMovieSizeProbe::Finished() const { return !m_started || m_job->Finished(); }

double CMovieSizeProbe::Bytes() const
{
    if (!m_started || !m_job->Finished() || m_job->Result() != kMovieDone)
        return 0;
    return m_sink->Bytes() * m_scale;
}
