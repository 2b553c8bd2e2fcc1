#pragma once

// The video clip: a video of the library (or a range of it) on the main track. Its media-source
// operations go to the item, with sequence times turned into item times by the clip's start; the
// item also holds the clip's picture effect and caption.

#include "Main/sequence/model/clips/Clip.h"

#include <memory>
#include <string>

class CMediaItem;
class CMpegVideoItem;

class CItemClip : public CClip
{
public:
    // The item of the path with its range (ms; a length of -1 or 0 runs to the end of the file).
    CItemClip(const char* path, int rangeStart, int rangeLength);
    ~CItemClip() override;

    // False when the path made no video item; such a clip refuses to open.
    bool IsValid() const { return m_source != nullptr; }
    CMpegVideoItem* GetItem() const { return m_video; }
    const char* GetPath() const;
    // Not in the library (media id below 0) and the stream kind of the item's format.
    int GetLibraryState(int* notInLibrary, int* streamKind);

    SClipAttachments* GetAttachments() override { return &m_attach; }
    CTransitionHolder* GetPictureEffect() override;
    CEffectHandle* GetCaption() override;
    void SetPictureEffect(std::unique_ptr<CTransitionHolder> effect) override;
    void SetCaption(std::unique_ptr<CEffectHandle> caption) override;

    std::uint32_t GetDuration() override;
    int Seek(std::uint32_t t) override;
    std::uint32_t GetFrameInterval() override;
    int GetSampleRate() override;
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) override;
    int GetSegmentMode() override;
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;
    void Close() override;
    int GetFrameSize(int* width, int* height) override;
    int GetSourceKind() override;
    int GrabFrame(CImageBase* picture) override;
    int GetAspectRatio(int* x, int* y) override;

    bool inChanged = false; // the last duration change moved the in-point

private:
    std::uint32_t InPoint() const;

    std::unique_ptr<CMediaItem> m_item;
    CMpegVideoItem* m_video = nullptr;
    CMediaSource* m_source = nullptr;
    SClipAttachments m_attach;
};
