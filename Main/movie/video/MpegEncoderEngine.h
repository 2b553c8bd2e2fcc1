#pragma once

// The MPEG-1/MPEG-2 video coder behind the encoder front end: pictures of the front end's queue in,
// a video elementary stream out (closed GOPs of I, P and B pictures in coded order), and coded
// pictures passed through with new GOP headers. The audio coder and the multiplexer attach here
// next; until then the multiplexer's side is the unit sink below. One thread; one engine codes at
// a time (the movie output job never runs two).

#include "Main/media/demux/MpegStreamParser.h"
#include "Main/media/video/MpegKernels.h"
#include "Main/movie/common/BitWriter.h"
#include "Main/movie/video/EncoderKernels.h"
#include "Main/movie/video/MpegEncoderSettings.h"
#include "Main/movie/video/RateControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CElementaryStreamBuffer;
class CYUV;

// The front end's video frame queue as the coder reads it: the 4:2:0 picture of a frame index
// (display order within the current coding stretch), null when there is none. The coder reads it
// only while coding that picture, before it asks for the next one.
class IEncoderPictureSource
{
public:
    virtual const CYUV* PictureOfFrame(int frameIndex) = 0;
    virtual ~IEncoderPictureSource() = default;
};

// The multiplexer's side: one video access unit of `bytes` bytes just written to the video stream
// buffer, with its decoding and presentation times in 27 MHz ticks; Run gives the multiplexer its
// turn to drain the buffers (0 = the stream ended).
class IVideoUnitSink
{
public:
    virtual int QueueVideoUnit(int bytes, int pictureCodingType, double decodeTime27, double presentTime27) = 0;
    virtual int Run() = 0;
    // The reconstruction of a coded picture (display index on the whole timeline): planes of the
    // padded size, rows lumaStride and lumaStride / 2 apart. For checks; nothing by default.
    virtual void Reconstructed(long long displayIndex, const uint8_t* const* planes, int lumaStride)
    {
        (void)displayIndex, (void)planes, (void)lumaStride;
    }
    virtual ~IVideoUnitSink() = default;
};

// One macroblock's decisions, shared by motion estimation, rate control and the coder.
struct SMacroblockRecord
{
    int type = 0; // 1 intra, 2 pattern, 4 backward, 8 forward, 16 quantiser
    // The motion search's choice (1, 4, 8 or 0): each coding attempt starts again from it, so a
    // picture coded again never keeps the pattern or quantiser flags of the attempt before.
    int searchedType = 0;
    int motionType = 2;
    int dctType = 0;
    int quantiser = 0;
    int cbp = 0;
    int skipped = 0;
    int mv[2][2][2] = {}; // [first, second][forward, backward][horizontal, vertical], half samples
    int fieldSelect[2][2] = {};
    int dmv[2] = {};
    int activity = 0;
};

class CMpegEncoderEngine
{
public:
    CMpegEncoderEngine(const SMpegEncoderParams& params, IEncoderPictureSource* pictures, IVideoUnitSink* sink);
    ~CMpegEncoderEngine();
    CMpegEncoderEngine(const CMpegEncoderEngine&) = delete;
    CMpegEncoderEngine& operator=(const CMpegEncoderEngine&) = delete;

    // 1 when the video side started (the pass-through start needs no frame stores).
    int Start(int passThrough);
    // Codes what the pictures received so far allow; answers the multiplexer's health flag.
    int EncodeStep(int codeVideo, int codeAudio);
    // A coded picture beginning with its picture start code, copied unchanged; an I picture may
    // come after the sequence header whose matrices it and the pictures after it were quantised
    // with, which the header written before it then loads.
    int PushCompressedPicture(const uint8_t* bytes, int count);
    int SwitchMode(int toCoding);
    // Codes the pictures still waiting, ends the sequence, writes the timing report.
    void Finish();
    void Close() { Finish(); }

    const MpegEncoderSettings& Settings() const { return m_settings; }
    // For tests and tools that change a setting before Start (the settings record is the engine's).
    MpegEncoderSettings& MutableSettings() { return m_settings; }
    CElementaryStreamBuffer* VideoBuffer() const { return m_videoBuffer.get(); }
    const BitWriter& VideoBits() const { return m_videoBits; }
    const CVideoRateControl& RateControl() const { return m_rate; }
    const std::string& LastError() const { return m_lastError; }
    int CodedCount() const { return m_codedCount; }
    int PicturesReceived() const { return m_picturesReceived; }
    // The reconstruction of the picture coded last (display order kept by the caller): planes
    // of the padded size, stride PaddedWidth (luma) and PaddedWidth / 2.
    const uint8_t* const* LastReconstruction() const { return m_lastRecon; }
    int PaddedWidth() const { return m_paddedWidth; }
    int PaddedHeight() const { return m_paddedHeight; }
    int LastDisplayIndex() const { return m_displayIndex; }
    // Pictures recoded with a coarser quantiser to keep the fixed-quantiser stream inside its VBV.
    int RecodedPictures() const { return m_recoded; }

private:
    struct SPlanes
    {
        uint8_t* p[3] = {nullptr, nullptr, nullptr};
    };

    int StartVideo();
    void StartPassThroughVideo();
    void EndVideo();
    bool AllocateFrameStores();
    void FreeFrameStores();
    void WriteSequenceHeaders(bool ownMatrix = true);
    void PutSequenceHeader(bool ownMatrix);
    void PutSequenceExtension();
    void PutSequenceDisplayExtension();
    void PutGopHeader(long long count, int closedGop, int brokenLink);
    void PutPictureHeader(int vbvDelay);
    void PutPictureCodingExtension();
    void PutSequenceEnd();

    int EncodePicture(bool trailing = false);
    void CopySource(const CYUV* picture, SPlanes& target);
    // Whether the picture's planes are laid out as the padded stores (whole macroblocks, no gaps).
    bool HasPaddedLayout(const CYUV& picture) const;
    void CodeFramePicture();
    // Searches the macroblock rows not yet searched, up to `rows`.
    void EstimateRows(int rows);
    // Asks for macroblock row `row` of the source planes firstPlane..endPlane - 1 ahead of use.
    void PrefetchRow(int row, int firstPlane, int endPlane) const;
    void FrameMotionEstimate(int x, int y, SMacroblockRecord& mb);
    void PredictMacroblock(const SMacroblockRecord& mb, int x, int y);
    int CodePicture(int quantiserFloorCode);
    int TransformMacroblock(SMacroblockRecord& mb, int x, int y, int16_t* blocks);
    void InverseTransformMacroblock(const SMacroblockRecord& mb, int x, int y, int16_t* blocks);
    void PutMotionVectors(const SMacroblockRecord& mb, int direction);
    void QueueCodedPicture(int bytes);
    void QueuePassThroughPicture(int bytes, int type, int temporalReference);
    // The buffer's level as the coder's model leaves it, the VBV size and the rate it fills at.
    double CodedLevel() const;
    double BufferBits() const { return m_settings.vbvSize * 16384.0; }
    double FillRate() const { return m_settings.rateControlled ? m_settings.bitRate : m_settings.maxBitRate; }
    uint64_t ElapsedMs(uint64_t since) const;

    SMpegEncoderParams m_params;
    IEncoderPictureSource* m_pictures;
    IVideoUnitSink* m_sink;
    MpegEncoderSettings m_settings;
    std::unique_ptr<CElementaryStreamBuffer> m_videoBuffer;
    BitWriter m_videoBits;
    CVideoRateControl m_rate;
    const SEncoderKernels* m_kernels = nullptr;
    MpegPredictMacroblockFn m_predictMacroblock = nullptr; // the decoder's, so both predict alike
    std::string m_lastError;
    bool m_pal = true;

    // Counters.
    int m_codedCount = 0;
    long long m_pictureBase = 0;
    int m_displayIndex = 0;
    double m_unitStart = 0;
    bool m_firstPicture = false;
    // A stretch of coding opens with a sequence header, written with its first picture: a stretch
    // that ends before any picture (the stream's last moments after a copy) leaves none behind,
    // which decoders take for a stream cut short.
    bool m_headersPending = false;
    // The next copied GOP is the first after a switch to copying.
    int m_firstCopiedGop = 0;
    // The matrices the copied GOP was quantised with (MPEG's defaults where none is loaded).
    CMpegStreamParser::SSequenceMatrices m_copiedMatrices;
    int m_passedSinceI = 0;
    int m_picturesReceived = 0;
    int m_picturesCoded = 0;
    int m_videoRunning = 0;
    int m_audioRunning = 0;
    int m_muxRunning = 0;
    bool m_videoStarted = false;
    int m_recoded = 0;
    bool m_dropDetail = false; // the last resort of a recoded picture: intra DC terms only

    // Geometry.
    int m_width = 0, m_height = 0;
    int m_mbColumns = 0, m_mbRows = 0;
    int m_paddedWidth = 0, m_paddedHeight = 0;
    int m_chromaWidth = 0, m_chromaHeight = 0;

    // Frame stores: reconstructions, and a padded copy of a source picture not laid out as they are.
    std::vector<uint8_t*> m_allocations;
    SPlanes m_newRecon, m_oldRecon, m_bRecon;
    SPlanes m_sourceCopy;
    const uint8_t* const* m_lastRecon = nullptr;
    std::vector<SMacroblockRecord> m_macroblocks;
    std::vector<uint8_t> m_scratchBytes; // a picture's bytes until it is known to fit
    // Motion search predictors in half samples, x then y per macroblock: the vectors found for this
    // picture (forward, backward) and the forward vectors of the last P picture with their distance.
    std::vector<int> m_searchVectors[2];
    std::vector<int> m_lastPVectors;
    // By macroblock of the old and the new reference picture: the finest quantiser scale its
    // reconstruction there was coded at (the still areas a P picture may refine).
    std::vector<uint8_t> m_referenceScale[2];
    int m_gopIntraDisplay = 0; // display index of the current GOP's I picture
    int m_lastPDistance = 0;
    int m_referenceDisplay[2] = {0, 0}; // display indexes of the old and new reference pictures
    int16_t* m_blocks = nullptr;
    int m_estimatedRows = 0; // rows of the picture being coded whose motion search is done

    // The picture being coded.
    int m_pictureType = 1;
    int m_temporalReference = 0;
    int m_fcode[2][2] = {{15, 15}, {15, 15}};
    int m_range[2][2] = {};
    SPlanes* m_current = nullptr;    // source planes of the picture
    SPlanes m_callerSource;          // the caller's own planes, when coded in place (read only)
    SPlanes* m_reconTarget = nullptr;
    int m_intraDcPrecision = 0;
    const uint8_t* m_scan = nullptr;
    int m_dcPredictor[3] = {};
    int m_pmv[2][2][2] = {};

    // VBV model of the fixed-quantiser kinds (variable rate, filled at the maximum rate).
    double m_vbrFullness = 0;
    // Bits in the decoder's buffer when the next picture is decoded, kept across copied pictures
    // (which arrive at the stream's rate while the buffer has room): the coder that takes over
    // after them starts from there.
    double m_copyLevel = 0;

    // Stage timings in ms.
    uint64_t m_nsMotion = 0; // searched a row at a time, so summed in ns
    uint64_t m_timeDctType = 0, m_timeIQuant = 0, m_timeCode = 0, m_timeVideo = 0, m_timeAudio = 0,
             m_timeMux = 0;
    // The per-macroblock stages, in ns (a sum of whole milliseconds would round each one to
    // nothing), over the sampled macroblocks of all those coded.
    uint64_t m_nsPredict = 0, m_nsTransform = 0, m_nsITransform = 0;
    uint64_t m_stageSamples = 0, m_stageMacroblocks = 0;
};
