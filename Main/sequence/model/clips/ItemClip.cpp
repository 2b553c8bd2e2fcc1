#include "Main/sequence/model/clips/ItemClip.h"

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/items/MpegVideoItem.h"

CItemClip::CItemClip(const char* path, int rangeStart, int rangeLength)
    : CClip(eClipVideo), m_item(CreateMediaItem(path, rangeStart, rangeLength))
{
    m_video = dynamic_cast<CMpegVideoItem*>(m_item.get());
    m_source = m_video;
}

CItemClip::~CItemClip() = default;

const char* CItemClip::GetPath() const { return m_item ? m_item->fileInfo.path.c_str() : ""; }

int CItemClip::GetLibraryState(int* notInLibrary, int* streamKind)
{
    if (!m_video)
        return 0;
    if (notInLibrary)
        *notInLibrary = m_video->mediaId < 0 ? 1 : 0;
    if (streamKind) {
        MediaFormat f;
        m_video->GetFormat(&f);
        *streamKind = f.streamKind;
    }
    return 1;
}

std::uint32_t CItemClip::InPoint() const
{
    int start = 0, length = 0;
    if (m_video)
        m_video->GetRange(&start, &length);
    return static_cast<std::uint32_t>(start);
}

CTransitionHolder* CItemClip::GetPictureEffect() { return m_video ? m_video->GetTransition() : nullptr; }
CEffectHandle* CItemClip::GetCaption() { return m_video ? m_video->GetEffect() : nullptr; }

void CItemClip::SetPictureEffect(std::unique_ptr<CTransitionHolder> effect)
{
    if (!m_video)
        return;
    if (effect)
        m_video->SetTransition(std::move(effect));
    else
        m_video->ClearTransition();
}

void CItemClip::SetCaption(std::unique_ptr<CEffectHandle> caption)
{
    if (!m_video)
        return;
    if (caption)
        m_video->SetEffect(std::move(caption));
    else
        m_video->ClearEffect();
}

std::uint32_t CItemClip::GetDuration() { return m_source ? m_source->GetDuration() : length; }

int CItemClip::Seek(std::uint32_t t) { return m_source ? m_source->Seek(t - start) : 0; }

std::uint32_t CItemClip::GetFrameInterval() { return m_source ? m_source->GetFrameInterval() : 40; }

int CItemClip::GetSampleRate() { return m_source ? m_source->GetSampleRate() : 44100; }

int CItemClip::Open(int mode, const MediaFormat* request, std::uint32_t startAt, std::uint32_t span,
                    std::uint32_t* actualStart, std::uint32_t* actualLength)
{
    if (!m_source)
        return 0;
    const std::uint32_t in = InPoint();
    const int opened = m_source->Open(mode, request, startAt + in - start, span, actualStart, actualLength);
    // The item answers in file time; the sequence asks in its own.
    if (opened && actualStart)
        *actualStart = *actualStart + start - in;
    return opened;
}

int CItemClip::GetFormat(MediaFormat* format) { return m_source ? m_source->GetFormat(format) : 0; }

int CItemClip::Prepare(int segmentMode, std::uint32_t position, int timing, int flags)
{
    if (!m_source)
        return 0;
    return m_source->Prepare(segmentMode, position > start ? position - start : 0, timing, flags);
}

int CItemClip::GetSegmentMode() { return m_source ? m_source->GetSegmentMode() : 2; }

int CItemClip::ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                         int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                         std::uint32_t* interval)
{
    if (!m_source)
        return -1;
    return m_source->ReadFrame(target, targetCapacity, videoBytes, audioBuffer, audioCapacity, audioBytes,
                               audioCompressed, position, repeat, interval);
}

void CItemClip::Close()
{
    if (m_source)
        m_source->Close();
}

int CItemClip::GetFrameSize(int* width, int* height) { return m_source ? m_source->GetFrameSize(width, height) : 0; }

int CItemClip::GetSourceKind() { return m_source ? m_source->GetSourceKind() : eSourceMpegItem; }

int CItemClip::GrabFrame(CImageBase* picture) { return m_source ? m_source->GrabFrame(picture) : -1; }

int CItemClip::GetAspectRatio(int* x, int* y) { return m_source ? m_source->GetAspectRatio(x, y) : 0; }
