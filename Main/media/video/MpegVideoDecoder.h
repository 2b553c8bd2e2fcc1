#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CMpegDemuxer;
class CMpegVlcTable;
struct SMpegKernels;

// The MPEG-1/MPEG-2 video decoder (main and 4:2:2 profiles, frame and field pictures). It reads
// the video elementary stream from a demultiplexer it does not own and decodes at full size or
// directly at 1/2, 1/4 or 1/8 of it (down-scale shift 1-3) into a frame store of 8-bit Y, U and V
// planes, whose chroma has the stream's vertical resolution. Every output (converted pictures,
// planes, DC images) is 4:2:0 whatever the stream's chroma format: 4:2:2 chroma is halved
// vertically on the way out (within each field for interlaced sequences). One thread at a time;
// no locks.
//
// Errors: the end of the data raises EMyFileEnd (from the demultiplexer), an unusable stream
// (no size, a size beyond 4096, 4:4:4 chroma, a chroma format that changes in the stream)
// EMyFileFormatError, a misuse (output before any frame, a failed allocation) EMyInternalError.
// Damaged slice data never raises: the rest of the slice is dropped and decoding goes on at the
// next slice.
class CMpegVideoDecoder
{
public:
    // Reads up to the first sequence header (audio skipped) and derives the frame geometry.
    explicit CMpegVideoDecoder(CMpegDemuxer* demuxer);
    ~CMpegVideoDecoder();
    CMpegVideoDecoder(const CMpegVideoDecoder&) = delete;
    CMpegVideoDecoder& operator=(const CMpegVideoDecoder&) = delete;

    void Reset();
    // Empties the bit reader; call after every repositioning of the demultiplexer. The reference
    // frames are marked unusable, so no P or B picture is shown before the next I picture.
    void ResetBitReader();

    // Output format codes: 0 32-bit BGRX, 1 24-bit BGR (rows filled to 4 bytes), 3 planar 4:2:0,
    // 4 packed YUY2. bytesPerRow 0 = 4 x scaled width. May be called again with another shift or
    // format: every plane is released and allocated anew. Reference planes start black.
    void AllocateFrameBuffers(int shift, int formatCode, int bytesPerRow);
    void FreeFrameBuffers();
    // The rows the 24- and 32-bit conversions write (from the top; the scaled height until set):
    // a picture whose display height ends above its last coded row then goes straight to the
    // caller, with no coded-size frame to crop from.
    void SetConvertedRows(int rows);

    // Steps through the stream to the next picture of `kind` (0 any, 1 I, 2 P, 3 B, 5 I or P), going
    // through a GOP header first when fromNextGop is set. 1 = parsed, the bit reader stands before
    // its first slice; 0 = sequence end or no GOP found.
    int NextPicture(int kind, bool fromNextGop);

    // The four decoding entry points (after NextPicture). They decode the picture (both fields of a
    // field-coded frame) and differ only in their output step.
    void DecodePicture();
    void DecodePictureTo(uint8_t* destination);
    void DecodePicturePlanes(uint8_t** y, uint8_t** u, uint8_t** v);
    // Decodes (when `decode`) and outputs the frame due for display in presentation order,
    // deinterlaced for interlaced sequences. Answers false, writing nothing, when that frame is not
    // valid yet: at the start of the stream and after a seek until references have been decoded.
    bool DecodeDisplayFrame(uint8_t* destination, bool decode);
    // At the end of the stream (NextPicture answered 0): outputs the last reference frame, which
    // the reordering still holds back. False when there is none.
    bool FlushDisplayFrame(uint8_t* destination);
    // Converts the frame last chosen by DecodeDisplayFrame. EMyInternalError before any such frame.
    int OutputFrame(uint8_t* destination, int formatCode);
    // The planes of the frame due for display: the B frame after a B picture, else the previous
    // reference frame. 4:2:0 planes (ChromaHeight rows of chroma), valid until the next call.
    void GetFramePlanes(uint8_t** y, uint8_t** u, uint8_t** v);
    // The planes of the frame the last DecodeDisplayFrame or FlushDisplayFrame chose, deinterlaced
    // as shown, with the stream's chroma: StoredChromaHeight rows. False before any such frame.
    bool DisplayPlanes(const uint8_t** y, const uint8_t** u, const uint8_t** v) const;

    // Planar 4:2:0 output of w x h planes (chroma (w/2) x (h/2)): with bytesPerRow == w the
    // contiguous layout of a 4:2:0 CYUV (U at w*h rounded up to 16, V a 16-rounded quarter of
    // that later); otherwise a YV12 surface of that pitch (V rows, then U rows, two chroma rows per
    // destination row). An odd last chroma row is left out, so at most 3/2 x h rows are written.
    static void CopyPlanarFrame(uint8_t* destination, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                                int height, int bytesPerRow);

    // DC image of an intra picture: one value per 8x8 block (Y: 4 per macroblock, U and V: 1, the
    // mean of the two DCs of a 4:2:2 macroblock's chroma blocks).
    // The planes hold at least 4 x (macroblock count), 1 x and 1 x 16-bit values. 1 = whole picture.
    int DecodeIntraPicture(int16_t* y, int16_t* u, int16_t* v);

    // Stream values for the reader.
    int Width() const { return m_codedWidth; } // macroblock columns x 16
    int Height() const { return m_codedHeight; }
    int ScaledWidth() const { return m_scaledWidth; }
    int ScaledHeight() const { return m_scaledHeight; }
    int ChromaWidth() const { return m_chromaWidth; }
    // The chroma rows of the 4:2:0 outputs, and of the frame store (twice as many for 4:2:2).
    int ChromaHeight() const { return m_chromaFormat == 2 ? m_chromaHeight / 2 : m_chromaHeight; }
    int StoredChromaHeight() const { return m_chromaHeight; }
    int ChromaFormat() const { return m_chromaFormat; } // 1 4:2:0, 2 4:2:2
    int HorizontalSize() const { return m_horizontalSize; }
    int VerticalSize() const { return m_verticalSize; }
    int MacroblockColumns() const { return m_mbColumns; }
    int MacroblockRows() const { return m_mbRows; }
    int FrameRate() const { return m_frameRate; } // frames per second x 1024
    int FrameRateCode() const { return m_frameRateCode; }
    int BitRateValue() const { return m_bitRateValue; }
    // The sequence header's bit rate in bit/s (an MPEG-2 stream's with its extension; an MPEG-1
    // stream of variable rate says 0x3FFFF x 400) and its VBV buffer in bytes.
    std::int64_t DeclaredBitRate() const
    {
        return (static_cast<std::int64_t>(m_bitRateExtension) << 18 | m_bitRateValue) * 400;
    }
    int VbvBufferBytes() const { return (m_vbvBufferExtension << 10 | m_vbvBufferValue) * 2048; }
    int AspectRatioInformation() const { return m_aspectRatio; }
    int VideoFormat() const { return m_videoFormat; }
    bool IsMpeg2() const { return m_mpeg2; }
    bool IsProgramStream() const { return m_programStream; }
    int ProgressiveSequence() const { return m_progressiveSequence; }
    // progressive_sequence as the last sequence extension coded it (1 for MPEG-1).
    int CodedProgressiveSequence() const { return m_codedProgressiveSequence; }
    int PictureCodingType() const { return m_pictureCodingType; }
    int PictureStructure() const { return m_pictureStructure; }
    int TemporalReference() const { return m_temporalReference; }
    int TopFieldFirst() const { return m_topFieldFirst; }
    int RepeatFirstField() const { return m_repeatFirstField; }
    // GOP headers parsed so far, and the stream position of the last one (the bit reader's byte
    // position then; in a program stream a file position inside the video packet that held it).
    int64_t GopCount() const { return m_gopCount; }
    int64_t GopStreamPosition() const { return m_gopStreamPosition; }
    uint32_t GopWord() const { return m_gopWord; }
    void SetGopWord(uint32_t word) { m_gopWord = word; }
    int64_t GopFilePosition() const { return m_gopFilePosition; }
    int Status() const { return m_status; }
    int Shift() const { return m_shift; }

private:
    struct SPlaneSet
    {
        uint8_t* p[3] = {nullptr, nullptr, nullptr};
        bool valid = false; // holds a picture decoded from valid references
    };
    struct SAlignedFree
    {
        void operator()(uint8_t* p) const;
    };
    using Buffer = std::unique_ptr<uint8_t, SAlignedFree>;
    struct SFrameStoreFree
    {
        size_t bytes; // the whole block, whose gaps are unpoisoned before it is freed
        void operator()(uint8_t* p) const;
    };
    using FrameStore = std::unique_ptr<uint8_t, SFrameStoreFree>;
    struct SMacroblock;

    // Bit reader.
    uint32_t PeekBits(int n) const
    {
        return static_cast<uint32_t>((m_cache << (64 - m_count)) >> 32) >> (32 - n);
    }
    void SkipBits(int n)
    {
        m_count -= n;
        if (m_count <= 32)
            Refill();
    }
    uint32_t GetBits(int n)
    {
        uint32_t v = PeekBits(n);
        SkipBits(n);
        return v;
    }
    void Refill();
    void AlignToByte();
    void NextStartCode();
    int SearchStartCode(uint32_t code);

    // Headers.
    void FindSequenceHeader();
    void ParseSequenceHeader();
    void ParseExtensionsAndUserData();
    void ParseSequenceExtension();
    void ParseSequenceDisplayExtension();
    void ParseQuantMatrixExtension();
    void ParsePictureDisplayExtension();
    void ParsePictureCodingExtension();
    void ParseGop();
    int SkipExtraInformation();
    int ParseSliceHeader();
    void ReadMatrix(int* matrix);

    // The slice layer: macroblocks, motion vectors and coefficients, parsed with the bit reader in
    // locals (MpegVideoSlices.cpp).
    struct SSliceReader;
    void SetQuantiserScale(int code);
    void ClearUsedBlocks();
    void DualPrimeVectors(int dmv[2][2], const int dmvector[2], int mvx, int mvy) const;

    // Picture decoding.
    void DecodeFrame();
    void SetUpPicture();
    void DecodeSlices();
    bool DecodeSlice(uint32_t code);
    void ReconstructMacroblock(const SMacroblock& mb);
    // The motion types' predictions of a macroblock of bs x bs, handed to the scale's predictors.
    template <int bs, typename FrameFn, typename FieldFn>
    void FormPredictions(const SMacroblock& mb, int y, FrameFn frameP, FieldFn fieldP);
    // Full size: every prediction of a macroblock in one kernel call, the blocks stored as coded.
    template <bool c422>
    void ReconstructFullSize(const SMacroblock& mb);
    void PredictFullSize(const SPlaneSet& source, int sfield, int dfield, int lx, int h, int x, int y, int vx, int vy,
                         int average);
    // Reduced sizes (shift s 1-3): bilinear predictions of the macroblock's width; field-coded
    // blocks merged into frame rows.
    template <int s, bool c422>
    void ReconstructReduced(const SMacroblock& mb);
    template <int s, int kind, bool half, bool c422>
    void PredictReduced(const SPlaneSet& source, int sfield, int dfield, int x, int y, int dx, int dy, int cdx, int cdy,
                        int average, int components);
    // Any size: the blocks of a macroblock stored as coded (dctType 1: field DCT of a frame picture).
    template <int s, bool c422>
    void StoreMacroblockBlocks(int x, int y, int dctType, int add);
    // 1/2 and 1/4 size: the blocks of a field-coded macroblock of a frame picture, averaged into frame rows.
    template <int s, bool c422>
    void StoreFieldBlocksReduced(int x, int y, int add);
    // Any size: a prediction whose source is clamped into the reference planes.
    void PredictClamped(const SPlaneSet& source, int sfield, int dfield, int lx, int lx2, int w, int h, int x, int y,
                        int dx, int dy, int cdx, int cdy, int average, int components);
    bool ShowFrame(const SPlaneSet& due, uint8_t* destination);
    // `shown`: the planes are the displayed frame, deinterlaced where the sequence is interlaced.
    void ConvertOutput(const SPlaneSet& planes, uint8_t* destination, int formatCode, int bytesPerRow, bool shown);
    // The planes as 4:2:0: themselves, or for 4:2:2 with the chroma halved into buffer set `set`.
    // Stored planes of an interlaced sequence pair rows of each field; a deinterlaced frame's
    // (`shown`) are a progressive picture's, paired as such.
    SPlaneSet Planes420(const SPlaneSet& planes, int set, bool shown = false);
    int16_t* Block(int b) { return reinterpret_cast<int16_t*>(m_blocks.get()) + 64 * b; }

    CMpegDemuxer* m_demuxer;
    const SMpegKernels* m_kernels = nullptr;
    int m_cpuLevel = 0;

    uint64_t m_cache = 0;
    int m_count = 0;
    int m_status = 0;

    int m_intraMatrix[64] = {};
    int m_nonIntraMatrix[64] = {};
    int m_chromaIntraMatrix[64] = {};
    int m_chromaNonIntraMatrix[64] = {};
    int m_loadFlags[4] = {};
    int m_qScaleType = 0;
    int m_alternateScan = 0;
    int m_quantiserScale = 0;

    // Frame store: three buffers of three planes in one block, named by role.
    FrameStore m_frameStore;
    uint8_t* m_planes[3][3] = {};
    Buffer m_deinterlaceBuffers[3];
    Buffer m_chroma420[2][2]; // 4:2:2 chroma halved for output: conversions, planes handed out
    Buffer m_blocks;
    // What each coefficient block holds, so that empty blocks are neither cleared, transformed nor
    // stored, and a lone DC needs no transform.
    enum : uint8_t
    {
        kBlockEmpty,
        kBlockDcOnly,
        kBlockFull,
    };
    uint8_t m_blockShape[8] = {};
    uint64_t m_neededCoefficients = ~0ull; // raster positions the transform of this size reads
    const uint32_t* m_intraLookup[2] = {}; // B.14, B.15
    const uint32_t* m_nonIntraLookup = nullptr;
    const uint32_t* m_nonIntraLookupFirst = nullptr;
    const uint16_t* m_skipLookup[2] = {}; // B.14, B.15, several codes at a time
    // Per scan position (intra, non-intra): the raster position, and the quantiser matrix entry
    // there times quantiser_scale from bit 8; made for the scale and scan noted (scale -1: none,
    // or the matrices changed since).
    // 4:2:2 chroma blocks have weights of their own (2 intra, 3 non-intra), from the chroma matrices.
    uint32_t m_scanWeights[4][64] = {};
    const uint32_t* m_blockWeights[2][8] = {}; // per block index (intra, non-intra): its weights
    int m_weightsScale = -1;
    bool m_weightsAlternate = false;
    // The code tables, looked up once rather than at every code.
    struct SCodeTables
    {
        const CMpegVlcTable* increment = nullptr;
        const CMpegVlcTable* macroblockType[3] = {}; // I, P, B
        const CMpegVlcTable* codedBlockPattern = nullptr;
        const CMpegVlcTable* dcSize[2] = {}; // luma, chroma
        const int32_t* motionLookup = nullptr;
    } m_tables;
    SPlaneSet m_backward, m_forward, m_bFrame, m_display;
    bool m_haveDisplay = false;
    SPlaneSet* m_current = nullptr;

    int m_codedWidth = 0, m_codedHeight = 0;
    int m_scaledWidth = 0, m_scaledHeight = 0;
    int m_chromaWidth = 0, m_chromaHeight = 0;
    int m_frameRate = 1024, m_bitRateValue = 0, m_videoFormat = 0;
    int m_bitRateExtension = 0, m_vbvBufferValue = 0, m_vbvBufferExtension = 0;
    int64_t m_gopFilePosition = 0;
    int64_t m_gopCount = 0;
    int64_t m_gopStreamPosition = 0;
    int m_frameRateCode = 0;
    int m_codedProgressiveSequence = 1;
    int m_shift = 0;
    int m_formatCode = 0;
    int m_bytesPerRow = 0;
    int m_convertedRows = 0;
    int m_blockSize = 16;
    int m_blockCount = 6;
    int m_secondField = 0;
    int m_horizontalSize = 0, m_verticalSize = 0;
    int m_mbColumns = 0, m_mbRows = 0;
    int m_progressiveSequence = 1, m_chromaFormat = 1;
    int m_pictureCodingType = 0, m_temporalReference = 0;
    int m_fCode[2][2] = {};
    int m_pictureStructure = 3, m_framePredFrameDct = 1, m_progressiveFrame = 1;
    int m_concealmentMotionVectors = 0, m_intraDcPrecision = 0, m_topFieldFirst = 0;
    int m_repeatFirstField = 0, m_intraVlcFormat = 0;
    int m_vbvDelay = 0, m_fullPelForward = 0, m_forwardFCode = 0, m_fullPelBackward = 0, m_backwardFCode = 0;
    uint32_t m_gopWord = 0;
    bool m_mpeg2 = false;
    bool m_programStream = false;
    int m_aspectRatio = 2;
    bool m_pendingPicture = false;  // NextPicture parsed a picture that has not been handed out
    int m_firstFieldStructure = 0; // picture_structure of the first field of the frame being decoded
    int m_firstFieldTemporalReference = 0;
};
