#pragma once

// What the slideshow's option pane chooses from: the transition album (every transition type, by
// name, with a check each) and the audio album of "AudioAlbum.cfg" (music files with their
// lengths, checked or not), and the comma lists their checks are kept in. UI thread only.

#include "Main/sequence/model/timeline/MusicRecord.h"

#include <cstdint>
#include <string>
#include <vector>

// "3,7,12," -> 3, 7, 12: each number followed by a comma, the last one too; reading stops at the
// end of the text or at the first thing that is no number. At most `most` numbers.
std::vector<int> ParseCommaIntList(const std::string& text, std::size_t most = 256);
// The same form back: "3,7,12,"; an empty list is "".
std::string FormatCommaIntList(const std::vector<int>& numbers);

struct SAlbumEntry
{
    int id = 0;             // a transition's type; a music entry's position in the album
    std::string name;       // shown in the lists (a music entry's file name)
    std::string path;       // music only
    std::uint32_t duration = 0; // ms, music only
    std::uint32_t frequency = 44100; // Hz, music only
    bool checked = false;
};

class CTransitionAlbum
{
public:
    CTransitionAlbum();
    std::vector<SAlbumEntry>& Entries() { return m_entries; }
    const std::vector<SAlbumEntry>& Entries() const { return m_entries; }
    // Checks exactly the listed positions; unknown positions are ignored.
    void SetCheckedPositions(const std::vector<int>& positions);
    std::vector<int> CheckedPositions() const;
    // The transition types of the checked entries, in album order.
    std::vector<int> CheckedTypes() const;

private:
    std::vector<SAlbumEntry> m_entries;
};

// The audio album file, "AudioAlbum.cfg": its entries are read and written under one lock, as the
// folder scan appends music from its own thread.
class CAudioAlbum
{
public:
    // Reads the album file; entries whose length is 0 are left out, entries whose file is missing
    // are kept in their place with their checks (IsAlbumFileMissing names them). With writeBack
    // the destruction writes the file.
    explicit CAudioAlbum(std::string cfgPath, bool writeBack = true);
    ~CAudioAlbum();
    CAudioAlbum(const CAudioAlbum&) = delete;
    CAudioAlbum& operator=(const CAudioAlbum&) = delete;

    std::vector<SAlbumEntry>& Entries() { return m_entries; }
    const std::vector<SAlbumEntry>& Entries() const { return m_entries; }
    // Adds a file that is not in the album yet, can be read and has a length: true when added
    // (unchecked).
    bool AddFile(const std::string& path);
    void Remove(int index);
    // The paths of the checked entries whose files still exist, in album order.
    std::vector<std::string> CheckedPaths() const;
    // The checked entries as songs with their lengths: the storyboard's music, as the editor lays
    // it. A song whose file went missing since the album was read stays in its place, so that the
    // movie is silent there and names it, rather than losing it without a word.
    std::vector<SMusicRecord> CheckedMusic() const;
    // Checks the entries of these songs' files and unchecks the others; a file the album does not
    // hold is added (when AddFile takes it) and checked. Each file is looked at once, however
    // often the songs name it.
    void CheckOnly(const std::vector<SMusicRecord>& songs);
    // Reads the file again, dropping what the object held (not written back).
    void Reload();
    void Save() const;

    // How a file's length is found (ms, 0 when unreadable) with its sample rate (0 when unknown);
    // the tests answer for it.
    static std::uint32_t (*measure)(const char* path, std::uint32_t* frequency);

private:
    void Read();
    // AddFile for a file known to be outside the album.
    bool AddNewFile(const std::string& path);

    std::string m_path;
    // "Total" when the file was read: sections from there on were appended by others meanwhile.
    int m_loadedTotal = 0;
    std::vector<SAlbumEntry> m_entries;
    bool m_writeBack;
};

// A music entry whose file is not there now: the lists name it missing, the movie is silent where
// it would play.
bool IsAlbumFileMissing(const SAlbumEntry& entry);

// Appends a sound file to the album file without an album object (imported music). Refused (false)
// when the file is missing or already listed, or, probed for its length when duration is 0, has
// none. A frequency of 0 is probed too (44100 when the file does not say). Any thread.
bool AddAudioAlbumEntry(const std::string& cfgPath, const std::string& path, std::uint32_t duration = 0,
                        std::uint32_t frequency = 0);
// True when the path is empty or missing, or when a section "Audio0" .. "Audio<Total-1>" of the
// album file names it (the same path, or another name of the same file).
bool IsInAudioAlbumFile(const std::string& path, const std::string& cfgPath);
