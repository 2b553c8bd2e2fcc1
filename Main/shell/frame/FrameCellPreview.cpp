/*
 * Plays a library item inside a browser cell. The factory checks the file and the item's kind,
 * then builds a preview that owns both the item and a player chosen by its kind and format. The
 * player reports to the preview as its owner, and the preview posts those reports to the cell's
 * window. A preview is handed out only after Open has succeeded.
 */
#include "Main/shell/frame/FrameCellPreview.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/PreviewPlayers.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/MusicPreviewPlayer.h"
#include "Platform/ui/windows/Wnd.h"

#include <algorithm>

namespace {

// A cell is small: frames are made at most this large, keeping the video's shape.
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

class CFrameCellPreview final : public ICellPreview, public IPlayerOwner
{
public:
    CFrameCellPreview(HWND notify, std::unique_ptr<CMediaItem> item) : m_notify(notify), m_item(std::move(item)) {}
    // The player holds pointers to the item and to this owner, so it is ended first, while both
    // are still whole.
    ~CFrameCellPreview() override { m_player.reset(); }

    bool Open()
    {
        auto* source = dynamic_cast<CMediaSource*>(m_item.get());
        if (!source)
            return false;
        const int format = m_item->format;
        if (m_item->kind == eMediaMusic)
            m_player = std::make_unique<CMusicPreviewPlayer>(m_item.get(), this);
        else if (format == eFormatAvi || format == eFormatWmv || format == eFormatAsf)
            m_player = std::make_unique<CVideoPreviewPlayer>(m_item.get(), this);
        else
            m_player = std::make_unique<CSequencePlayer>(source, CSequencePlayer::eModeSlideshow, this);
        int width = m_item->fileInfo.width, height = m_item->fileInfo.height;
        if (width > kFrameWidth || height > kFrameHeight) {
            // The smaller ratio keeps the shape within both limits: 640 by 362 gets 0.5, giving
            // 320 by 181, and clearing the low bit makes it 320 by 180. The minimum of 2 keeps a
            // very flat or narrow picture from shrinking to 0. A video within the limits keeps its
            // size.
            const double scale = std::min(double(kFrameWidth) / width, double(kFrameHeight) / height);
            width = std::max(2, static_cast<int>(width * scale) & ~1);
            height = std::max(2, static_cast<int>(height * scale) & ~1);
        }
        if (m_item->kind != eMediaMusic)
            m_player->SetOutputSize(width, height, 0);
        return m_player->SeekTo(0, m_item->kind != eMediaMusic) != 0;
    }

    bool Play() override { return m_player && m_player->Play() != 0; }
    void Stop() override
    {
        if (m_player)
            m_player->Stop(1);
    }
    std::unique_ptr<CRasterImage> CopyFrame() override
    {
        // Music has no frame to copy, so the caller must expect null.
        return m_player && m_item->kind != eMediaMusic ? m_player->CopyShownFrame() : nullptr;
    }

    void PostPosition(std::uint32_t ms, std::uint32_t interval) override
    {
        ::PostMessage(m_notify, UM_PLAYER_POSITION, ms, interval);
    }
    void PostEnded(std::uint32_t ms) override { ::PostMessage(m_notify, UM_PLAYER_FINISHED, ms, 0); }
    // A failure uses the same message as a normal end; the 1 in lParam tells them apart.
    void PostFailed() override { ::PostMessage(m_notify, UM_PLAYER_FINISHED, 0, 1); }

private:
    HWND m_notify;
    std::unique_ptr<CMediaItem> m_item;
    std::unique_ptr<CSequencePlayer> m_player;
};

} // namespace

std::unique_ptr<ICellPreview> MakeFrameCellPreview(MediaId id, HWND__* notify)
{
    if (!g_mediaLibrary || !notify)
        return nullptr;
    const char* path = g_mediaLibrary->GetMediaPath(id);
    if (!path || !*path || IsMediaFileUnavailable(id, path))
        return nullptr;
    std::unique_ptr<CMediaItem> item = g_mediaLibrary->CreateMediaItem(id);
    if (!item || (item->kind != eMediaMusic && item->kind != eMediaVideo && item->kind != eMediaVideoScene))
        return nullptr;
    item->mediaId = id;
    auto preview = std::make_unique<CFrameCellPreview>(notify, std::move(item));
    if (!preview->Open())
        return nullptr;
    // The missing mark is cleared only here, once the file has really opened.
    ClearMissingMark(id, 1, 0);
    return preview;
}
