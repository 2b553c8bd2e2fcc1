// The picture loop of CMpegEncoderEngine: picture types and order, motion estimation, prediction,
// transform, quantisation, macroblock coding and the time stamps of every coded picture.
#include "Main/movie/video/MpegEncoderEngine.h"

#include "Main/core/image/Yuv.h"
#include "Main/core/io/BufferedFileWriter.h"
#include "Main/media/video/MpegVideoTables.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/Quantiser.h"
#include "Main/movie/video/VideoCodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t NowNs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// A growing byte output: a picture is coded here first, so that one breaking its VBV buffer can
// be coded again before any byte reaches the stream.
class CScratchOutput : public CBinaryOutput
{
public:
    // The engine's vector, emptied but kept at its size: no allocation and no fresh pages for
    // each picture.
    explicit CScratchOutput(std::vector<uint8_t>& store)
        : bytes(store)
    {
        bytes.clear();
    }
    void Skip(int) override {}
    int Write(int count, const void* data) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    int WriteU32BE(std::uint32_t v) override
    {
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        return Write(4, b);
    }
    int GetWindow(std::uint8_t**, int*) override { return 0; }
    int Close() override { return 1; }
    std::vector<uint8_t>& bytes;
};

// The quantiser code at which a P picture refines a still area that the fixed quantiser `code`
// left: a quarter of the step, the finest at 1.
int RefinementCode(int code)
{
    return std::max(1, (code + 2) / 4);
}

} // namespace

void CMpegEncoderEngine::CopySource(const CYUV* picture, SPlanes& target)
{
    // The picture is copied into a padded store with its edges repeated, so sizes that are not
    // whole macroblocks never read past the picture.
    const int w = m_width;
    const int h = m_height;
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    const uint8_t* planes[3] = {picture->buffer, picture->UPlane(), picture->VPlane()};
    const int strides[3] = {picture->yPitch ? picture->yPitch : w, picture->uPitch ? picture->uPitch : cw,
                            picture->uPitch ? picture->uPitch : cw};
    for (int c = 0; c < 3; ++c) {
        const int sw = c ? cw : w;
        const int sh = c ? ch : h;
        const int dw = c ? m_chromaWidth : m_paddedWidth;
        const int dh = c ? m_chromaHeight : m_paddedHeight;
        for (int y = 0; y < dh; ++y) {
            const uint8_t* src = planes[c] + static_cast<size_t>(std::min(y, sh - 1)) * strides[c];
            uint8_t* dst = target.p[c] + static_cast<size_t>(y) * dw;
            std::memcpy(dst, src, static_cast<size_t>(sw));
            if (dw > sw)
                std::memset(dst + sw, src[sw - 1], static_cast<size_t>(dw - sw));
        }
    }
}

bool CMpegEncoderEngine::HasPaddedLayout(const CYUV& picture) const
{
    return m_width == m_paddedWidth && m_height == m_paddedHeight && picture.yPitch == m_paddedWidth &&
           picture.uPitch == m_chromaWidth && picture.vPitch == m_chromaWidth;
}

int CMpegEncoderEngine::EncodePicture(bool trailing)
{
    const MpegEncoderSettings& s = m_settings;
    if (m_headersPending) {
        // The stretch's first unit begins with its sequence header.
        m_videoBits.AlignToByte();
        m_unitStart = m_videoBits.BitCount() / 8;
        m_firstPicture = true;
        WriteSequenceHeaders();
        m_headersPending = false;
    }
    const int k = m_codedCount;
    const int M = std::max(1, s.M);
    const int N = std::max(M, s.N);
    const int f0 = std::max(0, N * ((k + M - 1) / N) - (M - 1));
    const bool isB = !trailing && k > 0 && (k - 1) % M != 0;
    if (isB) {
        m_pictureType = 3;
        m_displayIndex = k - 1;
        const SMotionSearchRecord& r = s.motion[((k - 2) % M) + 1];
        std::memcpy(m_fcode, r.fcode, sizeof m_fcode);
        std::memcpy(m_range, r.range, sizeof m_range);
    } else {
        std::swap(m_oldRecon, m_newRecon);
        std::swap(m_referenceScale[0], m_referenceScale[1]);
        // Pictures after the last whole batch are coded in display order as reference pictures.
        m_displayIndex = trailing ? k : (k == 0 ? 0 : k + M - 1);
        m_referenceDisplay[0] = m_referenceDisplay[1];
        m_referenceDisplay[1] = m_displayIndex;
        m_fcode[1][0] = m_fcode[1][1] = 15;
        if (k == f0) {
            m_pictureType = 1;
            m_gopIntraDisplay = m_displayIndex;
            m_fcode[0][0] = m_fcode[0][1] = 15;
            if (s.rateControlled) {
                const bool first = k == 0;
                const int n = first ? N - M + 1 : N;
                const int np = first ? (n + 2 * M - 2) / M - 1 : (n + M - 1) / M - 1;
                m_rate.BeginGop(np, n - np - 1, k > 0 || m_pictureBase > 0);
            }
            if (k > 0) {
                m_videoBits.AlignToByte();
                m_unitStart = m_videoBits.BitCount() / 8;
                m_firstPicture = true;
                WriteSequenceHeaders();
            }
            PutGopHeader(k + m_pictureBase, k == 0 ? 1 : 0, 0);
        } else {
            m_pictureType = 2;
            std::memcpy(m_fcode[0], s.motion[0].fcode[0], sizeof m_fcode[0]);
            std::memcpy(m_range[0], s.motion[0].range[0], sizeof m_range[0]);
        }
    }
    m_temporalReference = m_displayIndex - f0;
    m_intraDcPrecision = s.intraDcPrecision;
    m_scan = s.alternateScan[m_pictureType - 1] ? g_mpegAlternateScan : g_mpegZigzagScan;
    const CYUV* picture = m_pictures ? m_pictures->PictureOfFrame(m_displayIndex) : nullptr;
    if (!picture || !picture->buffer || picture->width != m_width || picture->height != m_height) {
        m_lastError = "no picture to code\n";
        if (!isB) {
            std::swap(m_oldRecon, m_newRecon);
            std::swap(m_referenceScale[0], m_referenceScale[1]);
        }
        return 0;
    }
    m_reconTarget = isB ? &m_bRecon : &m_newRecon;
    // The motion search reads only reconstructions, so no source picture is needed once coded: the
    // caller's planes are read in place when they have the padded layout.
    if (HasPaddedLayout(*picture)) {
        m_callerSource.p[0] = picture->buffer;
        m_callerSource.p[1] = picture->UPlane();
        m_callerSource.p[2] = picture->VPlane();
        m_current = &m_callerSource;
    } else {
        m_current = &m_sourceCopy;
        CopySource(picture, *m_current);
    }
    CodeFramePicture();
    m_lastRecon = m_reconTarget->p;
    if (m_sink)
        m_sink->Reconstructed(m_pictureBase + m_displayIndex, m_lastRecon, m_paddedWidth);
    ++m_codedCount;
    return 1;
}

void CMpegEncoderEngine::CodeFramePicture()
{
    // With rate control every macroblock's activity is needed before the first is coded; a fixed
    // quantiser lets each row be searched just before it is coded, while its samples are in cache.
    m_estimatedRows = 0;
    if (m_settings.rateControlled)
        EstimateRows(m_mbRows);
    // frame_pred_frame_dct is 1 for every picture type, so every macroblock takes the frame DCT.
    for (SMacroblockRecord& mb : m_macroblocks)
        mb.dctType = 0;
    uint64_t t = NowMs();
    if (!m_firstPicture)
        m_unitStart = m_videoBits.BitCount() / 8;
    m_videoBits.AlignToByte();

    // Code into a scratch writer; a picture that would empty the VBV buffer is coded again with a
    // coarser quantiser (the rate control's state is put back first).
    const CVideoRateControl savedRate = m_rate;
    m_dropDetail = false;
    const int fixedCode = CVideoRateControl::FixedQuantiserCode(m_settings.fixedQuantiserCode, m_pictureType);
    int floorCode = 0;
    CScratchOutput scratch(m_scratchBytes);
    BitWriter main = m_videoBits;
    for (int attempt = 0;; ++attempt) {
        scratch.bytes.clear();
        m_videoBits = BitWriter(&scratch);
        m_videoBits.SetBitCount(main.Bits());
        m_rate = savedRate;
        CodePicture(m_settings.rateControlled ? floorCode : std::max(fixedCode, floorCode));
        m_videoBits.Flush();
        const double bits = 8.0 * static_cast<double>(scratch.bytes.size());
        const double headers = main.BitCount() - 8 * m_unitStart;
        const double fullness = m_settings.rateControlled ? savedRate.vbvFullness : m_vbrFullness;
        if (bits + headers <= fullness || m_dropDetail || attempt >= 8)
            break;
        // At the coarsest quantiser the last resort keeps only the intra DC terms.
        if (floorCode >= 31) {
            m_dropDetail = true;
            ++m_recoded;
            continue;
        }
        const int average =
            std::max(fixedCode, m_rate.quantiserSum / std::max<int>(1, int(m_macroblocks.size())) / 2);
        floorCode = std::min(31, std::max(floorCode, average) + std::max(1, average / 2));
        ++m_recoded;
    }
    m_dropDetail = false;
    if (!m_settings.rateControlled)
        m_rate.VbrPictureEnd(m_pictureType, 8.0 * static_cast<double>(scratch.bytes.size()),
                             m_rate.quantiserSum / std::max(1.0, double(m_macroblocks.size())) / 2);
    EstimateRows(m_mbRows); // those of a picture given up part way
    if (m_pictureType == 2) {
        m_lastPVectors = m_searchVectors[0];
        m_lastPDistance = m_referenceDisplay[1] - m_referenceDisplay[0];
    }
    const uint64_t coded = m_videoBits.Bits();
    m_videoBits = main;
    m_videoBits.Flush();
    if (!scratch.bytes.empty() &&
        m_videoBuffer->Write(static_cast<int>(scratch.bytes.size()), scratch.bytes.data()) !=
            static_cast<int>(scratch.bytes.size()))
        m_lastError = "video stream buffer full\n";
    m_videoBits.SetBitCount(coded);
    const double unitBits = static_cast<double>(coded) - 8 * m_unitStart;
    if (!m_settings.rateControlled) {
        m_vbrFullness = std::min(m_settings.vbvSize * 16384.0,
                                 m_vbrFullness - unitBits + m_settings.maxBitRate / m_settings.frameRate);
    }
    m_timeCode += NowMs() - t;
    QueueCodedPicture(static_cast<int>(std::ceil(unitBits / 8)));
}

void CMpegEncoderEngine::QueueCodedPicture(int bytes)
{
    const double rate = m_settings.frameRate;
    const double b = static_cast<double>(m_pictureBase);
    // Whole ticks: a picture period is a whole number of them at every rate coded, and a time a
    // hair under its tick would be stamped one 90 kHz tick early, off the field grid.
    const double decode = std::round((b + m_codedCount) / rate * 27000000.0);
    const double present = std::round((b + m_displayIndex + 1) / rate * 27000000.0);
    if (m_sink)
        m_sink->QueueVideoUnit(bytes, m_pictureType, decode, present);
    m_firstPicture = false;
}

// Motion estimation.

void CMpegEncoderEngine::PrefetchRow(int row, int firstPlane, int endPlane) const
{
    // A macroblock row of the source is first read in pieces of 16 or 8 bytes from rows far apart,
    // which the processor does not guess: it is asked for a row ahead (luma by the motion search,
    // which reads only luma; chroma by the coding).
    if (row >= m_mbRows)
        return;
    for (int c = firstPlane; c < endPlane; ++c) {
        const int width = c ? m_chromaWidth : m_paddedWidth;
        const int lines = c ? 8 : 16;
        for (int r = 0; r < lines; ++r) {
            const uint8_t* line = m_current->p[c] + static_cast<size_t>(lines * row + r) * width;
            for (int x = 0; x < width; x += 64)
                __builtin_prefetch(line + x);
        }
    }
}

void CMpegEncoderEngine::EstimateRows(int rows)
{
    if (m_estimatedRows >= rows)
        return;
    const uint64_t start = NowNs();
    if (m_estimatedRows == 0)
        PrefetchRow(0, 0, 3);
    for (; m_estimatedRows < rows; ++m_estimatedRows) {
        PrefetchRow(m_estimatedRows + 1, 0, 1);
        for (int i = 0; i < m_mbColumns; ++i) {
            SMacroblockRecord& mb = m_macroblocks[static_cast<size_t>(m_estimatedRows) * m_mbColumns + i];
            FrameMotionEstimate(16 * i, 16 * m_estimatedRows, mb);
            mb.searchedType = mb.type;
        }
    }
    m_nsMotion += NowNs() - start;
}

void CMpegEncoderEngine::FrameMotionEstimate(int x, int y, SMacroblockRecord& mb)
{
    const SEncoderKernels& k = *m_kernels;
    const int lx = m_paddedWidth;
    const uint8_t* current = m_current->p[0] + static_cast<size_t>(y) * lx + x;
    mb = SMacroblockRecord{};
    mb.motionType = 2;
    const int vmb = k.macroblockVariance(current, lx);
    if (m_pictureType == 1) {
        mb.type = 1;
        mb.activity = vmb;
        return;
    }
    // Candidates: the vectors already found left, above and above right in this picture, their
    // median, and a temporal guess (the last P picture's vector here, scaled to this distance).
    const int column = x / 16;
    const size_t index = static_cast<size_t>(y / 16) * m_mbColumns + column;
    // Whole and half samples are both searched on the reconstruction, the picture the decoder
    // predicts from.
    auto search = [&](const SPlanes& recon, int dir, const int* guess, int* hx, int* hy) {
        const std::vector<int>& found = m_searchVectors[dir];
        int candidates[2 * 6];
        int count = 0;
        auto add = [&](int vx, int vy) {
            candidates[2 * count] = vx >> 1;
            candidates[2 * count + 1] = vy >> 1;
            ++count;
        };
        const size_t cols = static_cast<size_t>(m_mbColumns);
        const bool left = column > 0, above = y > 0, aboveRight = above && column + 1 < m_mbColumns;
        if (left)
            add(found[2 * (index - 1)], found[2 * (index - 1) + 1]);
        if (above)
            add(found[2 * (index - cols)], found[2 * (index - cols) + 1]);
        if (aboveRight)
            add(found[2 * (index - cols + 1)], found[2 * (index - cols + 1) + 1]);
        if (left && above && aboveRight) {
            auto median = [](int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); };
            add(median(candidates[0], candidates[2], candidates[4]) * 2, median(candidates[1], candidates[3], candidates[5]) * 2);
        }
        if (guess)
            add(guess[0], guess[1]);
        int ox = 0, oy = 0;
        k.predictiveSearch(recon.p[0], recon.p[0], current, lx, x, y, m_range[dir][0], m_range[dir][1], 16,
                           m_paddedWidth, m_paddedHeight, candidates, count, &ox, &oy);
        *hx = ox - 2 * x;
        *hy = oy - 2 * y;
        m_searchVectors[dir][2 * index] = *hx;
        m_searchVectors[dir][2 * index + 1] = *hy;
    };
    // The last P picture's vector here, scaled from its distance to `distance` (negative: backward).
    int guess[2] = {0, 0};
    auto temporal = [&](int distance) -> const int* {
        if (m_lastPDistance <= 0)
            return nullptr;
        guess[0] = m_lastPVectors[2 * index] * distance / m_lastPDistance;
        guess[1] = m_lastPVectors[2 * index + 1] * distance / m_lastPDistance;
        return guess;
    };
    auto at = [&](const SPlanes& recon, int hx, int hy) {
        return recon.p[0] + static_cast<size_t>(y + (hy >> 1)) * lx + x + (hx >> 1);
    };
    if (m_pictureType == 2) {
        int hx, hy;
        search(m_oldRecon, 0, temporal(m_referenceDisplay[1] - m_referenceDisplay[0]), &hx, &hy);
        const int vmc = k.blockSse16(at(m_oldRecon, hx, hy), current, lx, hx & 1, hy & 1, 16);
        if (vmc > vmb && vmc >= 2304) {
            mb.type = 1;
            mb.activity = vmb;
            return;
        }
        // The zero vector's distance is the one just measured when the search chose it.
        const int vz = hx == 0 && hy == 0 ? vmc : k.blockSse16(at(m_oldRecon, 0, 0), current, lx, 0, 0, 16);
        if (4 * vz > 5 * vmc && vz >= 2304) {
            mb.type = 8;
            mb.mv[0][0][0] = hx;
            mb.mv[0][0][1] = hy;
            mb.activity = vmc;
        } else {
            mb.type = 0;
            mb.activity = vz;
        }
        return;
    }
    int fx, fy, bx, by;
    const int forwardDistance = m_displayIndex - m_referenceDisplay[0];
    const int backwardDistance = m_referenceDisplay[1] - m_displayIndex;
    search(m_oldRecon, 0, temporal(forwardDistance), &fx, &fy);
    // The forward vector turned round is the backward one of steady motion.
    const int turned[2] = {forwardDistance > 0 ? -fx * backwardDistance / forwardDistance : 0,
                           forwardDistance > 0 ? -fy * backwardDistance / forwardDistance : 0};
    search(m_newRecon, 1, turned, &bx, &by);
    const int vmcf = k.blockSse16(at(m_oldRecon, fx, fy), current, lx, fx & 1, fy & 1, 16);
    const int vmcr = k.blockSse16(at(m_newRecon, bx, by), current, lx, bx & 1, by & 1, 16);
    const int vmci =
        k.bidirSse16(at(m_oldRecon, fx, fy), at(m_newRecon, bx, by), current, lx, fx & 1, fy & 1, bx & 1, by & 1, 16);
    int type, vmc;
    if (vmcf <= vmcr && vmcf <= vmci) {
        type = 8;
        vmc = vmcf;
    } else if (vmci < vmcr) {
        type = 12;
        vmc = vmci;
    } else {
        type = 4;
        vmc = vmcr;
    }
    // The prediction of the macroblock before this one in the row (at the row's start the forward
    // zero vector, the slice's predictor) wins when it is nearly as good: repeating it costs no
    // vector, and a macroblock with no coefficients then is skipped. A vector a shade better, as
    // the search finds on a still scene where the references differ only by their quantisation,
    // would cost its vectors and the macroblock in every B picture.
    int repeatType = 8, repeated[2][2] = {};
    if (column > 0) {
        const SMacroblockRecord& before = m_macroblocks[index - 1];
        if (!(before.type & 1))
            repeatType = before.type & 12;
        std::memcpy(repeated, before.mv[0], sizeof repeated);
    }
    const bool sameAsChosen = repeatType == type && (!(type & 8) || (repeated[0][0] == fx && repeated[0][1] == fy)) &&
                              (!(type & 4) || (repeated[1][0] == bx && repeated[1][1] == by));
    auto inside = [&](const int* v) {
        const int left = x + (v[0] >> 1), top = y + (v[1] >> 1);
        return left >= 0 && top >= 0 && left + 16 + (v[0] & 1) <= m_paddedWidth && top + 16 + (v[1] & 1) <= m_paddedHeight;
    };
    if (repeatType && !sameAsChosen && (!(repeatType & 8) || inside(repeated[0])) &&
        (!(repeatType & 4) || inside(repeated[1]))) {
        const int* f = repeated[0];
        const int* b = repeated[1];
        const int d = repeatType == 8   ? k.blockSse16(at(m_oldRecon, f[0], f[1]), current, lx, f[0] & 1, f[1] & 1, 16)
                      : repeatType == 4 ? k.blockSse16(at(m_newRecon, b[0], b[1]), current, lx, b[0] & 1, b[1] & 1, 16)
                                        : k.bidirSse16(at(m_oldRecon, f[0], f[1]), at(m_newRecon, b[0], b[1]), current,
                                                       lx, f[0] & 1, f[1] & 1, b[0] & 1, b[1] & 1, 16);
        // Within 1/32 of the best, plus half a unit of squared error a sample.
        if (d <= vmc + vmc / 32 + 128) {
            type = repeatType;
            vmc = d;
            fx = f[0], fy = f[1], bx = b[0], by = b[1];
        }
    }
    if (vmc > vmb && vmc >= 2304) {
        mb.type = 1;
        mb.activity = vmb;
        return;
    }
    mb.type = type;
    mb.mv[0][0][0] = fx;
    mb.mv[0][0][1] = fy;
    mb.mv[0][1][0] = bx;
    mb.mv[0][1][1] = by;
    mb.activity = vmc;
}

// Prediction.

void CMpegEncoderEngine::PredictMacroblock(const SMacroblockRecord& mb, int x, int y)
{
    if (mb.type & 1)
        return;
    const int lx = m_paddedWidth;
    const int clx = m_chromaWidth;
    bool averaged = false;
    auto predictFrom = [&](const SPlanes& ref, int dx, int dy) {
        const int cdx = dx / 2;
        const int cdy = dy / 2;
        const size_t luma = static_cast<size_t>(y) * lx + x;
        const size_t chroma = static_cast<size_t>(y / 2) * clx + x / 2;
        // Predicted straight into the reconstruction: an uncoded block is then already done, and a
        // coded one adds its error in place.
        uint8_t* const target[3] = {m_reconTarget->p[0] + luma, m_reconTarget->p[1] + chroma, m_reconTarget->p[2] + chroma};
        const ptrdiff_t lumaOffset = static_cast<ptrdiff_t>(dy >> 1) * lx + (dx >> 1);
        const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(cdy >> 1) * clx + (cdx >> 1);
        const uint8_t* const source[3] = {ref.p[0] + luma + lumaOffset, ref.p[1] + chroma + chromaOffset,
                                          ref.p[2] + chroma + chromaOffset};
        m_predictMacroblock(target, source, lx, 16, (dx & 1) | (dy & 1) << 1, (cdx & 1) | (cdy & 1) << 1,
                            averaged ? 1 : 0);
        averaged = true;
    };
    if (m_pictureType == 2) {
        predictFrom(m_oldRecon, mb.mv[0][0][0], mb.mv[0][0][1]);
        return;
    }
    if (mb.type & 8)
        predictFrom(m_oldRecon, mb.mv[0][0][0], mb.mv[0][0][1]);
    if (mb.type & 4)
        predictFrom(m_newRecon, mb.mv[0][1][0], mb.mv[0][1][1]);
}

// Transform, quantisation and reconstruction.

int CMpegEncoderEngine::TransformMacroblock(SMacroblockRecord& mb, int x, int y, int16_t* blocks)
{
    const SEncoderKernels& k = *m_kernels;
    const bool intra = mb.type & 1;
    const bool mpeg1 = !m_settings.Mpeg2();
    const bool attenuate = m_settings.rateControlled && m_pictureType != 1 && m_rate.Attenuates();
    int cbp = 0;
    if (!intra)
        k.subtractMacroblock(m_reconTarget->p[0] + static_cast<size_t>(y) * m_paddedWidth + x,
                             m_current->p[0] + static_cast<size_t>(y) * m_paddedWidth + x, m_paddedWidth, blocks);
    for (int b = intra ? 0 : 4; b < 6; ++b) {
        int16_t* block = blocks + 64 * b;
        const int c = b < 4 ? 0 : b - 3;
        const int lx = c ? m_chromaWidth : m_paddedWidth;
        const int bx = c ? x / 2 : x + 8 * (b & 1);
        const int by = c ? y / 2 : y + 8 * ((b >> 1) & 1);
        const size_t offset = static_cast<size_t>(by) * lx + bx;
        if (intra)
            k.intraSubtract(m_current->p[c] + offset, lx, block);
        else
            k.subtractPrediction(m_reconTarget->p[c] + offset, m_current->p[c] + offset, lx, block);
    }
    // All six at once: the kernel may transform two blocks in one pass.
    k.forwardDctBlocks(blocks, 6);
    for (int b = 0; b < 6; ++b) {
        int16_t* block = blocks + 64 * b;
        if (attenuate)
            m_rate.Attenuate(block);
        if (intra) {
            k.quantiseIntra(block, g_mpegDefaultIntraMatrix, mb.quantiser, m_intraDcPrecision, mpeg1);
            if (m_dropDetail)
                std::fill(block + 1, block + 64, int16_t(0));
            cbp |= 32 >> b;
        } else if (k.quantiseNonIntra(block, g_encoderNonIntraMatrix, mb.quantiser, mpeg1)) {
            if (m_dropDetail)
                std::fill(block, block + 64, int16_t(0));
            else
                cbp |= 32 >> b;
        }
    }
    return cbp;
}

void CMpegEncoderEngine::InverseTransformMacroblock(const SMacroblockRecord& mb, int x, int y, int16_t* blocks)
{
    const SEncoderKernels& k = *m_kernels;
    const bool intra = mb.type & 1;
    const bool mpeg1 = !m_settings.Mpeg2();
    alignas(16) int16_t work[64];
    for (int b = 0; b < 6; ++b) {
        const int c = b < 4 ? 0 : b - 3;
        const int lx = c ? m_chromaWidth : m_paddedWidth;
        const int bx = c ? x / 2 : x + 8 * (b & 1);
        const int by = c ? y / 2 : y + 8 * ((b >> 1) & 1);
        const size_t offset = static_cast<size_t>(by) * lx + bx;
        uint8_t* target = m_reconTarget->p[c] + offset;
        if (!intra && !(mb.cbp & (32 >> b)))
            continue; // nothing coded: the prediction there is the reconstruction
        std::memcpy(work, blocks + 64 * b, sizeof work);
        if (intra)
            k.inverseQuantiseIntra(work, g_mpegDefaultIntraMatrix, mb.quantiser, m_intraDcPrecision, mpeg1);
        else
            k.inverseQuantiseNonIntra(work, g_encoderNonIntraMatrix, mb.quantiser, mpeg1);
        k.inverseDct(work);
        if (intra)
            k.intraStore(target, lx, work);
        else
            k.addPrediction(target, target, lx, work);
    }
}

void CMpegEncoderEngine::PutMotionVectors(const SMacroblockRecord& mb, int s)
{
    for (int t = 0; t < 2; ++t) {
        PutMotionComponent(m_videoBits, mb.mv[0][s][t] - m_pmv[0][s][t], m_fcode[s][t]);
        m_pmv[0][s][t] = m_pmv[1][s][t] = mb.mv[0][s][t];
    }
}

int CMpegEncoderEngine::CodePicture(int quantiserFloorCode)
{
    const MpegEncoderSettings& s = m_settings;
    const bool rc = s.rateControlled != 0;
    const bool mpeg1 = !s.Mpeg2();
    const int macroblockCount = m_mbColumns * m_mbRows;
    // The rate control's view of the activities, apart from the search's own: an attempt coded
    // again starts from the same ones.
    std::vector<int> activities;
    if (rc) {
        activities.resize(static_cast<size_t>(macroblockCount));
        for (int i = 0; i < macroblockCount; ++i)
            activities[static_cast<size_t>(i)] = m_macroblocks[static_cast<size_t>(i)].activity;
        m_rate.PictureStart(m_pictureType, activities.data(), macroblockCount, m_videoBits.BitCount());
    }
    const int vbvDelay = m_rate.VbvDelay(m_pictureType, m_videoBits.BitCount(), m_firstPicture && m_codedCount == 0);
    PutPictureHeader(vbvDelay);
    if (rc)
        m_rate.VbvBand();
    if (s.Mpeg2())
        PutPictureCodingExtension();
    if (s.kind == eMpegPresetSvcd && s.mux[8] == eMpegPresetSvcd && m_pictureType == 1) {
        m_videoBits.AlignToByte();
        m_videoBits.PutBits(0x1B2, 32);
        m_videoBits.PutBits(0x10, 8);
        m_videoBits.PutBits(0x0E, 8);
        for (int i = 0; i < 4; ++i)
            m_videoBits.PutBits(0x008080, 24);
    }
    if (rc)
        m_rate.ChooseAttenuation(m_pictureType);
    // The fixed quantiser, or with rate control the floor a recoded picture may not go below.
    const int fixedQuantiser = 2 * quantiserFloorCode;
    // Without rate control the quantiser is the fixed one unless the buffer would not hold the
    // picture at it: it starts coarser when the last picture of the type says so, and each slice
    // adapts it to what the picture spends, so that coding it again is a rare last resort.
    const double pictureStart = m_videoBits.BitCount();
    int firstCode = quantiserFloorCode;
    if (!rc) {
        const double headers = pictureStart - 8 * m_unitStart;
        firstCode = std::max(quantiserFloorCode, m_rate.VbrPictureStart(m_pictureType, quantiserFloorCode,
                                                                         m_vbrFullness - headers, pictureStart));
        m_rate.quantiserSum = 0;
    }
    int rowQuantiser = 2 * firstCode;
    // A still area of a P picture, where the reference was coded no finer than the fixed quantiser,
    // leaves under that quantiser's dead zone all the reference lost: at that quantiser it is
    // skipped in every picture and never refined. In the first half of the GOP (while most of its
    // pictures are still to come and predict from it) it is coded once at a finer quantiser.
    const int refineCode = RefinementCode(quantiserFloorCode);
    const int refineScale = !rc && m_pictureType == 2 && firstCode == quantiserFloorCode &&
                                    refineCode < quantiserFloorCode &&
                                    m_displayIndex - m_gopIntraDisplay <= std::max(1, s.N) / 2
                                ? 2 * refineCode
                                : 0;
    int sliceQuantiser = rc ? std::max(m_rate.FirstQuantiser(), fixedQuantiser) : rowQuantiser;
    const int t = m_pictureType - 1;
    const int intraVlc = s.intraVlcFormat[t];
    int increment = 1;
    int previousFlags = 0;
    int result = 1;
    for (int j = 0; j < m_mbRows && result; ++j) {
        for (int i = 0; i < m_mbColumns; ++i) {
            SMacroblockRecord& mb = m_macroblocks[static_cast<size_t>(j) * m_mbColumns + i];
            const int x = 16 * i;
            const int y = 16 * j;
            if (i == 0 && j > 0) {
                const double spent = m_videoBits.BitCount() - pictureStart;
                if (rc) {
                    // Against the buffer's limit: the share coded so far by activity.
                    const int done = j * m_mbColumns;
                    const int average = std::max(1, m_rate.quantiserSum / done / 2);
                    const int code = CVideoRateControl::RowCode(average, average, spent,
                                                                m_rate.actSum / std::max(m_rate.totalAct, 1.0),
                                                                m_rate.maxBits);
                    m_rate.rowFloorScale = code > average ? 2 * code : 0;
                } else {
                    const int code = CVideoRateControl::RowCode(rowQuantiser / 2, firstCode, spent,
                                                                double(j) / m_mbRows, m_rate.vbrBudget);
                    rowQuantiser = 2 * std::max(code, quantiserFloorCode);
                    sliceQuantiser = rowQuantiser;
                }
            }
            if (i == 0) {
                EstimateRows(j + 1);
                PrefetchRow(j + 1, 1, 3);
                m_videoBits.AlignToByte();
                if (mpeg1 || m_height <= 2800) {
                    m_videoBits.PutBits(0x101 + static_cast<uint32_t>(j), 32);
                } else {
                    m_videoBits.PutBits(0x101 + static_cast<uint32_t>(j & 127), 32);
                    m_videoBits.PutBits(static_cast<uint32_t>(j >> 7), 3);
                }
                m_videoBits.PutBits(static_cast<uint32_t>(sliceQuantiser / 2), 5);
                m_videoBits.PutBits(0, 1);
                m_dcPredictor[0] = m_dcPredictor[1] = m_dcPredictor[2] = 0;
                std::memset(m_pmv, 0, sizeof m_pmv);
                increment = 1;
                previousFlags = 0;
            }
            mb.type = mb.searchedType;
            mb.cbp = 0;
            mb.skipped = 0;
            const int activity = rc ? activities[static_cast<size_t>(j) * m_mbColumns + i] : 0;
            int mquant = rc ? std::max(m_rate.MacroblockQuantiser(activity, m_videoBits.BitCount()), fixedQuantiser)
                            : rowQuantiser;
            const size_t at = static_cast<size_t>(j) * m_mbColumns + i;
            const bool refinable = refineScale && mb.searchedType == 0 && rowQuantiser <= fixedQuantiser &&
                                   m_referenceScale[0][at] >= fixedQuantiser;
            mb.quantiser = mquant;
            int16_t* blocks = m_blocks;
            // Predicted here rather than for the whole picture first, while the macroblock's
            // samples are still in cache for the transform.
            // Each stage takes microseconds, and reading the clock costs a noticeable share of that:
            // one macroblock in eight is timed, in nanoseconds, and the report scales the sums up.
            const bool timed = (i & 7) == 0;
            const uint64_t t0 = timed ? NowNs() : 0;
            PredictMacroblock(mb, x, y);
            const uint64_t t1 = timed ? NowNs() : 0;
            int cbp = TransformMacroblock(mb, x, y, blocks);
            if (refinable && !cbp) {
                mquant = mb.quantiser = refineScale;
                cbp = TransformMacroblock(mb, x, y, blocks);
            }
            if (!rc)
                m_rate.quantiserSum += mquant;
            mb.cbp = cbp;
            if (!(mb.type & 1) && cbp)
                mb.type |= 2;
            const uint64_t t2 = timed ? NowNs() : 0;
            InverseTransformMacroblock(mb, x, y, blocks);
            ++m_stageMacroblocks;
            if (timed) {
                const uint64_t t3 = NowNs();
                m_nsPredict += t1 - t0;
                m_nsTransform += t2 - t1;
                m_nsITransform += t3 - t2;
                ++m_stageSamples;
            }
            // A still area that takes no coefficients keeps what its reference had (or what the
            // finer quantiser it was tried at leaves); one that does was coded at this scale.
            if (m_pictureType != 3)
                m_referenceScale[1][at] = static_cast<uint8_t>(
                    m_pictureType == 2 && mb.searchedType == 0 && !cbp ? std::min<int>(m_referenceScale[0][at], mquant)
                                                                        : mquant);
            if (cbp && mquant != sliceQuantiser)
                mb.type |= 16;
            const bool inner = i > 0 && i < m_mbColumns - 1 && cbp == 0 && !(mb.type & 1);
            if (inner && m_pictureType == 2 && !(mb.type & 8)) {
                mb.skipped = 1;
                ++increment;
                m_dcPredictor[0] = m_dcPredictor[1] = m_dcPredictor[2] = 0;
                std::memset(m_pmv, 0, sizeof m_pmv);
                continue;
            }
            if (inner && m_pictureType == 3 && (mb.type & 12) == (previousFlags & 12) && !(previousFlags & 1)) {
                bool same = true;
                for (int d = 0; d < 2; ++d)
                    if (mb.type & (d ? 4 : 8))
                        same = same && mb.mv[0][d][0] == m_pmv[0][d][0] && mb.mv[0][d][1] == m_pmv[0][d][1];
                if (same) {
                    mb.skipped = 1;
                    ++increment;
                    continue;
                }
            }
            mb.skipped = 0;
            if (m_pictureType == 2 && !(mb.type & 1) && !(mb.type & 8) && cbp == 0) {
                mb.type |= 8;
                mb.mv[0][0][0] = mb.mv[0][0][1] = 0;
            }
            PutAddressIncrement(m_videoBits, increment);
            increment = 1;
            PutMacroblockType(m_videoBits, m_pictureType, mb.type);
            if (mb.type & 16) {
                m_videoBits.PutBits(static_cast<uint32_t>(mquant / 2), 5);
                sliceQuantiser = mquant;
            }
            if (mb.type & 8)
                PutMotionVectors(mb, 0);
            if (mb.type & 4)
                PutMotionVectors(mb, 1);
            if (mb.type & 2)
                PutCodedBlockPattern(m_videoBits, cbp);
            for (int b = 0; b < 6; ++b) {
                if (!(cbp & (32 >> b)))
                    continue;
                const int16_t* block = blocks + 64 * b;
                if (mb.type & 1) {
                    const int c = b < 4 ? 0 : b - 3;
                    if (!PutIntraBlock(m_videoBits, block, c, &m_dcPredictor[c], intraVlc, m_scan, mpeg1,
                                       &m_lastError)) {
                        result = 0;
                        break;
                    }
                } else {
                    PutNonIntraBlock(m_videoBits, block, m_scan, mpeg1, &m_lastError);
                }
            }
            if (!(mb.type & 1))
                m_dcPredictor[0] = m_dcPredictor[1] = m_dcPredictor[2] = 0;
            if ((mb.type & 1) || (m_pictureType == 2 && !(mb.type & 8)))
                std::memset(m_pmv, 0, sizeof m_pmv);
            previousFlags = mb.type;
            if (!result)
                break;
        }
    }
    if (rc)
        m_rate.PictureEnd(m_videoBits, m_pictureType, macroblockCount, m_codedCount);
    return result;
}
