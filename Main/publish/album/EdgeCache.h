#pragma once

// The edges drawn around the pictures of album pages: the "Edge" icon set lists them (name, kind,
// value), each is a colour picture and a mask ("EdgeTemplate<n>/%03d_color.jp" and "_mask.jp").
// The cache keeps the current template and its copies scaled to the last rectangle; one per album
// view. UI thread only.

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CImageBase;
class CRasterImage;

struct SEdgeEntry
{
    int kind = 0;  // 0: the picture inset by value / 200 of the shorter side; 512: its top lowered
    int value = 0;
    std::string name;
};

// How a mask pixel joins the page, the picture and the edge colour.
enum EEdgeComposition { eEdgeWithColourPicture, eEdgeTintedMask, eEdgeFadeMask };

// Composes over the edge rectangle of the target, channel by channel: the mask (the edge
// rectangle's size) picks the page T, the picture P (placed at pictureRect; outside it the page
// counts as P), the colour picture C (the edge rectangle's size) or the edge colour K (0xRRGGBB,
// its low byte to the pixels' first byte). 24- and 32-bit pictures; parts outside the target are
// skipped.
void ComposeEdge(CImageBase* target, const RECT& edgeRect, CImageBase* picture, const RECT& pictureRect,
                 CImageBase* mask, CImageBase* colour, EEdgeComposition how, std::uint32_t edgeColour);

class CEdgeCache
{
public:
    // Edge templates from the folder (the program's localized "EdgeTemplate" when empty), the list
    // from the "Edge" icon set.
    explicit CEdgeCache(std::string folder = std::string());
    ~CEdgeCache();
    CEdgeCache(const CEdgeCache&) = delete;
    CEdgeCache& operator=(const CEdgeCache&) = delete;

    // The edge list, read on first use.
    const std::vector<SEdgeEntry>& Entries();
    // For tests and tools: the list without the icon set.
    void SetEntries(std::vector<SEdgeEntry> entries) { m_entries = std::move(entries), m_listRead = true; }

    // Draws the picture into the item rectangle of the target with the edge of edgeType: filled
    // (cropped to the rectangle) or fitted and centred; turned a quarter first when matchOrientation
    // and its shape differs from the rectangle's. Answers the rectangle the picture took.
    RECT DrawFramed(int edgeType, CImageBase* target, const RECT& itemRect, CImageBase* picture, std::uint32_t edgeColour,
                    int fill, int matchOrientation);

private:
    void LoadTemplate(int edgeType);

    std::string m_folder;
    std::vector<SEdgeEntry> m_entries;
    bool m_listRead = false;
    int m_edgeType = -1;
    std::unique_ptr<CImageBase> m_colour;
    std::unique_ptr<CImageBase> m_mask;
    std::unique_ptr<CImageBase> m_scaledColour;
    std::unique_ptr<CImageBase> m_scaledMask;
    int m_scaledW = 0, m_scaledH = 0, m_scaledRotated = 0;
    // The last fitted picture, its block reused for the next of the same size.
    std::unique_ptr<CImageBase> m_picture;
};
