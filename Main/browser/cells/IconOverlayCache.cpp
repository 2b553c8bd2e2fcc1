/*
 * Supplies the marks and field icons that cells lay over thumbnails, and the picture for dragging
 * a tag. Two parallel arrays, slotField and slotTag, say which fields show icons and which tag of
 * each counts as the chosen one; -1 marks a free slot. GetFieldIcons looks up a media's value for
 * each slot and lets MakeFieldIcon fetch the icon from the icon set or compose one. User changes
 * to the slots go to the browser host as text, and ApplyFieldIconOption rebuilds the table from
 * that text.
 */
#include "Main/browser/cells/IconOverlayCache.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/resources/AppResources.h"
#include "Main/effects/effects/PixelEffects.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/IconSet.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Fields of these roles never carry icons.
bool IconlessField(int field) { return field == g_fieldRoles[kRoleEvent] || field == g_fieldRoles[kRoleAuthor]; }

constexpr std::uint32_t kFieldIconFlag = 0x20;

} // namespace

CIconOverlayCache::CIconOverlayCache(CMediaLibrary* library) : m_library(library ? library : g_mediaLibrary)
{
    // The table starts empty even when the option is on; ApplyFieldIconOption or ShowAllFieldIcons
    // has to run before all the fields show.
    slotField.fill(-1);
    slotTag.fill(-1);
    showAllIcons = BrowserHost() ? BrowserHost()->ShowAllTagIcon() : 0;
}

CIconOverlayCache::~CIconOverlayCache() = default;

CImageBase* CIconOverlayCache::Skin(std::unique_ptr<CRasterImage>& slot, const char* name)
{
    // The slot keeps ownership, so callers get a borrowed pointer. A load that throws leaves the
    // slot empty, and the next call tries again.
    if (!slot)
        slot = AppResources().LoadSkinImage(name);
    return slot.get();
}

CImageBase* CIconOverlayCache::GetMissingPicture() { return Skin(missingPicture, "Miss"); }
CImageBase* CIconOverlayCache::GetBirthdayPicture() { return Skin(birthdayPicture, "birthday"); }
CImageBase* CIconOverlayCache::GetDragHand() { return Skin(dragHand, "DragHand"); }

CImageBase* CIconOverlayCache::GetMusicPicture()
{
    if (!musicPicture) {
        const std::string path = AppResources().GetUIFolder() + "/musicThumbnail.jp";
        musicPicture = LoadImageFile(path.c_str(), -1, -1, 0, 32, 0);
    }
    return musicPicture.get();
}

CImageBase* CIconOverlayCache::GetVideoPicture(int kind)
{
    if (kind == eMediaVideo)
        return Skin(videoTypePicture, "video_type");
    if (kind == eMediaVideoScene)
        return Skin(videoClipPicture, "video_clip");
    return nullptr;
}

CImageBase* CIconOverlayCache::GetStatusPicture(MediaId id, int* status)
{
    // Without a library the status is -1, which has no mark. The status is handed out even when
    // the result is null.
    const int s = m_library ? m_library->GetFileStatus(id) : -1;
    if (status)
        *status = s;
    if (s == 2)
        return Skin(discPicture, "CD");
    if (s == 1)
        return GetMissingPicture();
    return nullptr;
}

CPointerArray<CPictureEntry>* CIconOverlayCache::IconSet()
{
    // Loaded on first use and again after ClearFieldIcons, which frees the set. Icons handed out
    // with owned 0 live inside it, so they must not be held across that call.
    if (!iconSet)
        iconSet = LoadIconSet("FieldIcon", true);
    return iconSet.get();
}

int CIconOverlayCache::SetFieldIconSlot(int field, int tag)
{
    // Built in fresh arrays so that the old table can be read while the new one fills. Skipping
    // the field's former entry keeps each field in the table once: with 5, 7, 9 shown, setting 7
    // gives 7, 5, 9 and answers 2. With 16 other fields the loop stops at 15 of them, and the last
    // slot falls out.
    std::array<int, kSlotCount> fields, tags;
    fields.fill(-1);
    tags.fill(-1);
    fields[0] = field;
    tags[0] = tag;
    int n = 1;
    for (int i = 0; i < kSlotCount && n < kSlotCount; ++i)
        if (slotField[i] >= 0 && slotField[i] != field) {
            fields[n] = slotField[i];
            tags[n] = slotTag[i];
            ++n;
        }
    slotField = fields;
    slotTag = tags;
    slotCount = n;
    return n - 1;
}

void CIconOverlayCache::ShowFieldIcon(int field, int tag, int redraw)
{
    if (IconlessField(field))
        return;
    IconSet();
    // A negative tag is stored as 0, because -1 is kept for free slots. The table must be changed
    // before RememberSlots writes it out.
    SetFieldIconSlot(field, std::max(tag, 0));
    RememberSlots();
    if (redraw)
        RefreshActiveView();
}

void CIconOverlayCache::HideFieldIcon(int field)
{
    // Leaves a hole instead of moving the later slots up. GetFieldIcons and SlotsText skip holes,
    // and the next SetFieldIconSlot closes them.
    for (int i = 0; i < kSlotCount; ++i)
        if (slotField[i] == field) {
            slotField[i] = slotTag[i] = -1;
            break;
        }
    RememberSlots();
    RefreshActiveView();
}

void CIconOverlayCache::ApplyFieldIconOption()
{
    if (!showAllIcons) {
        ClearFieldIcons();
        return;
    }
    // The table is made anew: the fields kept first, then the tag panel's.
    const std::string kept = BrowserHost() ? BrowserHost()->ShownFieldIcons() : std::string();
    // The host's text was read before this point, and neither ShowAllFieldIcons nor RestoreSlots
    // writes to the host, so the rebuilding cannot overwrite what was kept. RestoreSlots must come
    // last, since each field it sets moves to the front.
    slotField.fill(-1);
    slotTag.fill(-1);
    slotCount = 0;
    ShowAllFieldIcons();
    RestoreSlots(kept);
}

void CIconOverlayCache::ReloadFieldIconOption()
{
    showAllIcons = BrowserHost() ? BrowserHost()->ShowAllTagIcon() : 0;
    ApplyFieldIconOption();
}

void CIconOverlayCache::ShowAllFieldIcons()
{
    if (!(BrowserHost() && BrowserHost()->ShowAllTagIcon()))
        return;
    showAllIcons = 1;
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    // Each accepted field goes to slot 0, so the highest field number ends up first, and with more
    // than 16 of them the lowest numbers drop out.
    for (int field = 0; tags && field < tags->GetFieldSlotCount(); ++field) {
        const CTagField* info = tags->GetField(field);
        if (info && (info->flags & kFieldIconFlag) && !IconlessField(field))
            SetFieldIconSlot(field, 0);
    }
    RefreshActiveView();
}

void CIconOverlayCache::ClearFieldIcons()
{
    // RememberSlots is not called here, so the host still has its text and the fields come back
    // when the option is turned on again.
    showAllIcons = 0;
    slotField.fill(-1);
    slotTag.fill(-1);
    iconSet.reset();
    slotCount = 0;
    RefreshActiveView();
}

std::string CIconOverlayCache::SlotsText() const
{
    std::string text;
    // Fields 12 with tag 3 and 7 with tag 0 give "12:3,7:0"; free slots leave no gap in the text.
    for (int i = 0; i < kSlotCount; ++i)
        if (slotField[i] >= 0)
            text += (text.empty() ? "" : ",") + std::to_string(slotField[i]) + ":" + std::to_string(slotTag[i]);
    return text;
}

void CIconOverlayCache::RememberSlots() const
{
    // Only the user's changes while every slot shows: the start's rebuilding of the table writes
    // nothing, and the passing slot 0 of a tag chosen while they do not show keeps nothing.
    if (IBrowserHost* host = BrowserHost(); host && showAllIcons)
        host->SetShownFieldIcons(SlotsText());
}

void CIconOverlayCache::RestoreSlots(const std::string& text)
{
    // Pieces that do not read as two numbers joined by a colon are dropped, so an empty text
    // restores nothing.
    std::vector<std::pair<int, int>> pairs;
    std::istringstream in(text);
    for (std::string pair; std::getline(in, pair, ',');) {
        int field = -1, tag = -1;
        if (std::sscanf(pair.c_str(), "%d:%d", &field, &tag) == 2)
            pairs.emplace_back(field, tag);
    }
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    // The last pair first, so that the first ends in slot 0.
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair)
        if (tags && tags->GetField(pair->first) && !IconlessField(pair->first))
            SetFieldIconSlot(pair->first, std::max(pair->second, 0));
    if (!pairs.empty())
        IconSet();
    RefreshActiveView();
}

int CIconOverlayCache::GetFieldIcons(MediaId id, CImageBase* pictures[kSlotCount], int owned[kSlotCount])
{
    // With the option on, all slots count; otherwise slot 0 alone, and only when a host reports
    // tree mode 0. In the other cases the media gets no icons.
    int slots = kSlotCount;
    if (!showAllIcons)
        slots = BrowserHost() && BrowserHost()->IsTreeMode() == 0 ? 1 : 0;
    const CMediaTable* table = m_library ? m_library->GetMediaTable() : nullptr;
    int n = 0;
    for (int i = 0; i < slots && table; ++i) {
        if (slotField[i] < 0)
            continue;
        const int value = table->GetValue(id, slotField[i]);
        // The tag is the low 16 bits of the value: 0x20005 is tag 5. A negative value, or kNoValue
        // in those bits, means the media has no tag in this field.
        const int tag = value < 0 || (value & 0xFFFF) == CMediaRecord::kNoValue ? -1 : value & 0xFFFF;
        if (tag < 0)
            continue;
        int own = 0;
        // The icon is grey when the media's tag differs from the one chosen for the slot. A null
        // icon takes no place, so the first n entries of both arrays are filled without gaps.
        if (CImageBase* icon = MakeFieldIcon(slotField[i], tag, tag != slotTag[i], &own)) {
            pictures[n] = icon;
            owned[n] = own;
            ++n;
        }
    }
    return n;
}

int CIconOverlayCache::IconIndex(int field, int tag, bool grey) const
{
    // Tags 0 to 2 of the number role map to 17 to 19, and the subject role goes through the table,
    // where tag 0 comes last, at 25. Neither has a grey form. Any other field has a pair of icons,
    // coloured then grey: field 4 uses 8 and 9.
    static constexpr int kSubjectIndexes[6] = {25, 20, 21, 22, 23, 24};
    if (field == g_fieldRoles[kRoleNumber] && tag >= 0 && tag <= 2)
        return 17 + tag;
    if (field == g_fieldRoles[kRoleSubject] && tag >= 0 && tag <= 5)
        return kSubjectIndexes[tag];
    return 2 * field + (grey ? 1 : 0);
}

CImageBase* CIconOverlayCache::MakeFieldIcon(int field, int tag, bool grey, int* owned)
{
    const int index = IconIndex(field, tag, grey);
    CPointerArray<CPictureEntry>* set = IconSet();
    // An index inside the set decides the matter: an entry without a picture gives null and is not
    // composed instead.
    if (set && index < set->usedCount) {
        *owned = 0;
        CPictureEntry* entry = set->At(index);
        return entry ? entry->picture.get() : nullptr;
    }
    *owned = 1;
    if (!backTagIcon)
        backTagIcon = LoadBmpImage((AppResources().GetUIFolder() + "/BackTagIcon.UI").c_str(), 32);
    if (!backTagIcon)
        return nullptr;
    // Drawn on a copy, because backTagIcon is shared by all composed icons.
    auto icon = std::make_unique<CRasterImage>(backTagIcon->width, backTagIcon->height, backTagIcon->bpp);
    PasteImage(icon.get(), 0, 0, backTagIcon.get(), nullptr);
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    CImageBase* own = tags ? tags->GetFieldImage(field) : nullptr;
    if (own) {
        // The field's own image is scaled into a 16 x 16 copy, and the grey version goes into
        // another, so the tag table's image stays unchanged.
        auto small = std::make_unique<CRasterImage>(16, 16, own->bpp);
        ConvertImage(small.get(), nullptr, own, nullptr);
        if (grey) {
            auto grey16 = std::make_unique<CRasterImage>(16, 16, own->bpp);
            MakeGreyImage(small.get(), grey16.get());
            small = std::move(grey16);
        }
        AlphaBlendImage(icon.get(), 1, 5, small.get());
    } else {
        DrawFieldDisc(icon.get(), field, 8);
    }
    return icon.release();
}

std::uint32_t CIconOverlayCache::FieldDiscColour(int field)
{
    // Fields 23 to 29 count through the bits red 1, green 2, blue 4, from 1 to 7; field 25 has
    // bits 3 and is yellow, 0xFFFF00. Field 30 is black.
    if (field >= 23 && field <= 30) {
        const int bits = field == 30 ? 0 : field - 22;
        return (bits & 1 ? 0xFF0000u : 0) | (bits & 2 ? 0x00FF00u : 0) | (bits & 4 ? 0x0000FFu : 0);
    }
    // Unsigned, so that a field below 23 wraps in a defined way. Field 36 gives f = 13: red 64 *
    // 37 & 0xFF = 0x40, green 12 * 16 = 0xC0, blue 0, together 0x40C000.
    const auto f = static_cast<std::uint32_t>(field - 23);
    const std::uint32_t red = static_cast<std::uint32_t>(64 * field + 64) & 0xFF;
    const std::uint32_t green = ((f & 0x0C) * 16) & 0xFF;
    const std::uint32_t blue = ((f & 0x30) * 4) & 0xFF;
    return red << 16 | green << 8 | blue;
}

void CIconOverlayCache::DrawFieldDisc(CImageBase* picture, int field, int size)
{
    if (!picture || (picture->bpp != 24 && picture->bpp != 32) || size <= 0)
        return;
    // A disc of 8 in an 18 x 24 picture starts at x = 10 / 2 - 1 = 4 and y = 6 / 2 + 6 = 9.
    const int x = (picture->width - size) / 2 - (size > 6 ? 1 : 0);
    const int y = (picture->height - 2 * size - 2) / 2 + size - 2 - (size <= 6 ? 4 : 0);
    const std::uint32_t colour = FieldDiscColour(field);
    const double r = size / 2.0;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            // Tests the centre of each pixel against the radius. At size 8 the corner pixel has
            // 3.5² + 3.5² = 24.5, not below 16, and stays unpainted.
            const double dx = i + 0.5 - r, dy = j + 0.5 - r;
            if (dx * dx + dy * dy < r * r)
                FillImageRect(picture, x + i, y + j, 1, 1, colour);
        }
}

std::unique_ptr<CRasterImage> CIconOverlayCache::MakeDragPicture(int field, int tag)
{
    int owned = 0;
    CImageBase* icon = MakeFieldIcon(field, tag, false, &owned);
    if (!icon)
        return nullptr;
    // Takes over a composed icon, so every return below frees it; an icon of the set stays with
    // the set.
    std::unique_ptr<CImageBase> ownedIcon(owned ? icon : nullptr);
    // Filling with the icon's corner colour lets the icon merge into the larger picture and gives
    // MakeDragCursor one background colour to remove.
    const std::uint32_t corner = GetCornerColor(icon);
    const SRgbColor fill{static_cast<std::uint8_t>(corner >> 16), static_cast<std::uint8_t>(corner >> 8),
                         static_cast<std::uint8_t>(corner)};
    std::unique_ptr<CRasterImage> out = CRasterImage::CreateFilled(32, 32, icon->bpp, &fill);
    if (!out)
        return nullptr;
    PasteImage(out.get(), (32 - icon->width) / 2, 1, icon, nullptr);
    if (CImageBase* hand = GetDragHand())
        BlitColorKeyed(out.get(), (32 - hand->width) / 2 - 1, 32 - hand->height, hand, -1, 0);
    return out;
}

COleDataSource::SDragPicture CIconOverlayCache::MakeDragCursor(int field, int tag)
{
    COleDataSource::SDragPicture cursor;
    std::unique_ptr<CRasterImage> picture = MakeDragPicture(field, tag);
    if (!picture)
        return cursor;
    // The picture was filled with the icon's corner colour: that is its background.
    const std::uint32_t background = GetCornerColor(picture.get());
    cursor.width = picture->width;
    cursor.height = picture->height;
    cursor.pixels.reserve(static_cast<std::size_t>(cursor.width) * static_cast<std::size_t>(cursor.height));
    for (int y = 0; y < cursor.height; ++y)
        for (int x = 0; x < cursor.width; ++x) {
            // Pixels of the background colour become fully transparent wherever they lie, and all
            // others get full alpha.
            const std::uint32_t colour = GetPixelColor(picture.get(), x, y) & 0xFFFFFF;
            cursor.pixels.push_back(colour == background ? 0 : 0xFF000000u | colour);
        }
    const CImageBase* hand = GetDragHand();
    // Centred across, and halfway up the hand: a hand 20 high puts the hot spot at 32 - 10 = 22.
    // Without a hand it is the bottom row.
    cursor.hotSpot = POINT{cursor.width / 2, hand ? cursor.height - hand->height / 2 : cursor.height - 1};
    return cursor;
}

void CIconOverlayCache::RefreshActiveView()
{
    if (BrowserHost())
        BrowserHost()->RefreshActiveView();
}

namespace {
// Not owned: whoever sets the cache must set null before destroying it.
CIconOverlayCache* g_overlayCache = nullptr;
}

void SetOverlayCache(CIconOverlayCache* cache) { g_overlayCache = cache; }

CIconOverlayCache* OverlayCache() { return g_overlayCache; }
