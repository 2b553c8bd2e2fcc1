#pragma once

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class CByteStream;
class CMpegDemuxer;
class CMpegVideoDecoder;

// Reads an MPEG-1/MPEG-2 video file (elementary video stream or program stream): opening,
// duration, seeking by time or one picture back, decoding pictures and taking audio portions.
// Times are milliseconds from the first GOP's time code. Result codes: 0 success, 1 end of data
// (and, where said, any failure), E_FAIL failure. No exception leaves the reader. One thread at a
// time.
class CMpegReader
{
public:
    CMpegReader();
    ~CMpegReader();
    CMpegReader(const CMpegReader&) = delete;
    CMpegReader& operator=(const CMpegReader&) = delete;

    // 0; 1 when the file cannot be opened; E_FAIL without a sequence header or a positive duration.
    HRESULT Open(const wchar_t* path);
    void Close();

    HRESULT GetFrameSize(int* width, int* height) const; // coded (macroblock-aligned) size
    HRESULT SetOutputFormat(int shift, int formatCode, int bytesPerRow);
    HRESULT GetFrameRate(double* rate) const;
    HRESULT GetVideoFormat(int* format) const;
    HRESULT IsMpeg2(int* mpeg2) const;
    HRESULT GetAspectRatioCode(int* code) const;
    HRESULT GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels);
    HRESULT SetAudioOutput(int portionSamples, int second);
    HRESULT EnableAudio(bool on);
    int GetDuration() const { return m_duration; }

    // 0, or 1 on any failure.
    HRESULT DecodeKeyFrame();
    HRESULT DecodeNextKeyFrame(uint8_t* picture);
    // Modes: 0 video only, 2 audio only, others both (audio decoded ahead of the picture).
    HRESULT DecodeFrame(int* decoded, uint8_t* picture, int16_t* pcm, int mode);
    HRESULT DecodeIntraFrame(int16_t* y, int16_t* u, int16_t* v);
    HRESULT NextPicture(int kind);
    HRESULT OutputFrame(uint8_t* picture, int formatCode);
    HRESULT GetDecodedPlanes(uint8_t** y, uint8_t** u, uint8_t** v, bool decode);

    // Positions on the GOP at or after the time (clamped to the duration): 0, or 1.
    HRESULT SeekToFrame(int ms);
    // Exact: the key frame near the byte estimate of the time; otherwise the picture at the time.
    HRESULT SeekAndDecode(int ms, bool exact);
    // Positions so that the next decode shows the picture before the current one.
    HRESULT StepBack();
    HRESULT SetStreamPosition(int64_t position);
    HRESULT GetPictureFilePosition(int64_t* position) const;
    HRESULT GetCurrentTime(int* ms) const;

    CMpegVideoDecoder* Decoder() const { return m_decoder.get(); }

private:
    void MeasureLength();
    HRESULT SeekByTime(int ms);
    int DecodeWithReferences(int flags);
    int64_t EstimatePosition(int ms) const;
    void SeekBackFromCurrent(int64_t distance);

    std::unique_ptr<CByteStream> m_stream;
    std::unique_ptr<CMpegDemuxer> m_demuxer;
    std::unique_ptr<CMpegVideoDecoder> m_decoder;
    int m_audioPortion = 0, m_audioSecond = 0;
    int m_duration = 0;
    int64_t m_frameLimit = 0;  // frames from the first GOP to the end
    int m_firstMs = 0;         // time code of the first GOP
    int64_t m_firstFrame = 0;  // its frame number
    int64_t m_fileSize = 0;
};
