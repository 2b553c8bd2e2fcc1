#include "Components/Kallidor/LevelFile.h"

#include <cstring>

namespace
{
// Offsets inside the 84-byte record; the other fields are written as 0 and not read.
constexpr size_t kPolarityAt = 4;
constexpr size_t kTypeAt = 44;
constexpr size_t kXAt = 48;
constexpr size_t kYAt = 66;

class CCursor
{
public:
    explicit CCursor(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    template <typename T>
    T Read(size_t at) const
    {
        // Little-endian file on a little-endian target; callers stay inside their record.
        T value;
        std::memcpy(&value, m_bytes.data() + at, sizeof(T));
        return value;
    }

private:
    std::span<const uint8_t> m_bytes;
};

template <typename T>
void Put(std::vector<uint8_t>& out, size_t at, T value)
{
    std::memcpy(out.data() + at, &value, sizeof(T));
}

bool InWindow(int v) { return v >= -1 && v <= kTrainWindow; }

// The coordinates each type reads must lie on the window and enclose boxes of positive size;
// anything else would make the rescaled points leave the window or divide by a zero area.
bool ValidGeometry(const SFaceFeature& f)
{
    for (int i = 0; i < 5; ++i)
        if (!InWindow(f.x[i]) || !InWindow(f.y[i]))
            return false;
    switch (f.type)
    {
    case eFeatureTwoBoxes:
        if (f.y[0] == f.y[1])
            return f.x[1] > f.x[0] && f.x[2] > f.x[1] && f.y[3] > f.y[0];
        return f.y[1] > f.y[0] && f.y[2] > f.y[1] && f.x[3] > f.x[0] && f.x[3] > f.x[1];
    case eFeatureStripes:
        return f.x[1] > f.x[0] && f.y[4] > f.y[0];
    case eFeatureChecker:
        return f.x[1] > f.x[0] && f.y[3] > f.y[0] && f.y[4] > f.y[0];
    default:
        return false;
    }
}
} // namespace

std::optional<std::vector<SFaceFeature>> ParseLevelFile(std::span<const uint8_t> bytes)
{
    if (bytes.size() > kMaxLevelFileBytes)
        return std::nullopt;
    const size_t n = bytes.size() / kBytesPerFeature;
    const CCursor in(bytes);
    const size_t passAt = n * kFeatureRecordBytes;
    const size_t failAt = passAt + n * 8;
    const size_t thresholdAt = failAt + n * 8;

    std::vector<SFaceFeature> features(n);
    for (size_t i = 0; i < n; ++i)
    {
        SFaceFeature& f = features[i];
        const size_t record = i * kFeatureRecordBytes;
        f.polarity = in.Read<int32_t>(record + kPolarityAt);
        f.type = in.Read<int32_t>(record + kTypeAt);
        for (size_t k = 0; k < 9; ++k)
        {
            f.x[k] = in.Read<int16_t>(record + kXAt + 2 * k);
            f.y[k] = in.Read<int16_t>(record + kYAt + 2 * k);
        }
        f.passWeight = in.Read<double>(passAt + 8 * i);
        f.failWeight = in.Read<double>(failAt + 8 * i);
        for (size_t k = 0; k < kWindowSizeCount; ++k)
            f.thresholds[k] = in.Read<int32_t>(thresholdAt + 4 * (i * kWindowSizeCount + k));
        if (!ValidGeometry(f))
            return std::nullopt;
    }
    return features;
}

std::vector<uint8_t> EncodeLevelFile(std::span<const SFaceFeature> features)
{
    const size_t n = features.size();
    std::vector<uint8_t> out(n * kBytesPerFeature, 0);
    const size_t passAt = n * kFeatureRecordBytes;
    const size_t failAt = passAt + n * 8;
    const size_t thresholdAt = failAt + n * 8;
    for (size_t i = 0; i < n; ++i)
    {
        const SFaceFeature& f = features[i];
        const size_t record = i * kFeatureRecordBytes;
        Put<int32_t>(out, record + kPolarityAt, f.polarity);
        Put<int32_t>(out, record + kTypeAt, f.type);
        for (size_t k = 0; k < 9; ++k)
        {
            Put<int16_t>(out, record + kXAt + 2 * k, f.x[k]);
            Put<int16_t>(out, record + kYAt + 2 * k, f.y[k]);
        }
        Put<double>(out, passAt + 8 * i, f.passWeight);
        Put<double>(out, failAt + 8 * i, f.failWeight);
        for (size_t k = 0; k < kWindowSizeCount; ++k)
            Put<int32_t>(out, thresholdAt + 4 * (i * kWindowSizeCount + k), f.thresholds[k]);
    }
    return out;
}
