#pragma once

// What a drag of album entries carries in the clipboard format "TavelorAlbum": the album kind and
// the entries. Transitions, picture effects and captions travel as their type numbers
// ("1:20,21,"), music as its files with their lengths ("4:" then "<ms>,<path>" per line). The
// desktop hands the format to any program that asks, and takes it from any, so a block is read
// strictly: a malformed block is refused whole.

#include <cstdint>
#include <string>
#include <vector>

// The album kinds.
constexpr int kAlbumTransitions = 1;
constexpr int kAlbumEffects = 2;
constexpr int kAlbumCaptions = 3;
constexpr int kAlbumMusic = 4;

struct SAlbumDragEntry
{
    int id = 0;
    std::uint32_t length = 0; // ms, music only
    std::string path;         // music only
};

struct SAlbumDragBlock
{
    int kind = 0;
    std::vector<SAlbumDragEntry> entries;
};

// Empty when there is nothing to carry (no entries; a music entry whose path is empty or holds a
// line break cannot travel and is left out).
std::string WriteAlbumDragBlock(const SAlbumDragBlock& block);
// False (the block emptied) for an unknown kind, no entries, more than kMaxAlbumDragEntries, a
// number out of range or any stray byte.
bool ReadAlbumDragBlock(const std::string& bytes, SAlbumDragBlock* block);

constexpr std::size_t kMaxAlbumDragEntries = 4096;
