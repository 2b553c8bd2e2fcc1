#pragma once

#include "Main/core/codecs/ImageCodec.h"
#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class CMpegDemuxer;
class CMpegReader;
class CMpegVideoDecoder;

// Picture readers through which an MPEG video file yields one picture, decoded at the smallest
// reduction that still covers the caller's picture and scaled into it. Read answers 1 filled,
// 0 failed; nothing raises.
class CMpegFrameSource : public CImageCodec
{
public:
    ~CMpegFrameSource() override;
    // As the demultiplexer's; E_FAIL when the source holds no demultiplexer.
    HRESULT GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels);

    // Down-scale shift (0-3) for a picture `pictureWidth` wide of a frame `frameWidth` wide.
    static int ShiftForWidth(int pictureWidth, int frameWidth);
    // The size the frame is shown at: its height, and its width as the sequence header's aspect
    // ratio code makes it (720 x 480 coded for 4:3 shows 640 x 480, for 16:9 853 x 480); the coded
    // size for square pixels and codes without a meaning. False before a file is open.
    bool GetDisplaySize(int* displayWidth, int* displayHeight) const;
    // The same for a frame of width x height whose header carries the code, in MPEG-2 or MPEG-1.
    static void DisplaySizeOf(int code, bool mpeg2, int width, int height, int* displayWidth, int* displayHeight);
    // The shape (*a wide to *b high) a frame of width x height is shown at by its header's code;
    // 0:0 for codes without a meaning. MPEG-2 names the display's shape, MPEG-1 a sample's.
    static void DisplayShapeOf(int code, bool mpeg2, int width, int height, int* a, int* b);

protected:
    CMpegFrameSource();
    // Converts the decoded planes (width x height, chroma at half size) into the picture; RGB
    // pictures only. False when nothing was written.
    static bool ConvertPlanes(CImageBase* image, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                              int height);

    // The aspect ratio code of the open stream's sequence header, and whether the stream is MPEG-2.
    virtual bool GetAspectCode(int* code, bool* mpeg2) const;

    std::unique_ptr<CMpegDemuxer> m_demuxer;
    std::unique_ptr<CMpegVideoDecoder> m_decoder;
    int64_t m_fileSize = 0;
    int m_startTime = 0;
};

// The first key frame of the file.
class CMpegFirstFrameSource : public CMpegFrameSource
{
public:
    CMpegFirstFrameSource();
    ~CMpegFirstFrameSource() override;
    using CImageCodec::Open;
    int Open(const char* path, int flags, CByteStream* stream) override;
    int Read(CImageBase* image) override;

    int64_t GetDuration();
    HRESULT GetFrameRate(double* rate) const;
    // The size (and its reduction shift) a frame takes in a box of *width x *height.
    int FitFrameSize(int* width, int* height, bool exact) const;
};

// The picture at a start time.
class CMpegSeekFrameSource : public CMpegFrameSource
{
public:
    CMpegSeekFrameSource();
    ~CMpegSeekFrameSource() override;
    using CImageCodec::Open;
    int Open(const char* path, int flags, CByteStream* stream) override;
    int Read(CImageBase* image) override;
    int SetStartFrame(int ms);

protected:
    bool GetAspectCode(int* code, bool* mpeg2) const override;

private:
    std::unique_ptr<CMpegReader> m_reader;
};
