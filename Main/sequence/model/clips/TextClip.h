#pragma once

// The text clip: a title card on the main track, its text drawn by the attached caption on a blue
// card, then moved with the card by the picture effect when one is attached.

#include "Main/sequence/model/clips/Clip.h"

#include <memory>
#include <string>

class CImageBase;

class CTextClip : public CClip
{
public:
    CTextClip();
    ~CTextClip() override;

    SClipAttachments* GetAttachments() override { return &m_attach; }

    // Reads backgroundPath as a BMP file into the background picture and answers it (null when it
    // cannot be read).
    CImageBase* LoadBackground();

    int Seek(std::uint32_t t) override;
    std::uint32_t GetFrameInterval() override { return m_frameInterval; }
    int GetSampleRate() override { return 44100; }
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) override;
    int GetSegmentMode() override { return m_segmentMode; }
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;
    void Close() override;
    int GetFrameSize(int* width, int* height) override;
    int GetSourceKind() override { return eSourceText; }
    int GrabFrame(CImageBase* picture) override;
    int GetAspectRatio(int* x, int* y) override;

    std::uint32_t GetClipTime() const { return m_clipTime; }

    RECT cellRect{};
    std::uint8_t cellFlags = 0;
    std::string backgroundPath;

private:
    void SettleSize();

    SClipAttachments m_attach;
    std::uint32_t m_clipTime = 0;
    MediaFormat m_format;
    int m_segmentMode = 2;
    std::uint32_t m_frameInterval = 40;
    std::unique_ptr<CImageBase> m_background;
};
