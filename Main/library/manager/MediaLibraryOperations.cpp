// The library's operations for the browser and the shell: fields, tags and values, file status,
// hidden and selected marks, items for media ids, scene splits and merges, and the settings of the
// current tree node and of the tree's grouping, filter and age person. They run on the
// user-interface thread and take no lock. What they change is the user's edit: it is saved within
// a second (MarkEdited).

#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/util/MyError.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"

#include <vector>

namespace {

constexpr std::uint32_t kResetFieldFlag = 0x20;

// The media index a media or scene id stands for.
int MediaOf(MediaId id)
{
    int video = -1;
    int scene = -1;
    return SplitVideoSceneId(id, &video, &scene) ? video : id;
}

} // namespace

// ---- fields, tags and values -------------------------------------------------------------------

int CMediaLibrary::AddField(const char* name, std::uint32_t flags, int slot)
{
    MarkEdited();
    return m_tags->AddField(name, flags, slot);
}

int CMediaLibrary::DeleteField(int field)
{
    int deleted = m_tags->DeleteField(field);
    if (deleted)
        MarkEdited();
    return deleted;
}

int CMediaLibrary::AddTag(int field, int parent, int sibling, const char* name)
{
    MarkEdited();
    return m_tags->AddTag(field, parent, sibling, name);
}

int CMediaLibrary::DeleteTag(int field, int tag)
{
    MarkEdited();
    std::vector<std::uint16_t> freed;
    int count = m_tags->DeleteTag(field, tag, &freed);
    if (!freed.empty())
        m_mediaTable->ClearValuesOf(field, freed.data(), static_cast<int>(freed.size()));
    return count;
}

void CMediaLibrary::SetFieldValue(MediaId id, int field, int tag, const char* text)
{
    CMediaRecord* record = m_mediaTable->GetRecord(id);
    if (!record)
        return;
    MarkEdited();
    if (IsUserField(field)) {
        std::uint16_t value = tag >= 0 && tag < CMediaRecord::kNoValue ? static_cast<std::uint16_t>(tag)
                                                                        : CMediaRecord::kNoValue;
        m_mediaTable->SetValues(id, 1, &field, &value);
    } else {
        record->info.SetPropertyText(field, text);
    }
}

void CMediaLibrary::ClearResetFields(const MediaId* ids, int count)
{
    if (!ids || count <= 0)
        return;
    MarkEdited();
    for (int field = 0; field < CTagTable::kMaxFields; ++field) {
        const CTagField* record = m_tags->GetField(field);
        if (!record || !(record->flags & kResetFieldFlag))
            continue;
        m_mediaTable->SetValueForList(ids, count, field, CMediaRecord::kNoValue);
    }
}

void CMediaLibrary::SetFileStatus(MediaId id, int status)
{
    const int media = MediaOf(id);
    if (!m_mediaTable->GetRecord(media) || status < 0 || status > 2)
        return;
    MarkEdited();
    SetRole(media, kRoleFileStatus, status - 1);
}

int CMediaLibrary::GetFileStatus(MediaId id) const
{
    const int media = MediaOf(id);
    int value = m_mediaTable->GetValue(media, g_fieldRoles[kRoleFileStatus]);
    if (value < 0)
        return -1;
    return value == CMediaRecord::kNoValue ? 0 : value + 1;
}

// ---- marks -------------------------------------------------------------------------------------

int CMediaLibrary::IsHidden(MediaId id) const
{
    return m_mediaTable->IsHidden(id);
}

void CMediaLibrary::SetHidden(const MediaId* ids, int count, int hidden)
{
    if (!ids || count <= 0)
        return;
    std::vector<int> media;
    for (int i = 0; i < count; ++i)
        if (m_mediaTable->GetRecord(ids[i])) {
            m_mediaTable->SetHidden(ids[i], hidden);
            media.push_back(ids[i]);
        }
    m_tree->UpdateVisibility(media, hidden ? 1 : 0);
    MarkEdited();
}

void CMediaLibrary::HideMediaList(const MediaId* ids, int count, int hidden)
{
    if (!ids || count <= 0)
        return;
    std::vector<MediaId> passing;
    for (int i = 0; i < count; ++i)
        if (m_filters->Passes(m_tags.get(), m_mediaTable.get(), ids[i]))
            passing.push_back(ids[i]);
    SetHidden(passing.data(), static_cast<int>(passing.size()), hidden);
}

int CMediaLibrary::GetVisibleList(std::vector<MediaId>* out, int listChoice, int showHidden)
{
    m_showHidden = showHidden ? 1 : 0;
    m_tree->SetShowHidden(m_showHidden);
    FollowShownList();
    MediaCell* head = nullptr;
    int count = 0;
    if (!GetCurrentList(&head, &count, listChoice))
        return 0;
    if (!out)
        return 1;
    out->clear();
    for (const MediaCell* cell = head; cell && count > 0; cell = cell->next, --count)
        if (Visible(cell->id, m_showHidden))
            out->push_back(cell->id);
    return 1;
}

int CMediaLibrary::IsSelected(MediaId id) const
{
    int video = -1;
    int scene = -1;
    if (SplitVideoSceneId(id, &video, &scene))
        return m_sceneManagers[0]->IsSceneSelected(scene);
    return m_mediaTable->GetSelected(id);
}

void CMediaLibrary::SetSelected(MediaId id, int mark)
{
    if (id == -1)
        return;
    int video = -1;
    int scene = -1;
    if (SplitVideoSceneId(id, &video, &scene))
        m_sceneManagers[0]->SetSceneSelected(scene, mark);
    else
        m_mediaTable->SetSelected(id, mark);
}

MediaCell* CMediaLibrary::GetFirstSelected()
{
    FollowShownList();
    MediaCell* head = nullptr;
    int count = 0;
    if (m_currentOrder != 0 && m_sorted.count > 0) {
        head = m_sorted.head;
        count = m_sorted.count;
    } else if (m_viewMode == eViewTreeNode) {
        return m_tree->FirstSelected();
    } else if (m_viewMode == eViewSearchResult) {
        head = m_search.head;
        count = m_search.count;
    } else {
        head = m_scenes.head;
        count = m_scenes.count;
    }
    for (MediaCell* cell = head; cell && count > 0; cell = cell->next, --count)
        if (IsSelected(cell->id))
            return cell;
    return nullptr;
}

MediaCell* CMediaLibrary::GetNextSelected(MediaCell* cell)
{
    if (m_viewMode == eViewTreeNode && (m_currentOrder == 0 || m_sorted.count == 0))
        return m_tree->NextSelected(cell);
    if (!cell)
        return nullptr;
    for (MediaCell* next = cell->next; next; next = next->next)
        if (IsSelected(next->id))
            return next;
    return nullptr;
}

// ---- items and accessors -----------------------------------------------------------------------

CMediaFileInfo* CMediaLibrary::GetFileInfo(MediaId id) const
{
    return id == -1 ? nullptr : m_mediaTable->GetFileInfo(MediaOf(id));
}

const char* CMediaLibrary::GetMediaPath(MediaId id) const
{
    return id == -1 ? nullptr : m_mediaTable->GetPath(MediaOf(id));
}

int CMediaLibrary::GetMediaKind(MediaId id) const
{
    if (id < 0)
        return eMediaVideoScene;
    return m_mediaTable->GetKind(id);
}

MediaId CMediaLibrary::FindMedia(const char* path) const
{
    return path ? m_mediaTable->FindPath(path) : -1;
}

std::unique_ptr<CMediaItem> CMediaLibrary::CreateMediaItem(MediaId id)
{
    const CMediaRecord* record = id == -1 ? nullptr : m_mediaTable->GetRecord(MediaOf(id));
    if (!record)
        return nullptr;
    std::unique_ptr<CMediaItem> item;
    try {
        item = ::CreateMediaItem(record->info.path.c_str(), 0, 0);
    } catch (const EMyError&) {
        return nullptr;
    }
    if (!item)
        return nullptr;
    item->mediaId = id;
    item->fileInfo.CopyFrom(record->info);
    int video = -1;
    int scene = -1;
    if (SplitVideoSceneId(id, &video, &scene)) {
        CSceneManager* manager = m_sceneManagers[0]->GetOpenMedia() == video ? m_sceneManagers[0].get()
                                                                             : m_sceneManagers[1].get();
        manager->OpenMedia(video);
        const CSceneRecord* record = manager->GetScene(-1, scene, false);
        if (!record)
            return nullptr;
        item->kind = eMediaVideoScene;
        item->fileInfo.rangeStart = record->start;
        item->fileInfo.rangeLength = record->length;
        item->fileInfo.pictureOffset = record->pictureOffset;
    }
    return item;
}

// ---- scenes ------------------------------------------------------------------------------------

MediaId CMediaLibrary::SplitScene(MediaId sceneId, int offset)
{
    int video = -1;
    int scene = -1;
    const char* path = GetMediaPath(sceneId);
    if (!SplitVideoSceneId(sceneId, &video, &scene) || !path)
        return -1;
    CSceneManager* manager = m_sceneManagers[0].get();
    manager->OpenMedia(video);
    int made = manager->SplitScene(path, -1, scene, offset);
    if (made < 0)
        return -1;
    BuildSceneList(video, -1);
    MediaId id = MakeVideoSceneId(video, made);
    SetSelected(id, 1);
    return id;
}

int CMediaLibrary::MergeScenes(MediaId sceneId, int count)
{
    int video = -1;
    int scene = -1;
    const char* path = GetMediaPath(sceneId);
    if (!SplitVideoSceneId(sceneId, &video, &scene) || !path)
        return 1;
    CSceneManager* manager = m_sceneManagers[0].get();
    manager->OpenMedia(video);
    manager->MergeScenes(path, scene, count);
    BuildSceneList(video, -1);
    SetSelected(sceneId, 1);
    return 1;
}

// ---- node settings and views -------------------------------------------------------------------

void CMediaLibrary::SetNodeLayout(int layout)
{
    if (layout == m_tree->GetNodeLayout())
        return;
    MarkEdited();
    m_tree->SetNodeLayout(layout);
}

void CMediaLibrary::SetNodeAlbumTemplate(int albumTemplate)
{
    if (albumTemplate == m_tree->GetNodeAlbumTemplate())
        return;
    MarkEdited();
    m_tree->SetNodeAlbumTemplate(albumTemplate);
}

void CMediaLibrary::SetNodeAlbumEdge(int albumEdge)
{
    if (albumEdge == m_tree->GetNodeAlbumEdge())
        return;
    MarkEdited();
    m_tree->SetNodeAlbumEdge(albumEdge);
}

void CMediaLibrary::SelectCollection(int index)
{
    CCollection* collection = m_collections->GetAt(index);
    if (!collection || collection->levelCount < 1)
        return;
    m_tree->SetCurrentCollection(index);
    collection->Apply();
    MarkEdited();
}

void CMediaLibrary::GroupNodeBy(int node, int field)
{
    if (node == 0)
        m_tree->SetCurrentCollection(-1);
    m_tree->GroupNode(node, m_tags.get(), field, 0);
    MarkEdited();
}

void CMediaLibrary::SetFilter(int index)
{
    m_filters->SetCurrent(index);
    m_tree->SetFilter(m_filters->GetCurrent());
    FollowShownList();
}

int CMediaLibrary::GetCurrentNodeField() const
{
    if (m_viewMode != eViewTreeNode)
        return -1;
    const CMediaTreeNode* node = m_tree->GetNode(m_tree->GetCurrentNode());
    if (!node)
        return -1;
    if (node->field == kPropertyTaken && m_tree->GetDateGrouping() == CMediaTree::eByAge)
        return kPropertyAge;
    return node->field;
}
