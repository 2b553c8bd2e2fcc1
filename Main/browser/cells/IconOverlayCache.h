#pragma once

// The small pictures drawn over thumbnails and tree items: the file-status marks, the video kind
// marks, the music placeholder, the birthday mark, the drag hand, and the field icons that show on
// each thumbnail which tag a media carries in the fields the user chose. Pictures load on first use
// and stay; the table of shown fields holds up to 16 slots, slot 0 the field shown last.
// UI thread only.

#include "Main/core/util/PointerArray.h"
#include "Main/library/items/MediaItem.h"

#include "Platform/ui/windows/Clipboard.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CImageBase;
class CMediaLibrary;
class CPictureEntry;
class CRasterImage;

class CIconOverlayCache
{
public:
    static constexpr int kSlotCount = 16;

    // Over the library (the program's one when null); the option ShowAllTagIcon from the host.
    explicit CIconOverlayCache(CMediaLibrary* library = nullptr);
    ~CIconOverlayCache();
    CIconOverlayCache(const CIconOverlayCache&) = delete;
    CIconOverlayCache& operator=(const CIconOverlayCache&) = delete;

    // The pictures stay the cache's. Skin pictures that are missing raise EMyUIError.
    CImageBase* GetMissingPicture();
    CImageBase* GetBirthdayPicture();
    CImageBase* GetMusicPicture();
    CImageBase* GetDragHand();
    // "video_type" for kind 1, "video_clip" for kind 3, else null.
    CImageBase* GetVideoPicture(int kind);
    // "CD" for a media on a removable disc (status 2), "Miss" for a missing one (1), else null.
    CImageBase* GetStatusPicture(MediaId id, int* status = nullptr);

    void ShowFieldIcon(int field, int tag, int redraw);
    void HideFieldIcon(int field);
    void ApplyFieldIconOption();
    void ReloadFieldIconOption();
    void ShowAllFieldIcons();
    void ClearFieldIcons();
    // Puts the field in slot 0, the other fields after it in their order; with every slot taken by
    // other fields the one shown longest ago gives way. Answers the number of other fields kept.
    int SetFieldIconSlot(int field, int tag);
    // The used slots as "field:tag" pairs joined by commas, slot 0 first. Every field shown or hidden
    // while all slots show hands the table to the host, and applying the option puts what the host
    // kept back first, so that a field shown through a value given to it or its box keeps its icons
    // in the next run, and when the option is turned on again.
    std::string SlotsText() const;
    int GetSlotField(int slot) const { return slotField[slot]; }
    int GetSlotTag(int slot) const { return slotTag[slot]; }
    int ShowsAllIcons() const { return showAllIcons; }

    // The field icons of the media, at most 16; the caller deletes those whose owned flag is 1.
    int GetFieldIcons(MediaId id, CImageBase* pictures[kSlotCount], int owned[kSlotCount]);
    // The icon of a tag: from the icon set (owned 0) or composed on the tag background (owned 1).
    CImageBase* MakeFieldIcon(int field, int tag, bool grey, int* owned);
    // A filled disc of the field's colour, of diameter size.
    static void DrawFieldDisc(CImageBase* picture, int field, int size);
    // The disc's colour, 0xRRGGBB.
    static std::uint32_t FieldDiscColour(int field);
    // The 32 x 32 picture of a tag drag: the tag's icon above the drag hand; null without an icon.
    std::unique_ptr<CRasterImage> MakeDragPicture(int field, int tag);
    // That picture for the pointer while the tag is dragged: its background transparent, the
    // pointer on the hand; empty without an icon.
    COleDataSource::SDragPicture MakeDragCursor(int field, int tag);

    void RefreshActiveView();

private:
    CImageBase* Skin(std::unique_ptr<CRasterImage>& slot, const char* name);
    CPointerArray<CPictureEntry>* IconSet();
    int IconIndex(int field, int tag, bool grey) const;
    // Hands the table to the host (BrowserHost), which keeps it for the next run; nothing while only
    // slot 0 shows.
    void RememberSlots() const;
    // Puts the pairs of a SlotsText first, in their order; pairs of fields the tag table lacks or
    // that never carry icons are passed over.
    void RestoreSlots(const std::string& text);

    CMediaLibrary* m_library;
    std::unique_ptr<CPointerArray<CPictureEntry>> iconSet;
    std::unique_ptr<CRasterImage> backTagIcon;
    std::unique_ptr<CRasterImage> dragHand;
    std::unique_ptr<CRasterImage> missingPicture;
    std::unique_ptr<CRasterImage> discPicture;
    std::unique_ptr<CImageBase> musicPicture;
    std::unique_ptr<CRasterImage> birthdayPicture;
    std::unique_ptr<CRasterImage> videoTypePicture;
    std::unique_ptr<CRasterImage> videoClipPicture;
    int slotCount = 0;
    std::array<int, kSlotCount> slotField;
    std::array<int, kSlotCount> slotTag;
    int showAllIcons = 0;
};

// The program's cache, made with the application's services (null before and after).
void SetOverlayCache(CIconOverlayCache* cache);
CIconOverlayCache* OverlayCache();
