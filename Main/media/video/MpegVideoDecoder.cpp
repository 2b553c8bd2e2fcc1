// The MPEG video decoder object: construction on a demultiplexer, the frame store and the output
// step that turns a decoded frame into the caller's pixel format.
#include "Main/media/video/MpegVideoDecoder.h"

#include "Main/core/kernels/ColorKernels.h"
#include "Main/core/kernels/YuvPackKernels.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/demux/MpegErrors.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/media/video/MpegVideoTables.h"
#include "Platform/base/MemoryAdvice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Pictures beyond this many samples per side are refused rather than allocated.
constexpr int kMaxPictureSide = 4096;

int RoundUp16(int v)
{
    return (v + 15) & ~15;
}

size_t RoundUp(size_t v, size_t to)
{
    return (v + to - 1) & ~(to - 1);
}

// A frame store of a megabyte or more is aligned to and asked for in transparent huge pages: the
// predictions read rows far apart in the reference frames, and with 4 KiB pages their addresses
// overflow the translation buffers (and every page is a fault of its own when first written).
constexpr size_t kHugePage = size_t(1) << 21;
constexpr size_t kHugeStoreBytes = size_t(1) << 20;

// Reads or writes past a plane must still fail the sanitized tests, as they did when each plane was
// a block of its own: there the gaps between the planes are poisoned.
void PoisonGap(const uint8_t* p, size_t bytes, bool poison)
{
#if defined(__SANITIZE_ADDRESS__)
    if (poison)
        __asan_poison_memory_region(p, bytes);
    else
        __asan_unpoison_memory_region(p, bytes);
#else
    (void)p;
    (void)bytes;
    (void)poison;
#endif
}

// Planar 4:2:0: contiguous (a 4:2:0 CYUV) when the row pitch equals the width, else a YV12 surface
// with two chroma rows per destination row and V before U.
void CopyPlanar(const uint8_t* const planes[3], int w, int h, int cw, int ch, uint8_t* destination, int p)
{
    if (p == w) {
        const int a = RoundUp16(w * h);
        std::memcpy(destination, planes[0], static_cast<size_t>(w) * h);
        std::memcpy(destination + a, planes[1], static_cast<size_t>(cw) * ch);
        std::memcpy(destination + a + RoundUp16(a / 4), planes[2], static_cast<size_t>(cw) * ch);
        return;
    }
    for (int r = 0; r < h; ++r)
        std::memcpy(destination + static_cast<size_t>(r) * p, planes[0] + static_cast<size_t>(r) * w, w);
    uint8_t* out = destination + static_cast<size_t>(h) * p;
    // An odd last chroma row (1/8 scale, odd macroblock rows) has no partner; it is left out so that
    // the output never exceeds the 3/2 x height rows of a YV12 surface.
    for (int c : {2, 1}) {
        for (int i = 0; i + 1 < ch; i += 2, out += p) {
            std::memcpy(out, planes[c] + static_cast<size_t>(i) * cw, cw);
            std::memcpy(out + (p - w) / 2 + w / 2, planes[c] + static_cast<size_t>(i + 1) * cw, cw);
        }
    }
}

} // namespace

void CMpegVideoDecoder::CopyPlanarFrame(uint8_t* destination, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                        int width, int height, int bytesPerRow)
{
    const uint8_t* const planes[3] = {y, u, v};
    CopyPlanar(planes, width, height, width / 2, height / 2, destination, bytesPerRow);
}

void CMpegVideoDecoder::SAlignedFree::operator()(uint8_t* p) const
{
    std::free(p);
}

void CMpegVideoDecoder::SFrameStoreFree::operator()(uint8_t* p) const
{
    PoisonGap(p, bytes, false);
    std::free(p);
}

CMpegVideoDecoder::CMpegVideoDecoder(CMpegDemuxer* demuxer)
    : m_demuxer(demuxer)
{
    if (!demuxer)
        ThrowMpegInternalError();
    m_intraLookup[0] = MpegCoefficientLookup(eMpegLookupB14Intra);
    m_intraLookup[1] = MpegCoefficientLookup(eMpegLookupB15Intra);
    m_nonIntraLookup = MpegCoefficientLookup(eMpegLookupB14NonIntra);
    m_nonIntraLookupFirst = MpegCoefficientLookup(eMpegLookupB14NonIntraFirst);
    m_skipLookup[0] = MpegCoefficientSkipLookup(0);
    m_skipLookup[1] = MpegCoefficientSkipLookup(1);
    m_tables.increment = &MpegIncrementTable();
    for (int type = 1; type <= 3; ++type)
        m_tables.macroblockType[type - 1] = &MpegMacroblockTypeTable(type);
    m_tables.codedBlockPattern = &MpegCodedBlockPatternTable();
    m_tables.dcSize[0] = &MpegLumaDcSizeTable();
    m_tables.dcSize[1] = &MpegChromaDcSizeTable();
    m_tables.motionLookup = MpegMotionCodeLookup();
    Reset();
    m_demuxer->SetSkipAudio(true);
    m_demuxer->Restart(-1);
    FindSequenceHeader();
    m_demuxer->SetSkipAudio(false);

    if (m_horizontalSize <= 0 || m_verticalSize <= 0 || m_horizontalSize > kMaxPictureSide
        || m_verticalSize > kMaxPictureSide)
        ThrowMpegFormatError();
    m_mbColumns = (m_horizontalSize + 15) / 16;
    // Interlaced MPEG-2 sequences code whole field pairs of macroblock rows.
    m_mbRows = m_mpeg2 && !m_progressiveSequence ? 2 * ((m_verticalSize + 31) / 32) : (m_verticalSize + 15) / 16;
    m_codedWidth = 16 * m_mbColumns;
    m_codedHeight = 16 * m_mbRows;
    m_scaledWidth = m_codedWidth;
    m_scaledHeight = m_codedHeight;
    m_chromaWidth = m_codedWidth / 2;
    m_chromaHeight = m_chromaFormat == 2 ? m_codedHeight : m_codedHeight / 2;
    m_blockCount = m_chromaFormat == 2 ? 8 : 6;
    // Each block's weights: 4:2:0 chroma takes the luma matrices, 4:2:2 chroma its own.
    for (int b = 0; b < 8; ++b)
        for (int intra = 0; intra < 2; ++intra)
            m_blockWeights[intra ? 0 : 1][b] = m_scanWeights[(m_chromaFormat == 2 && b >= 4 ? 2 : 0) + (intra ? 0 : 1)];

    // Until the next sequence header, decode as progressive frames (MPEG-1 has no extensions).
    m_progressiveSequence = 1;
    m_framePredFrameDct = 1;
    m_progressiveFrame = 1;
    m_pictureStructure = 3;
    m_bytesPerRow = 4 * m_codedWidth;
}

CMpegVideoDecoder::~CMpegVideoDecoder()
{
    FreeFrameBuffers();
}

void CMpegVideoDecoder::Reset()
{
    m_cache = 0;
    m_count = 0;
    m_status = 0;
    std::fill(std::begin(m_intraMatrix), std::end(m_intraMatrix), 0);
    std::fill(std::begin(m_nonIntraMatrix), std::end(m_nonIntraMatrix), 0);
    std::fill(std::begin(m_chromaIntraMatrix), std::end(m_chromaIntraMatrix), 0);
    std::fill(std::begin(m_chromaNonIntraMatrix), std::end(m_chromaNonIntraMatrix), 0);
    std::fill(std::begin(m_loadFlags), std::end(m_loadFlags), 0);
    m_qScaleType = m_alternateScan = m_quantiserScale = 0;
    m_weightsScale = -1;
    FreeFrameBuffers();
    m_pictureStructure = m_framePredFrameDct = m_progressiveFrame = 0;
    m_concealmentMotionVectors = m_intraDcPrecision = m_topFieldFirst = m_repeatFirstField = m_intraVlcFormat = 0;
    m_fCode[0][0] = m_fCode[0][1] = m_fCode[1][0] = m_fCode[1][1] = 0;
    m_secondField = 0;
    m_videoFormat = 0;
    m_gopWord = 0;
    m_gopFilePosition = 0;
    m_formatCode = 0;
    m_bytesPerRow = 0;
    m_mpeg2 = false;
    m_programStream = false;
    m_aspectRatio = 2;
    m_pendingPicture = false;
}

void CMpegVideoDecoder::AllocateFrameBuffers(int shift, int formatCode, int bytesPerRow)
{
    if (shift < 0 || shift > 3 || bytesPerRow < 0)
        ThrowMpegInternalError();
    FreeFrameBuffers();
    m_shift = shift;
    m_scaledWidth = m_codedWidth >> shift;
    m_scaledHeight = m_codedHeight >> shift;
    // From the picture size, so that a second allocation does not shift the chroma sizes twice.
    m_chromaWidth = (m_codedWidth / 2) >> shift;
    m_chromaHeight = (m_chromaFormat == 2 ? m_codedHeight : m_codedHeight / 2) >> shift;
    m_formatCode = formatCode;
    m_blockSize = 16 >> shift;
    m_bytesPerRow = bytesPerRow ? bytesPerRow : 4 * m_scaledWidth;
    m_convertedRows = m_scaledHeight;
    m_cpuLevel = CCpuInfo().level;
    m_kernels = &GetMpegKernels(m_cpuLevel);
    // Raster positions each transform size reads: the 4x4 IDCT skips row and column 4, the 2x2
    // IDCT uses rows and columns 0, 1, 3, 5 and 7, and 1/8 size keeps the DC alone.
    m_neededCoefficients = 0;
    for (int position = 0; position < 64; ++position) {
        const int row = position / 8, column = position % 8;
        bool needed = shift == 0 || (shift == 1 && row != 4 && column != 4)
                      || (shift == 2 && row != 2 && row != 4 && row != 6 && column != 2 && column != 4 && column != 6)
                      || (shift == 3 && position == 0);
        if (needed)
            m_neededCoefficients |= 1ull << position;
    }
    std::fill(std::begin(m_blockShape), std::end(m_blockShape), kBlockFull); // fresh blocks: clear them first

    auto allocate = [](size_t bytes) {
        void* p = std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
        if (!p)
            ThrowMpegInternalError();
        return Buffer(static_cast<uint8_t*>(p));
    };
    try {
        m_blocks = allocate(8 * 64 * sizeof(int16_t));
        // The nine planes in one block, each 64-byte aligned, with a gap of a row or more before,
        // between and after them.
        const size_t lumaBytes = static_cast<size_t>(m_scaledWidth) * m_scaledHeight;
        const size_t chromaBytes = static_cast<size_t>(m_chromaWidth) * m_chromaHeight;
        const size_t gap = RoundUp(static_cast<size_t>(m_scaledWidth) + 1, 64);
        const size_t planeBytes[3] = {RoundUp(lumaBytes, 64), RoundUp(chromaBytes, 64), RoundUp(chromaBytes, 64)};
        size_t total = gap + 3 * (planeBytes[0] + planeBytes[1] + planeBytes[2] + 3 * gap);
        const bool huge = total >= kHugeStoreBytes;
        const size_t alignment = huge ? kHugePage : 64;
        total = RoundUp(total, alignment);
        // Aligned by hand inside an ordinary allocation: the heap then keeps the memory for the
        // next decoder instead of mapping (and clearing) fresh pages for each.
        const size_t bytes = total + alignment;
        void* block = std::malloc(bytes);
        if (!block)
            ThrowMpegInternalError();
        m_frameStore = FrameStore(static_cast<uint8_t*>(block), SFrameStoreFree{bytes});
        PoisonGap(m_frameStore.get(), bytes, true);
        uint8_t* const base = m_frameStore.get() + (alignment - reinterpret_cast<uintptr_t>(block) % alignment) % alignment;
        if (huge)
            AdviseHugePages(base, total);
        uint8_t* at = base + gap;
        for (int buffer = 0; buffer < 3; ++buffer)
            for (int c = 0; c < 3; ++c) {
                const size_t bytes = c == 0 ? lumaBytes : chromaBytes;
                m_planes[buffer][c] = at;
                PoisonGap(at, bytes, false);
                // Black in video range, so that a stream that starts with P or B pictures shows black.
                std::memset(at, c == 0 ? 16 : 128, bytes);
                at += planeBytes[c] + gap;
            }
    } catch (const std::bad_alloc&) {
        FreeFrameBuffers();
        ThrowMpegInternalError();
    } catch (...) {
        FreeFrameBuffers();
        throw;
    }
    SPlaneSet* sets[3] = {&m_backward, &m_forward, &m_bFrame};
    for (int buffer = 0; buffer < 3; ++buffer) {
        for (int c = 0; c < 3; ++c)
            sets[buffer]->p[c] = m_planes[buffer][c];
        sets[buffer]->valid = false;
    }
    m_current = &m_backward;
}

void CMpegVideoDecoder::SetConvertedRows(int rows)
{
    m_convertedRows = std::min(std::max(rows, 0), m_scaledHeight);
}

void CMpegVideoDecoder::FreeFrameBuffers()
{
    m_frameStore.reset();
    for (auto& set : m_planes)
        for (auto& p : set)
            p = nullptr;
    for (auto& b : m_deinterlaceBuffers)
        b.reset();
    for (auto& set : m_chroma420)
        for (auto& b : set)
            b.reset();
    m_blocks.reset();
    m_backward = m_forward = m_bFrame = m_display = SPlaneSet{};
    m_haveDisplay = false;
    m_current = nullptr;
}

CMpegVideoDecoder::SPlaneSet CMpegVideoDecoder::Planes420(const SPlaneSet& planes, int set, bool shown)
{
    if (m_chromaFormat != 2 || !planes.p[1])
        return planes;
    SPlaneSet out = planes;
    const int rows = m_chromaHeight / 2, w = m_chromaWidth;
    const size_t bytes = static_cast<size_t>(w) * rows;
    for (int c = 0; c < 2; ++c) {
        Buffer& buffer = m_chroma420[set][c];
        if (!buffer) {
            void* p = std::aligned_alloc(16, (bytes + 15) & ~size_t(15));
            if (!p)
                ThrowMpegInternalError();
            buffer.reset(static_cast<uint8_t*>(p));
        }
        // Row pairs of a progressive or deinterlaced frame; of a stored interlaced one, row pairs of
        // each field, so that the fields stay apart (a 4:2:0 field's chroma row k is that field's
        // rows 2k and 2k + 1).
        const bool fields = !m_progressiveSequence && !shown;
        const uint8_t* src = planes.p[c + 1];
        uint8_t* dst = buffer.get();
        for (int k = 0; k < rows; ++k) {
            const int first = fields ? 4 * (k >> 1) + (k & 1) : 2 * k;
            const int second = fields ? first + 2 : first + 1;
            const uint8_t* a = src + static_cast<ptrdiff_t>(first) * w;
            const uint8_t* b = src + static_cast<ptrdiff_t>(std::min(second, m_chromaHeight - 1)) * w;
            uint8_t* d = dst + static_cast<ptrdiff_t>(k) * w;
            for (int i = 0; i < w; ++i)
                d[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
        }
        out.p[c + 1] = dst;
    }
    return out;
}

void CMpegVideoDecoder::ConvertOutput(const SPlaneSet& planes, uint8_t* destination, int formatCode,
                                      int bytesPerRow, bool shown)
{
    // The colour kernels take the chroma rows (width + 1) / 2 apart, which the frame store's are:
    // the scaled width is always even.
    const SPlaneSet converted = Planes420(planes, 0, shown);
    const uint8_t* const p[3] = {converted.p[0], converted.p[1], converted.p[2]};
    const int w = m_scaledWidth, h = m_scaledHeight;
    switch (formatCode) {
    case 4:
        g_yuv420ToYuy2Kernels[m_cpuLevel](p[0], p[1], p[2], w, h, destination, bytesPerRow);
        break;
    case 3:
        CopyPlanar(p, w, h, m_chromaWidth, ChromaHeight(), destination, bytesPerRow);
        break;
    default: {
        // One chroma row serves each pair of rows, so the rows kept convert as in the whole frame.
        const auto& kernels = bytesPerRow / 4 < w ? g_yuv420ToBgr24Kernels : g_yuv420ToBgrx32Kernels;
        kernels[m_cpuLevel](p[0], p[1], p[2], w, std::min(h, m_convertedRows), destination, bytesPerRow);
        break;
    }
    }
}

void CMpegVideoDecoder::DecodePicture()
{
    DecodeFrame();
}

void CMpegVideoDecoder::DecodePictureTo(uint8_t* destination)
{
    DecodeFrame();
    if (destination)
        ConvertOutput(*m_current, destination, m_formatCode, m_bytesPerRow, false);
}

void CMpegVideoDecoder::DecodePicturePlanes(uint8_t** y, uint8_t** u, uint8_t** v)
{
    DecodeFrame();
    const SPlaneSet planes = Planes420(*m_current, 1);
    *y = planes.p[0];
    *u = planes.p[1];
    *v = planes.p[2];
}

bool CMpegVideoDecoder::DecodeDisplayFrame(uint8_t* destination, bool decode)
{
    if (decode)
        DecodeFrame();
    else if (!m_blocks)
        ThrowMpegInternalError();
    return ShowFrame(m_pictureCodingType == 3 ? m_bFrame : m_forward, destination);
}

bool CMpegVideoDecoder::FlushDisplayFrame(uint8_t* destination)
{
    if (!m_blocks)
        ThrowMpegInternalError();
    return ShowFrame(m_backward, destination);
}

bool CMpegVideoDecoder::ShowFrame(const SPlaneSet& due, uint8_t* destination)
{
    if (!due.valid) {
        m_haveDisplay = false;
        return false;
    }
    m_display = due;
    if (!m_progressiveSequence) {
        const size_t lumaBytes = static_cast<size_t>(m_scaledWidth) * m_scaledHeight;
        const size_t chromaBytes = static_cast<size_t>(m_chromaWidth) * m_chromaHeight;
        for (int c = 0; c < 3; ++c) {
            if (!m_deinterlaceBuffers[c]) {
                void* p = std::aligned_alloc(16, ((c ? chromaBytes : lumaBytes) + 15) & ~size_t(15));
                if (!p)
                    ThrowMpegInternalError();
                m_deinterlaceBuffers[c].reset(static_cast<uint8_t*>(p));
            }
        }
        m_kernels->deinterlace(m_deinterlaceBuffers[0].get(), due.p[0], m_scaledWidth, m_scaledHeight, m_scaledWidth);
        for (int c = 1; c < 3; ++c)
            m_kernels->deinterlace(m_deinterlaceBuffers[c].get(), due.p[c], m_chromaWidth, m_chromaHeight,
                                   m_chromaWidth);
        for (int c = 0; c < 3; ++c)
            m_display.p[c] = m_deinterlaceBuffers[c].get();
    }
    m_haveDisplay = true;
    if (destination)
        ConvertOutput(m_display, destination, m_formatCode, m_bytesPerRow, true);
    return true;
}

int CMpegVideoDecoder::OutputFrame(uint8_t* destination, int formatCode)
{
    if (!m_haveDisplay || !destination)
        ThrowMpegInternalError();
    int bytesPerRow;
    switch (formatCode) {
    case 4: bytesPerRow = 2 * m_scaledWidth; break;
    case 3: bytesPerRow = m_scaledWidth; break;
    case 0: bytesPerRow = 4 * m_scaledWidth; break;
    default: bytesPerRow = (3 * m_scaledWidth + 3) & ~3; break;
    }
    ConvertOutput(m_display, destination, formatCode, bytesPerRow, true);
    return 0;
}

void CMpegVideoDecoder::GetFramePlanes(uint8_t** y, uint8_t** u, uint8_t** v)
{
    const SPlaneSet due = Planes420(m_pictureCodingType == 3 ? m_bFrame : m_forward, 1);
    *y = due.p[0];
    *u = due.p[1];
    *v = due.p[2];
}

bool CMpegVideoDecoder::DisplayPlanes(const uint8_t** y, const uint8_t** u, const uint8_t** v) const
{
    if (!m_haveDisplay)
        return false;
    *y = m_display.p[0];
    *u = m_display.p[1];
    *v = m_display.p[2];
    return true;
}
