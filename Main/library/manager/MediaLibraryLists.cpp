// The current list of the browse views (a tree node, the search result or the scenes of a video),
// the searches that fill the search result, the scene list, and the face analysis entries.

#include "Main/library/manager/MediaLibrary.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/PropertyTextBytes.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/stores/FaceStore.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"
#include "Platform/base/NamedMutex.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

// Works on single bytes and ignores the locale. Bytes outside 'A' to 'Z' come back unchanged, so
// the multi-byte sequences of UTF-8 text stay intact and accented letters are compared exactly.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The searches lower their needle once with this, since ContainsLowered folds only the text it
// looks through. A needle handed over with capitals would not be found.
std::string Lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

// Whether the text holds the needle (already lowered), ASCII case ignored.
bool ContainsLowered(std::string_view text, std::string_view needle)
{
    if (needle.size() > text.size())
        return false;
    // With text "Beach" and needle "ea", start 0 fails on 'b' and start 1 matches both bytes, so i
    // reaches 2. The bound keeps text[start + i] inside the text.
    for (std::size_t start = 0; start + needle.size() <= text.size(); ++start) {
        std::size_t i = 0;
        while (i < needle.size() && LowerAscii(text[start + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

// The media index a cell's id stands for: a scene's video, or the id itself.
int MediaOf(MediaId id)
{
    int video = -1;
    int scene = -1;
    return SplitVideoSceneId(id, &video, &scene) ? video : id;
}

} // namespace

// ---- the lists ---------------------------------------------------------------------------------

void CMediaLibrary::Append(SList& list, MediaId id)
{
    // When no cell can be had, the list stays as it was, so count still agrees with the chain. The
    // tail pointer lets the searches append in order without walking the list.
    MediaCell* cell = NewMediaCell(id);
    if (!cell)
        return;
    if (list.tail)
        list.tail->next = cell;
    else
        list.head = cell;
    list.tail = cell;
    ++list.count;
}

// Resets head, tail and count together with freeing the cells. A tail left behind would make the
// next Append link its cell to freed memory.
void CMediaLibrary::Free(SList& list)
{
    FreeMediaChain(list.head);
    list = SList{};
}

// Forgets the lists without freeing their cells, so lists that still own cells must go through
// FreeLists first, as EmptyLibrary does. It also puts the view mode, the current group and the
// order back to their starting values, which FreeLists leaves alone.
void CMediaLibrary::ClearLists()
{
    m_search = SList{};
    m_groups.clear();
    m_currentGroup = -1;
    m_viewMode = eViewTreeNode;
    m_sorted = SList{};
    m_scenes = SList{};
    m_currentOrder = 0;
    m_pendingSort.reset();
}

void CMediaLibrary::FreeLists()
{
    Free(m_search);
    Free(m_sorted);
    Free(m_scenes);
    // The groups own no cells: their heads point into the chain of m_search that was just freed,
    // so they have to go along with it.
    m_groups.clear();
    m_pendingSort.reset();
}

// A value of 0 or more is a tree node index, -1 means the search result and anything lower the
// scene list: 5 makes node 5 current, -2 shows the scenes. The answer is the resulting mode
// constant, not the value passed in. FollowShownList comes last because it compares the mode and
// node set here with the list the marks belong to.
int CMediaLibrary::SetViewMode(int value)
{
    ResetCurrentOrder();
    if (value == -1) {
        m_viewMode = eViewSearchResult;
    } else if (value < 0) {
        m_viewMode = eViewSceneList;
    } else {
        m_viewMode = eViewTreeNode;
        m_tree->SetCurrentNode(value);
    }
    FollowShownList();
    return m_viewMode;
}

// ---- the selection of the list shown ----

CMediaLibrary::SShownList CMediaLibrary::ShownList() const
{
    // Builds the identity of the list on view. Just the fields that matter to the mode are filled
    // and the others keep their defaults, so a change of tree node, for example, makes no
    // difference while the search result is shown. The search number tells two searches apart
    // although mode and group are equal.
    SShownList list;
    list.mode = m_viewMode;
    if (m_viewMode == eViewSearchResult) {
        list.group = m_currentGroup;
        list.search = m_searchCount;
    } else if (m_viewMode == eViewSceneList) {
        // The marks of scenes are those of the first scene manager's open video.
        list.sceneVideo = m_sceneManagers[0] ? m_sceneManagers[0]->GetOpenMedia() : -1;
    } else {
        list.node = m_tree ? m_tree->GetCurrentNode() : -1;
    }
    list.filter = m_filters ? m_filters->GetCurrentIndex() : -1;
    return list;
}

void CMediaLibrary::FollowShownList()
{
    const SShownList now = ShownList();
    // The tree's current node also changes behind the library's back (the media tree, the
    // calendar): the list is compared wherever the marks are read or the list is taken.
    const bool another = m_marksList && *m_marksList != now;
    // Holds when the same list is shown but hidden media were visible at the last look and are not
    // any more. On the first call m_marksList is empty, so neither case applies and the list is
    // merely noted.
    const bool fewer = m_marksList && !another && m_marksShowHidden && !m_showHidden;
    // While a hold is open the marks outlive a change of list; HoldSelection settles them when the
    // last hold ends.
    if (another && m_selectionHolds == 0)
        ClearSelection();
    // Noted even during a hold, and before KeepSelectionShown, which comes back here through
    // GetCurrentList. With the old list still noted, that inner call would see the same difference
    // again.
    m_marksList = now;
    m_marksShowHidden = m_showHidden;
    // Hidden media shown only add to the list; when they go, so do their marks (the list is the
    // one just noted, so the walk below finds nothing to follow).
    if (fewer && m_selectionHolds == 0)
        KeepSelectionShown();
}

void CMediaLibrary::ClearSelection()
{
    // Walks the whole table instead of the shown list, because the marks sit in the records and by
    // now may belong to media the current list does not contain.
    const int slots = m_mediaTable ? m_mediaTable->GetRecordSlotCount() : 0;
    for (int id = 0; id < slots; ++id)
        if (m_mediaTable->GetSelected(id))
            m_mediaTable->SetSelected(id, 0);
    if (CSceneManager* scenes = m_sceneManagers[0].get())
        for (int i = 0; i < scenes->GetSceneCount(-1); ++i)
            scenes->SetSceneSelected(i, 0);
}

// Holds nest. After two calls with true, the first release takes the count from 2 to 1 and
// returns; the second reaches 0 and fits the marks to the list shown by then. A release without a
// hold is ignored, so the count cannot go below zero.
void CMediaLibrary::HoldSelection(bool hold)
{
    if (hold) {
        ++m_selectionHolds;
        return;
    }
    if (m_selectionHolds == 0 || --m_selectionHolds > 0)
        return;
    // The marks followed the media into the list shown now.
    m_marksList = ShownList();
    m_marksShowHidden = m_showHidden;
    KeepSelectionShown();
}

void CMediaLibrary::SetSelectionAside()
{
    // Marks that belong to a list already left are dropped first, so that they are not stored
    // under the identity of the list shown now.
    FollowShownList();
    SSelectionAside aside;
    aside.list = ShownList();
    // TakeSelectionBack compares this count with the later one to learn whether media were added
    // in between.
    aside.records = m_mediaTable ? m_mediaTable->GetRecordCount() : 0;
    for (int id = 0; m_mediaTable && id < m_mediaTable->GetRecordSlotCount(); ++id)
        if (m_mediaTable->GetSelected(id))
            aside.media.push_back(id);
    if (CSceneManager* scenes = m_sceneManagers[0].get())
        for (int i = 0; i < scenes->GetSceneCount(-1); ++i)
            if (scenes->IsSceneSelected(i))
                aside.scenes.push_back(i);
    m_selectionAside = std::move(aside);
    ClearSelection();
}

void CMediaLibrary::TakeSelectionBack()
{
    if (!m_selectionAside || !m_mediaTable)
        return;
    // Moved out and reset before anything else, so a selection set aside is given back at most
    // once, even when the list has changed and it is thrown away below.
    const SSelectionAside aside = std::move(*m_selectionAside);
    m_selectionAside.reset();
    FollowShownList();
    // An import that added nothing leaves no marks of its own (files it found already there).
    if (m_mediaTable->GetRecordCount() <= aside.records)
        ClearSelection();
    if (ShownList() != aside.list)
        return;
    // Media may have been removed since their marks were set aside, so each id is checked for a
    // record, and each scene number below against the present scene count.
    for (MediaId id : aside.media)
        if (m_mediaTable->GetRecord(id))
            m_mediaTable->SetSelected(id, 1);
    if (CSceneManager* scenes = m_sceneManagers[0].get())
        for (int i : aside.scenes)
            if (i < scenes->GetSceneCount(-1))
                scenes->SetSceneSelected(i, 1);
    KeepSelectionShown();
}

// Flags the visible media of the current list in one byte per record slot, then unmarks the
// selected ones without a flag. Two plain passes replace a walk of the list for each marked media.
// If there is no current list it returns early, since an empty flag array would take off all the
// marks.
void CMediaLibrary::KeepSelectionShown()
{
    MediaCell* head = nullptr;
    int count = 0;
    if (!m_mediaTable || !GetCurrentList(&head, &count, 0))
        return;
    const int slots = m_mediaTable->GetRecordSlotCount();
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(std::max(slots, 0)), 0);
    // The count has to end this walk: a search group is a run inside the chain of the whole
    // result, so its last cell may link to the next group's first.
    for (const MediaCell* cell = head; cell && count > 0; cell = cell->next, --count)
        if (cell->id >= 0 && cell->id < slots && Visible(cell->id, m_showHidden))
            shown[static_cast<std::size_t>(cell->id)] = 1;
    for (int id = 0; id < slots; ++id)
        if (!shown[static_cast<std::size_t>(id)] && m_mediaTable->GetSelected(id))
            m_mediaTable->SetSelected(id, 0);
}

// Gives the head and length of the list on view; a valid current group stands in for the whole
// search result. With treeOnly set, the search mode yields the current tree node instead, while
// the scene list is still returned as it is. The answer is 0 when the current node does not exist,
// and head and count are then left unwritten. The cells stay the property of the library or the
// tree.
int CMediaLibrary::GetCurrentList(MediaCell** head, int* count, int treeOnly)
{
    FollowShownList();
    MediaCell* first = nullptr;
    int length = 0;
    if (m_viewMode == eViewSearchResult && !treeOnly) {
        if (m_currentGroup >= 0 && m_currentGroup < static_cast<int>(m_groups.size())) {
            first = m_groups[static_cast<std::size_t>(m_currentGroup)].head;
            length = m_groups[static_cast<std::size_t>(m_currentGroup)].count;
        } else {
            first = m_search.head;
            length = m_search.count;
        }
    } else if (m_viewMode == eViewSceneList) {
        first = m_scenes.head;
        length = m_scenes.count;
    } else {
        const CMediaTreeNode* node = m_tree->GetNode(m_tree->GetCurrentNode());
        if (!node)
            return 0;
        first = node->head;
        length = node->count;
    }
    if (head)
        *head = first;
    if (count)
        *count = length;
    return 1;
}

// A scene id gives the path of its video but the kind eMediaVideoScene, and comes back unchanged.
// Without a record the answer is -1 and neither output is touched.
MediaId CMediaLibrary::GetMediaPathAndKind(MediaId id, std::string* path, int* kind)
{
    int video = -1;
    int scene = -1;
    bool isScene = SplitVideoSceneId(id, &video, &scene);
    const CMediaRecord* record = m_mediaTable->GetRecord(isScene ? video : id);
    if (!record)
        return -1;
    if (path)
        *path = record->info.path;
    if (kind)
        *kind = isScene ? eMediaVideoScene : static_cast<int>(record->kind);
    return id;
}

// Finds the marked entry number n, counted from 0 in list order. The counter moves only on marked
// cells because it stands last in each condition: with the second and fifth cells marked and n =
// 1, the second compares 0 with 1 and the fifth compares 1 with 1.
MediaId CMediaLibrary::GetSelectedMedia(int n, std::string* path, int* kind)
{
    FollowShownList();
    MediaId found = -1;
    if (m_viewMode == eViewSceneList) {
        int seen = 0;
        const MediaCell* cell = m_scenes.head;
        for (int i = 0; cell && i < m_scenes.count && found < 0; ++i, cell = cell->next) {
            int video = -1;
            int scene = -1;
            if (SplitVideoSceneId(cell->id, &video, &scene) && m_sceneManagers[0]->IsSceneSelected(scene) &&
                seen++ == n)
                found = cell->id;
        }
    } else if (m_viewMode == eViewSearchResult) {
        int seen = 0;
        const MediaCell* cell = m_search.head;
        for (int i = 0; cell && i < m_search.count && found < 0; ++i, cell = cell->next)
            if (m_mediaTable->GetSelected(cell->id) && seen++ == n)
                found = cell->id;
    } else {
        found = m_tree->GetSelectedAt(n);
    }
    return found == -1 ? -1 : GetMediaPathAndKind(found, path, kind);
}

// A scene has no record of its own here, so the filter and the hidden flag are asked of its video.
int CMediaLibrary::Visible(MediaId id, int includeHidden) const
{
    const int media = MediaOf(id);
    return Shown(media, m_mediaTable->GetRecord(media), m_filters->GetCurrent(), includeHidden);
}

int CMediaLibrary::Shown(int media, const CMediaRecord* record, const CMediaFilter* filter, int includeHidden) const
{
    // A missing record is never shown, and without a filter nothing is filtered out. includeHidden
    // lifts just the hidden flag, not the filter.
    if (!record || (filter && !filter->Passes(m_tags.get(), m_mediaTable.get(), media)))
        return 0;
    // The logical operator makes this exactly 0 or 1 whatever number includeHidden holds, which
    // CountVisible needs to add the answers up.
    return includeHidden || !record->IsHidden();
}

int CMediaLibrary::CountVisible(const MediaCell* head, int count, int includeHidden) const
{
    int visible = 0;
    for (int i = 0; head && i < count; ++i, head = head->next)
        visible += Visible(head->id, includeHidden);
    return visible;
}

int CMediaLibrary::FindFirstVisible(const MediaCell* head, int count, int includeHidden) const
{
    for (int i = 0; head && i < count; ++i, head = head->next)
        if (Visible(head->id, includeHidden))
            return MediaOf(head->id);
    return -1;
}

int CMediaLibrary::CountVisibleResults(int includeHidden) const
{
    return CountVisible(m_search.head, m_search.count, includeHidden);
}

std::unique_ptr<CPointerArray<CCaptionEntry>> CMediaLibrary::BuildViewCaptions(const char* sceneCaption,
                                                                               const char* searchCaption,
                                                                               int includeHidden)
{
    // The tree builds its own captions. The entries made below for the other modes hold pointers
    // into the library's lists, so they must not be used after those lists are freed or refilled.
    if (m_viewMode == eViewTreeNode)
        return m_tree->BuildNodeList(m_tree->GetCurrentNode(), m_tags.get());
    auto captions = std::make_unique<CPointerArray<CCaptionEntry>>(16, true);
    auto add = [&](int owner, MediaCell* head, int count, std::string text) {
        auto entry = std::make_unique<CCaptionEntry>();
        entry->owner = owner;
        entry->head = head;
        entry->count = count;
        text.resize(std::min(text.size(), CCaptionEntry::kMaxText));
        entry->text = std::move(text);
        // The array takes the entry over only when Put accepts it; otherwise the unique_ptr keeps
        // it and deletes it on return.
        if (captions->Put(entry.get()) >= 0)
            entry.release();
    };
    if (m_viewMode == eViewSceneList) {
        std::string text = sceneCaption ? sceneCaption : "Scene Manager : ";
        if (m_scenes.head)
            if (const CMediaRecord* video = m_mediaTable->GetRecord(MediaOf(m_scenes.head->id)))
                text += FindFileName(video->info.path.c_str());
        // The owners -2 and -1 are values SetViewMode accepts for the scene list and the search
        // result.
        add(-2, m_scenes.head, m_scenes.count, text);
    } else if (m_currentGroup >= 0 && m_currentGroup < static_cast<int>(m_groups.size())) {
        const CCaptionEntry& group = m_groups[static_cast<std::size_t>(m_currentGroup)];
        add(-1, group.head, group.count, group.text);
    } else {
        // Without a current group the captions are the groups in order, followed by one for the
        // whole result. includeHidden affects just that last count; a group's count covers all its
        // cells.
        for (const CCaptionEntry& group : m_groups)
            add(-1, group.head, group.count, group.text);
        add(-1, m_search.head, CountVisibleResults(includeHidden), searchCaption ? searchCaption : "Search Result : ");
    }
    return captions;
}

void CMediaLibrary::SetCurrentGroup(int group)
{
    // A number out of range selects the whole result. The group is part of the list's identity in
    // search mode, so changing it there also drops the marks unless they are held.
    m_currentGroup = group >= 0 && group < static_cast<int>(m_groups.size()) ? group : -1;
    FollowShownList();
}

// Answers 0 for an empty result. A result without groups answers 1 with a null pointer and a count
// of 0. The pointer leads into m_groups and holds until the next search or SetSearchResults
// replaces them.
int CMediaLibrary::GetSearchGroups(const CCaptionEntry** groups, int* count) const
{
    if (!m_search.count)
        return 0;
    if (groups)
        *groups = m_groups.empty() ? nullptr : m_groups.data();
    if (count)
        *count = static_cast<int>(m_groups.size());
    return 1;
}

int CMediaLibrary::SetSearchResults(int count, const MediaId* ids, std::vector<CCaptionEntry> groups, int reversed)
{
    // Empty input is refused before anything is freed, so the earlier result stays.
    if (!ids || count <= 0)
        return 0;
    Free(m_search);
    // Reversed, the ids 4, 7, 9 are appended as 9, 7, 4. The groups are laid over the chain
    // afterwards, so their counts must follow the reversed order.
    for (int i = 0; i < count; ++i)
        Append(m_search, ids[reversed ? count - 1 - i : i]);
    m_groups = std::move(groups);
    // Each group runs on from where the one before it ended, for its own count.
    MediaCell* cell = m_search.head;
    int left = m_search.count;
    for (CCaptionEntry& group : m_groups) {
        group.owner = -1;
        // Clamping keeps the runs inside the chain. With 5 cells and group counts 3, 4 and 2, the
        // groups get 3, 2 and 0, and the last one has a null head. The number left starts from the
        // list's own count, as Append can skip an id.
        group.count = std::clamp(group.count, 0, left);
        group.head = group.count ? cell : nullptr;
        cell = AdvanceCell(cell, group.count);
        left -= group.count;
    }
    m_currentGroup = -1;
    ++m_searchCount;
    FollowShownList();
    return 1;
}

// Takes out the first cell with this id and returns. m_searchCount is not raised, so
// FollowShownList still sees the same list and the marks of the remaining media survive.
void CMediaLibrary::RemoveFromSearchResults(MediaId id)
{
    MediaCell* previous = nullptr;
    for (MediaCell* cell = m_search.head; cell; previous = cell, cell = cell->next) {
        if (cell->id != id)
            continue;
        // The group holding the cell shrinks; one that began at it begins after it. Found before
        // the cell leaves the chain, while the groups' runs still pass through it.
        for (CCaptionEntry& group : m_groups) {
            MediaCell* walk = group.head;
            for (int i = 0; walk && i < group.count; ++i, walk = walk->next)
                if (walk == cell) {
                    // A group of one cell ends up empty with a null head; a larger one starts at
                    // the next cell, which its run already covered.
                    if (group.head == cell)
                        group.head = group.count > 1 ? cell->next : nullptr;
                    --group.count;
                    break;
                }
        }
        (previous ? previous->next : m_search.head) = cell->next;
        // If the only cell goes, the tail becomes null along with the head, and a later Append
        // starts the chain afresh.
        if (m_search.tail == cell)
            m_search.tail = previous;
        FreeMediaCell(cell);
        --m_search.count;
        return;
    }
}

// ---- searches ----------------------------------------------------------------------------------

int CMediaLibrary::SearchText(const char* text)
{
    if (!text || !*text || !m_mediaTable || !m_tags)
        return 0;
    // "*.jpg" looks for "jpg" anywhere in the file name, not just at its end. A bare "*." passes
    // on an empty text, which SearchByFieldText refuses, leaving the earlier result in place.
    if (std::strncmp(text, "*.", 2) == 0)
        return SearchByFieldText(kPropertyFileName, Lowered(text + 2).c_str());
    std::string needle = Lowered(text);
    Free(m_search);
    m_groups.clear();
    m_currentGroup = -1;

    // Whether each tag's name holds the text, worked out once per tag that is met; columns whose
    // field the tag table lacks are not looked at.
    const int columns = m_mediaTable->GetColumnCount();
    const std::int16_t* columnFields = m_mediaTable->GetColumns();
    std::vector<int> tagColumns;
    for (int c = 0; c < columns; ++c)
        if (m_tags->GetField(columnFields[c]))
            tagColumns.push_back(c);
    std::vector<std::vector<std::int8_t>> tagMatches(static_cast<std::size_t>(columns));
    auto tagMatches_ = [&](int column, int tag) {
        std::vector<std::int8_t>& known = tagMatches[static_cast<std::size_t>(column)];
        // Grows to the highest tag met: tag 7 first gives eight entries, all -1 for not yet known.
        // Later answers are 0 or 1, so each name is compared once per column.
        if (known.size() <= static_cast<std::size_t>(tag))
            known.resize(static_cast<std::size_t>(tag) + 1, -1);
        std::int8_t& answer = known[static_cast<std::size_t>(tag)];
        if (answer < 0) {
            const char* name = m_tags->GetTagName(columnFields[column], tag);
            answer = name && ContainsLowered(name, needle) ? 1 : 0;
        }
        return answer == 1;
    };
    // The built-in texts that can hold the text at all: those written only in digits and a few
    // fixed bytes are not made for a text with other bytes.
    std::vector<int> builtIn;
    for (int field = kFirstBuiltInField; field <= kLastBuiltInField; ++field)
        if (m_tags->GetBuiltInField(field) && PropertyTextCanHold(field, needle, m_resource))
            builtIn.push_back(field);
    // Texts many media share (a folder, a sound format) are looked at once while they repeat.
    std::string fieldText;
    std::vector<std::string> lastText(builtIn.size());
    std::vector<std::int8_t> lastMatch(builtIn.size(), -1);
    std::array<std::uint32_t, 3> lastSound{};

    for (int id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id) {
        const CMediaRecord* record = m_mediaTable->GetRecord(id);
        if (!record)
            continue;
        bool match = false;
        // Tags go first because a known answer is just a lookup, while the built-in texts have to
        // be composed. Both loops stop at the first match, so a media is appended once.
        for (std::size_t k = 0; k < tagColumns.size() && !match; ++k) {
            const int c = tagColumns[k];
            const int tag = record->GetValue(c);
            if (tag >= 0 && tag != CMediaRecord::kNoValue)
                match = tagMatches_(c, tag);
        }
        for (std::size_t f = 0; f < builtIn.size() && !match; ++f) {
            // The sound's text is made from these three numbers alone.
            if (builtIn[f] == kPropertyAudioFormat) {
                const std::array<std::uint32_t, 3> sound{record->info.sampleRate, record->info.bitsPerSample,
                                                         record->info.channels};
                // The check for a known answer matters on the first record: lastSound starts as
                // zeros, and a media with three zeros would otherwise pass for a repeat.
                if (lastMatch[f] >= 0 && sound == lastSound) {
                    match = lastMatch[f] == 1;
                    continue;
                }
                lastSound = sound;
                // Forces the comparison below to run for the new sound, even if its text should
                // equal the last one.
                lastMatch[f] = -1;
            }
            fieldText.clear();
            record->info.GetPropertyText(builtIn[f], fieldText, 0, m_resource);
            if (lastMatch[f] < 0 || fieldText != lastText[f]) {
                lastMatch[f] = ContainsLowered(fieldText, needle) ? 1 : 0;
                // The swap keeps the text without copying it; the old buffer goes to fieldText,
                // which is cleared before its next use.
                lastText[f].swap(fieldText);
            }
            match = lastMatch[f] == 1;
        }
        if (match)
            Append(m_search, id);
    }
    m_viewMode = eViewSearchResult;
    // Raised before FollowShownList, since the new number is what makes this another list and
    // clears the marks of the previous one. A search that finds nothing still shows its empty
    // result and answers 1.
    ++m_searchCount;
    FollowShownList();
    return 1;
}

// Looks in one field alone and keeps no answers between records. Unusable arguments return 0
// before the earlier result is freed.
int CMediaLibrary::SearchByFieldText(int field, const char* text)
{
    if (!text || !*text || field == -1 || !m_mediaTable || !m_tags)
        return 0;
    std::string needle = Lowered(text);
    Free(m_search);
    m_groups.clear();
    m_currentGroup = -1;
    std::string fieldText;
    for (int id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id)
        if (m_mediaTable->GetRecord(id) && GetFieldText(id, field, 0, fieldText) && ContainsLowered(fieldText, needle))
            Append(m_search, id);
    m_viewMode = eViewSearchResult;
    ++m_searchCount;
    FollowShownList();
    return 1;
}

int CMediaLibrary::SearchByTags(int count, const int* fields, const int* tags)
{
    if (count == 0 || !fields || !tags)
        return 0;
    Free(m_search);
    m_groups.clear();
    m_currentGroup = -1;
    // Tags are looked for in the whole library: the Tags tab has no place in the tree, so the node
    // last chosen on the Library tab must not narrow what a ticked tag finds.
    const CMediaTreeNode* node = m_tree ? m_tree->GetRoot() : nullptr;
    const MediaCell* cell = node && count > 0 ? node->head : nullptr;
    // The pairs are alternatives: a media that carries any one of the tags is found, and the break
    // keeps it from being listed again for a second matching tag.
    for (int i = 0; cell && i < node->count; ++i, cell = cell->next)
        for (int pair = 0; pair < count; ++pair) {
            int value = m_mediaTable->GetValue(cell->id, fields[pair]);
            // A negative value matches nothing, even when the tag asked for is the same negative
            // number.
            if (value >= 0 && value == tags[pair]) {
                Append(m_search, cell->id);
                break;
            }
        }
    m_viewMode = eViewSearchResult;
    ++m_searchCount;
    FollowShownList();
    return 1;
}

// ---- scenes ------------------------------------------------------------------------------------

void CMediaLibrary::BuildSceneList(int mediaIndex, int group)
{
    Free(m_scenes);
    CSceneManager& manager = *m_sceneManagers[0];
    // The video is opened before its scenes are counted. RemoveMedia calls this method again after
    // taking out a scene, because the ids in the list contain scene numbers, which are given anew
    // from 0 here.
    manager.OpenMedia(mediaIndex);
    int n = manager.GetSceneCount(group);
    for (int j = 0; j < n; ++j)
        AppendSceneToList(mediaIndex, j);
}

void CMediaLibrary::AppendSceneToList(int mediaIndex, int sceneNumber)
{
    MediaId id = MakeVideoSceneId(mediaIndex, sceneNumber);
    if (id != -1)
        Append(m_scenes, id);
}

// Goes through OpenSceneVideo so that the number is applied to the scenes of the right video. An
// id that is not a scene, or a video that yields no manager, changes nothing.
void CMediaLibrary::SetSceneSelected(MediaId sceneId, int mark)
{
    int video = -1;
    int scene = -1;
    if (SplitVideoSceneId(sceneId, &video, &scene))
        if (CSceneManager* manager = OpenSceneVideo(video))
            manager->SetSceneSelected(scene, mark);
}

int CMediaLibrary::DetectVideoScenes(int mediaIndex, int splitStep, IProgressReport* progress,
                                     const std::function<void(MediaId)>& onScene)
{
    const CMediaRecord* record = m_mediaTable->GetRecord(mediaIndex);
    if (!record)
        return 0;
    // The old list goes only once the record is known to exist. The leading :: below selects the
    // free function; without it the name would mean this method.
    Free(m_scenes);
    return ::DetectVideoScenes(*m_sceneManagers[0], mediaIndex, record->info.path.c_str(), record->info.rangeStart,
                               record->info.rangeLength, splitStep, progress, [&](MediaId id) {
                                   // Each scene joins the list before the callback runs, so
                                   // onScene already finds it there.
                                   Append(m_scenes, id);
                                   if (onScene)
                                       onScene(id);
                               });
}

// ---- faces -------------------------------------------------------------------------------------

std::unique_ptr<CRasterImage> CMediaLibrary::DetectFacesInPicture(int flags, const char* path, int size, int* result,
                                                                  int* category, int* faceCount, int* fileWidth,
                                                                  int* fileHeight)
{
    std::unique_ptr<CImageBase> analysed;
    // The answer is passed on even when no picture follows, so a caller that gets null can still
    // read the reason from result.
    int answer = m_faces->DetectFaces(flags, path, &analysed, fileWidth, fileHeight, category, faceCount);
    if (result)
        *result = answer;
    if (answer == -1 || answer == -2 || !analysed)
        return nullptr;
    std::unique_ptr<CImageBase> fitted = ScaleImageToFit(analysed.get(), size, size, false);
    // If scaling gives nothing, the analysed picture is used at its own size. The result is a
    // 24-bit copy either way, so neither source has to outlive the call.
    CImageBase* source = fitted ? fitted.get() : analysed.get();
    auto picture = std::make_unique<CRasterImage>(source->width, source->height, 24);
    if (!picture->pixels || !ConvertImage(picture.get(), nullptr, source, nullptr))
        return nullptr;
    return picture;
}

int CMediaLibrary::CountMediaNotAnalysed() const
{
    // The indexing worker writes the face-record fields under the table lock.
    constexpr std::uint32_t kLockWait = 5000;
    CNamedMutexWait lock(m_tableMutex, kLockWait);
    // A lock not obtained within 5000 ms also answers 0, so 0 does not prove that no media are
    // waiting.
    if (!lock.Acquired())
        return 0;
    int count = 0;
    for (int id = 0; id < m_mediaTable->GetRecordSlotCount(); ++id)
        if (const CMediaRecord* record = m_mediaTable->GetRecord(id); record && record->faceIndex == -1)
            ++count;
    return count;
}

void CMediaLibrary::DetectFacesInLibrary(const std::atomic<int>& run, int flags,
                                         const std::function<void(int, int, int, const CImageBase*, const char*)>& report)
{
    // The records are read and written under the table lock, one record at a time, so that an
    // import or a removal on another thread never meets a half-written record; the analysis
    // itself, the long part, runs without it.
    constexpr std::uint32_t kLockWait = 5000;
    auto hasFaceRecord = [](const CMediaRecord* r) { return r->faceIndex != -1 && r->faceIndex != -2; };
    int seen = 0;
    int withFaces = 0;
    int slots = 0;
    {
        CNamedMutexWait lock(m_tableMutex, kLockWait);
        if (!lock.Acquired())
            return;
        // The slot count is taken once, so media that land in slots beyond it during the run are
        // left for a later one.
        slots = m_mediaTable->GetRecordSlotCount();
        for (int id = 0; id < slots; ++id)
            if (const CMediaRecord* record = m_mediaTable->GetRecord(id); record && hasFaceRecord(record))
                ++withFaces;
    }
    // The flag is read between media: setting it to 0 lets the current picture finish, and the
    // flush at the end still takes place.
    for (int id = 0; id < slots && run.load(); ++id) {
        std::string path;
        bool analyse = false;
        int records = 0;
        {
            CNamedMutexWait lock(m_tableMutex, kLockWait);
            // A media skipped on a timeout is neither counted nor reported; its faceIndex is
            // untouched, so one not yet analysed is picked up by a later run.
            if (!lock.Acquired())
                continue;
            const CMediaRecord* record = m_mediaTable->GetRecord(id);
            if (!record)
                continue;
            // Copied because the record may change or vanish once the lock is released. The copy
            // also serves afterwards to recognise the file.
            path = record->info.path;
            analyse = record->faceIndex == -1;
            records = m_mediaTable->GetRecordCount();
        }
        ++seen;
        std::unique_ptr<CImageBase> analysed;
        if (analyse) {
            int category = -1;
            int faces = -1;
            int answer = m_faces->DetectFaces(flags, path.c_str(), &analysed, nullptr, nullptr, &category, &faces);
            CNamedMutexWait lock(m_tableMutex, kLockWait);
            CMediaRecord* record = lock.Acquired() ? m_mediaTable->GetRecord(id) : nullptr;
            // The media may have gone, or its slot taken by another file, while it was analysed.
            if (record && record->info.path == path && record->faceIndex == -1) {
                // Both numbers start at -1, and one the detector leaves there does not overwrite
                // the field.
                if (category >= 0)
                    SetRole(id, kRolePictureCategory, category);
                if (faces >= 0)
                    SetRole(id, kRoleFaceCount, faces);
                record->faceIndex = answer;
                // The index was still -1 a moment ago, so this media was not in the first count
                // and cannot be counted twice.
                withFaces += hasFaceRecord(record) ? 1 : 0;
                MarkDirty();
            }
        }
        // Called without the table lock, also for media analysed earlier, which pass a null
        // picture. The picture and the path are valid only during the call.
        if (report)
            report(seen, withFaces, records, analysed.get(), path.c_str());
    }
    m_faces->Flush();
}

std::unique_ptr<CImageBase> CMediaLibrary::GetFaceImage(int mediaIndex)
{
    // The entry is found through the record's faceIndex, which RefreshThumbnail sets back to -1
    // when it removes the stored faces.
    const CMediaRecord* record = m_mediaTable->GetRecord(mediaIndex);
    if (!record || !m_faces)
        return nullptr;
    return m_faces->GetFaceImage(record->faceIndex);
}
