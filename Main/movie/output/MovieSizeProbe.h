#pragma once

// How large the movie of a source is about to become, measured with the coder the movie is made
// with: stretches spread over the source (the whole of a short one) are coded on a thread of their
// own into a sink that only counts, and what they took is scaled to the whole length. A preset's
// nominal rate is no guide: DVD pictures are coded at a fixed quantiser, so a held photo costs a
// small part of what a moving clip does.
//
// The source is read by the probe while it runs: nothing else may read it until the probe is
// finished or destroyed (which stops it and closes the source). UI thread.

#include "Main/movie/output/MovieOutputJob.h"

#include <cstdint>
#include <memory>
#include <vector>

class CMovieSizeProbe
{
public:
    // gopKinds, when the caller knows the source's make-up: for each of the movie's GOPs (15
    // pictures from the start on) a number saying what it shows (a held photo, a cut, a dissolve,
    // a clip), GOPs of one number costing alike.
    CMovieSizeProbe(CMediaSource* source, const MediaFormat& format, eMpegPreset preset,
                    std::vector<std::int64_t> gopKinds = {});
    ~CMovieSizeProbe();
    CMovieSizeProbe(const CMovieSizeProbe&) = delete;
    CMovieSizeProbe& operator=(const CMovieSizeProbe&) = delete;

    // Starts the coding: false when the source refused (nothing runs then).
    bool Start();
    // Whether the coding has ended; then the expected size in bytes, 0 when it could not be
    // measured (a failed read or coder).
    bool Finished() const;
    double Bytes() const;

    // The pictures coded at most: a movie up to this long is coded whole.
    static constexpr int kMeasuredPictures = 540;
    // Pictures of one of the movie's GOPs.
    static constexpr int kGopPictures = 15;
    // The stretches measured of a source of that many pictures: the whole, or kMeasuredPictures /
    // 15 of the movie's GOPs (so that each join falls on an I picture, as in the whole movie), in
    // time order. They are taken evenly from the GOPs listed kind by kind (gopKinds, one for each
    // GOP; without them all are of one kind), in time order within a kind: each kind is measured in
    // its share of the movie, spread over it, however the storyboard repeats itself.
    static std::vector<SMovieStretch> Stretches(std::uint32_t durationMs, double frameRate,
                                                const std::vector<std::int64_t>& gopKinds = {});

private:
    class CCountingSink;

    CMediaSource* m_source;
    MediaFormat m_format;
    std::unique_ptr<CCountingSink> m_sink;
    std::unique_ptr<CMovieOutputJob> m_job;
    std::vector<std::int64_t> m_gopKinds;
    double m_scale = 0; // whole pictures / measured pictures
    bool m_started = false;
};
