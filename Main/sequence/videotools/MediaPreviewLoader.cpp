/*
 * Opens one library item at a time in the player and owns it while the player uses it. OpenAndPlay
 * and OnPlayEnded record the id in m_currentId and then go through Open, which clears the old
 * source before making the new item. m_currentId can therefore name media that failed to open,
 * while m_item holds just what did open.
 */
#include "Main/sequence/videotools/MediaPreviewLoader.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/items/MusicItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/MediaFileStatus.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/sequence/videotools/VideoControlBar.h"

#include <string>

CMediaPreviewLoader::CMediaPreviewLoader(IMediaPreviewHost& host, HWND__* playerNotices)
    : m_host(host), m_playerNotices(playerNotices)
{
}

CMediaPreviewLoader::~CMediaPreviewLoader() = default;

int CMediaPreviewLoader::Open(CPlayerControlBar* bar, MediaId id, int flag)
{
    if (!bar || !g_mediaLibrary)
        return 0;
    // Choosing the loaded media again returns before anything is stopped, so its play is not
    // interrupted.
    if (m_item && m_item->mediaId == id)
        return 0;
    const char* known = g_mediaLibrary->GetMediaPath(id);
    if (!known || !*known)
        return 0;
    std::string path = known;
    if (GetImageFileType(path.c_str()) >= 0)
        return 0;
    // The engine goes before the item it was opened on. From here a failure leaves the player
    // empty; the returns above leave the earlier media loaded.
    bar->Stop(0);
    bar->DeleteEngine();
    const int unavailable = IsMediaFileUnavailable(id, path.c_str());
    m_item.reset();
    bar->ClearSource();
    if (unavailable)
        return 0;
    m_item = g_mediaLibrary->CreateMediaItem(id);
    if (!m_item)
        return 0;
    m_item->mediaId = id;
    g_mediaLibrary->UpdateMedia(m_item.get(), 1);
    int kind = 0;
    if (m_item->kind == eMediaMusic) {
        kind = 4;
        if (auto* music = dynamic_cast<CMusicItem*>(m_item.get())) {
            std::string title;
            g_mediaLibrary->GetFieldText(id, g_fieldRoles[kRoleAuthor], 0, title);
            music->artist = title.substr(0, 30);
        }
    }
    auto* source = dynamic_cast<CMediaSource*>(m_item.get());
    if (!source || !bar->Open(source, m_item->fileInfo.width, m_item->fileInfo.height, kind, m_playerNotices, flag)) {
        m_item.reset();
        bar->ClearSource();
        bar->DeleteEngine();
        return 0;
    }
    ClearMissingMark(id, 1, 0);
    if (tools)
        tools->SetMediaKind(m_item->kind == eMediaMusic ? eMediaMusic : eMediaVideo);
    return 1;
}

void CMediaPreviewLoader::OpenAndPlay(MediaId id)
{
    m_currentId = id;
    CPlayerControlBar* bar = m_host.PreviewPlayer();
    if (!bar)
        return;
    // Read before Open, which stops the player and would hide that it was playing.
    const bool wasPlaying = bar->GetPlayState() == CPlayerControlBar::ePlaying;
    if (Open(bar, id, 1) && wasPlaying)
        bar->TogglePlay();
}

void CMediaPreviewLoader::OnPlayEnded()
{
    if (m_currentId == -1 || !m_host.PlaybackContinues())
        return;
    const MediaId next = m_host.NextMedia(m_currentId);
    // Stored even when it is -1, so a later end of play returns at the first test.
    m_currentId = next;
    if (next == -1)
        return;
    CPlayerControlBar* bar = m_host.PreviewPlayer();
    if (!bar || !Open(bar, next, 0))
        return;
    // If the list answers with OpenAndPlay for this id, Open finds it loaded and returns 0, so
    // play is not toggled off again.
    m_host.PreviewMovedOn(next);
    bar->TogglePlay();
}

void CMediaPreviewLoader::Close()
{
    if (CPlayerControlBar* bar = m_host.PreviewPlayer()) {
        bar->Stop(0);
        bar->DeleteEngine();
        bar->ClearSource();
    }
    m_item.reset();
}

int ReadPlaybackContinue()
{
    return ReadIniBool(SnapshotOptionsPath().c_str(), "VideoScene", "PlaybackContinue", 0);
}
