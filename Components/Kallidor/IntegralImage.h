#pragma once

#include <cstdint>
#include <memory>

// Columns of zeros kept before the -1 border: a three-stripe feature on the window's left edge
// reaches up to 15 points further left at the largest window size, and there, before the picture,
// every sum is 0.
constexpr int kIntegralLeftMargin = 16;

// Entries per row of the integral image of a picture of this width.
constexpr int IntegralRowWidth(int width) { return width + 1 + kIntegralLeftMargin; }

// Summed-area table of one plane. Entries are addressed by point (x, y), x and y from -1 to
// width - 1 and height - 1; point (x, y) holds the sum of the samples in columns 0..x and rows 0..y,
// and the points on the -1 border are 0, as are the kIntegralLeftMargin points before it in every row.
//
// Entries are kept as unsigned 32-bit values and all arithmetic on them wraps: a picture of more
// than 8 million pixels overflows the running sums, but the difference that forms a box sum is
// still exact as long as the box itself sums to less than 2^31, which every window does.
class CIntegralImage
{
public:
    CIntegralImage(int width, int height);

    // Makes the image fit a picture of another size, keeping its block when it is large enough.
    void Resize(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int RowWidth() const { return m_rowWidth; }
    int Rows() const { return m_rows; }

    // Address of point (0, 0); point (x, y) lies at Origin() + y * RowWidth() + x.
    const uint32_t* Origin() const { return m_origin; }

    // Point (x, y), for tests and for the few single reads outside the window loop.
    uint32_t At(int x, int y) const { return m_origin[static_cast<ptrdiff_t>(y) * m_rowWidth + x]; }

    // Sum of the samples strictly inside the box between points (a, b) and (c, d).
    int32_t Box(int a, int b, int c, int d) const
    {
        return static_cast<int32_t>(At(c, d) - At(a, d) - At(c, b) + At(a, b));
    }

    // Fills from a plane of width x height bytes with the given row pitch.
    void Fill(const uint8_t* plane, int pitch);

    // Fills with the squares of (sample - 128), whose sum over a window of up to 306 x 306 samples
    // stays below 2^31: with the plain integral image it gives the window's variance exactly.
    void FillSquares(const uint8_t* plane, int pitch);

    // Fills from a chroma plane that may be subsampled: the column advances after every pixel when
    // fullColumns, else after every odd one; the row likewise with fullRows.
    void FillChroma(const uint8_t* plane, int pitch, bool fullColumns, bool fullRows);

    // Fills with 1 where the pixel passes the skin-colour test and 0 elsewhere.
    void FillSkin(const uint8_t* yPlane, int yPitch, const uint8_t* uPlane, const uint8_t* vPlane,
                  int uPitch, int vPitch, bool fullColumns, bool fullRows);

private:
    struct AlignedFree
    {
        void operator()(uint32_t* p) const;
    };

    // Adds one row of samples under the row above: the running row sum plus the entry above.
    template <typename Sample>
    void AddRow(int y, Sample sample);

    int m_width;
    int m_height;
    int m_rowWidth;
    int m_rows;
    std::unique_ptr<uint32_t[], AlignedFree> m_entries;
    size_t m_capacity = 0;
    uint32_t* m_origin;
};
