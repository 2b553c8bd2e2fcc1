#pragma once

// The video item of ".mov" and ".qt" files, read through the QuickTime reader. Shares the MPEG
// item's range, effects and reading rules; offers no pass-through. One thread at a time.

#include "Main/library/items/FrameVideoItem.h"

#include <cstdint>
#include <memory>

class CQuickTimeReader;

class CQuickTimeVideoItem : public CFrameVideoItem
{
public:
    CQuickTimeVideoItem(const char* path, int rangeStart, int rangeLength);
    ~CQuickTimeVideoItem() override;

    std::unique_ptr<CImageBase> LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display) override;
    int MakeThumbnail(int thumbWidth, int thumbHeight, int readIptc, int minWidth, int minHeight,
                      int minSeconds) override;
    bool MakeStartThumbnail() override;
    CImageBase* GetFrameImage(std::unique_ptr<CImageBase>& made) override;

    int Seek(std::uint32_t ms) override;
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    int GetSourceKind() override { return eSourceQuickTimeItem; }

protected:
    int OpenReader() override;
    void CloseReaders() override;
    int DecodeNextFrame(CImageBase* surface, void* audioBuffer, int* audioBytes) override;
    void HoldPicture() override;

private:
    // The movie's time of the output picture read next, -1 before a seek.
    std::int64_t OutputTime() const;

    std::unique_ptr<CQuickTimeReader> m_movie;
    std::int64_t m_seekAt = -1; // the last seek's time in the file (ms), -1 before one
    int m_soundBlock = 0;
};
