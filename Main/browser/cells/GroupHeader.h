#pragma once

// The band over a group of a browse view: the group's caption (with its count while the calendar
// shows), drawn into the composed picture. UI thread only.

#include "Platform/base/WinTypes.h"

#include <string>

class CCaptionEntry;
class CDDrawDisplay;
class CImageBase;

class CGroupHeader
{
public:
    static constexpr std::size_t kMaxCaption = 259;

    explicit CGroupHeader(const CCaptionEntry* group);

    void SetPlaced(int flag) { placed = flag; }
    int IsPlaced() const { return placed; }
    void SetRect(const RECT& r) { rect = r; }
    const RECT& GetRect() const { return rect; }
    void SetDocRect(const RECT& r) { docRect = r; }
    const RECT& GetDocRect() const { return docRect; }
    void SetButtonX(int x) { buttonX = x; }
    int GetKey() const;
    // The caption as drawn: the group's text, with withCount its count appended as "(n)", cut
    // so the whole fits in 259 bytes.
    std::string Caption(int withCount) const;
    // The band clamped into width x height, and the same relative to the band's top-left.
    void ClipToTarget(RECT* clipped, RECT* relative, int width, int height) const;
    void Draw(CDDrawDisplay* display, CImageBase* target, int fill, int withCount);

private:
    RECT rect{};
    RECT docRect{};
    int placed = 0;
    int buttonX = 0;
    const CCaptionEntry* group;
};
