#pragma once

// The video item of ".avi", ".wmv" and ".asf" files, read frame by frame through the frame grabber
// and the audio stream reader. Shares the MPEG item's range, effects and reading rules; offers no
// pass-through. One thread at a time.

#include "Main/library/items/FrameVideoItem.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAudioStreamReader;
class CVideoFrameGrabber;

class CDShowVideoItem : public CFrameVideoItem
{
public:
    CDShowVideoItem(const char* path, int rangeStart, int rangeLength);
    ~CDShowVideoItem() override;

    std::unique_ptr<CImageBase> LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display) override;
    // As the MPEG item's, through the grabber; a WMV or ASF file is refused where the system's
    // readers are too old for it.
    int MakeThumbnail(int thumbWidth, int thumbHeight, int readIptc, int minWidth, int minHeight,
                      int minSeconds) override;
    bool MakeStartThumbnail() override;
    CImageBase* GetFrameImage(std::unique_ptr<CImageBase>& made) override;

    // The sound reader and the grabber go to range start + ms.
    int Seek(std::uint32_t ms) override;
    // Any mode opens decoding; a request for overlay surfaces asks the grabber for YUV frames.
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    int GetSourceKind() override { return eSourceDShowItem; }

protected:
    int OpenReader() override;
    void CloseReaders() override;
    int DecodeNextFrame(CImageBase* surface, void* audioBuffer, int* audioBytes) override;
    CImageBase* FramePicture() override;

private:
    std::unique_ptr<CVideoFrameGrabber> m_grabber;
    std::unique_ptr<CAudioStreamReader> m_audio;
    std::vector<std::uint8_t> m_soundBuffer;
    int m_soundBlock = 0; // bytes of one frame's sound as the file gives it (the fraction left out)
    std::vector<std::uint8_t> m_soundCarry; // read from the file, not yet handed out
    bool m_yuy2Wanted = false;
    bool m_yuy2InUse = false;
};
