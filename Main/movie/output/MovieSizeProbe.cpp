#include "Main/movie/output/MovieSizeProbe.h"

#include "Main/core/io/BufferedFileWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// Pictures of a GOP as the coder makes them, and of one measured stretch.
constexpr int kGopPictures = 15;
constexpr int kStretchPictures = 3 * kGopPictures;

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

std::vector<SMovieStretch> CMovieSizeProbe::Stretches(std::uint32_t durationMs, double frameRate)
{
    const double rate = frameRate > 0 ? frameRate : 25.0;
    const int pictures = PictureCount(durationMs, rate);
    if (pictures <= kMeasuredPictures)
        return {SMovieStretch{0, pictures}};
    const int count = kMeasuredPictures / kStretchPictures;
    std::vector<SMovieStretch> stretches;
    for (int i = 0; i < count; ++i) {
        const int first = static_cast<int>(std::llround(static_cast<double>(pictures - kStretchPictures) * i / (count - 1)));
        stretches.push_back({static_cast<std::uint32_t>(std::floor(first * 1000.0 / rate)), kStretchPictures});
    }
    return stretches;
}

CMovieSizeProbe::CMovieSizeProbe(CMediaSource* source, const MediaFormat& format, eMpegPreset preset)
    : m_source(source), m_format(format), m_sink(std::make_unique<CCountingSink>())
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
    std::vector<SMovieStretch> stretches = Stretches(duration, m_format.frameRate);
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
