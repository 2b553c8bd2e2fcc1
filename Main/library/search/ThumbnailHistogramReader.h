#pragma once

// Reads only the colour histogram at the end of a thumbnail record (MediaItem.h), stepping over the
// picture without decoding it, so that a search can compare every medium of a library quickly.
// It writes nothing. One thread at a time.

#include "Main/core/imageops/ColorHistogram.h"
#include "Main/library/stores/ThumbnailItem.h"

class CThumbnailHistogramReader : public IThumbnailItem
{
public:
    // An empty 4 x 4 x 4 histogram.
    CThumbnailHistogramReader();
    virtual ~CThumbnailHistogramReader();
    CThumbnailHistogramReader(const CThumbnailHistogramReader&) = delete;
    CThumbnailHistogramReader& operator=(const CThumbnailHistogramReader&) = delete;

    // From the start of a thumbnail record: 1 when its histogram was read into `histogram`, 0 for a
    // record without one (a null picture, a picture header whose byte count does not fit its size,
    // no histogram tag behind the pixels, or bytes cut short); the histogram is then all zero.
    int ReadThumbnail(CByteStream* stream) override;
    // Writes nothing: 0.
    int WriteThumbnail(CByteStream* stream) override;

    CColorHistogram histogram;
    int histogramBytes;
};
