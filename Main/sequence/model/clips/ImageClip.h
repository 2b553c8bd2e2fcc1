#pragma once

// The picture clip: a picture of the library shown for the clip's length, fitted or cropped into
// the frame, with its picture effect first and its caption over it.

#include "Main/library/items/ImageItem.h"
#include "Main/sequence/model/clips/Clip.h"

#include <memory>

class CImageClip : public CImageItem, public CClip
{
public:
    explicit CImageClip(const char* path);
    ~CImageClip() override;

    SClipAttachments* GetAttachments() override { return &m_attach; }

    // Path, the first file-information value, format code and the stored size; all optional.
    bool GetPictureInfo(std::string* path, std::int64_t* fileValue, int* formatCode, int* width, int* height) const;

    int Seek(std::uint32_t t) override;
    std::uint32_t GetFrameInterval() override { return m_frameInterval; }
    int GetSampleRate() override { return 44100; }
    // Mode 1 (pass-through) is refused.
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    // timing: 1 crops the picture to fill the frame, else fits it; the picture is loaded only
    // while flags is 0 or 1.
    int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) override;
    int GetSegmentMode() override { return m_segmentMode; }
    // Draws the frame at the target's size; *repeat of 1 coming in skips the plain copy (the
    // caller still holds it). No sound.
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;
    void Close() override;
    int GetFrameSize(int* width, int* height) override;
    int GetSourceKind() override { return eSourcePicture; }
    int GrabFrame(CImageBase* picture) override;
    int GetAspectRatio(int* x, int* y) override;

    std::uint32_t GetClipTime() const { return m_clipTime; }

    // The display the frames are seen on: its aspect (4:3, a television, unless set) and whether
    // pictures smaller than the frame are enlarged (-1: as the fill rule says).
    int displayAspectX = 4;
    int displayAspectY = 3;
    int enlarge = -1;
    // Changes `enlarge`; the next frame draws the picture again. Not while a reader runs.
    void SetEnlarge(int value);

private:
    void MakePicture(int width, int height);

    SClipAttachments m_attach;
    int m_frameState = -1; // -1 load before the next frame, 1 loaded
    int m_fillRule = 1;
    std::unique_ptr<CImageBase> m_picture;
    std::uint32_t m_frameInterval = 40;
    int m_segmentMode = 2;
    MediaFormat m_format;
    MediaFormat m_formatCopy;
    int m_loadFlag = 0;
    std::uint32_t m_clipTime = 0;
};
