#pragma once

// An ordered map from strings to 32-bit values with a cursor. Keys are ordered by unsigned bytes
// (the order of strcmp) and stored once. No lock: users serialise access.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class CStringMap
{
public:
    // The map always keeps its own copy of each key, so keys need not outlive it; `ownsKeys` is kept
    // for the callers that read it.
    explicit CStringMap(bool ownsKeysFlag);

    // Adds the pair unless the key is present (then nothing changes) or null.
    void Insert(const char* key, std::int32_t value);
    // As Insert; costs no key comparisons when the key sorts after every key of the map (keys
    // added in key order), and stays right when it does not.
    void Append(const char* key, std::int32_t value);
    // The value of the key, or -1 when absent (a stored -1 cannot be told apart).
    std::int32_t Find(const char* key) const;
    // As Find, and puts the cursor on the entry (at the end when absent).
    std::int32_t Seek(const char* key);
    // Cursor walk in key order: the value, writing the key when `key` is not null; at the end -1 and
    // a null key. Keys handed out stay valid until their entry is removed.
    std::int32_t First(const char** key);
    std::int32_t Next(const char** key);
    // The keys just before and just after the key in key order (null at either end), without moving
    // the cursor: 1, or 0 (both null) when the key is absent.
    int Adjacent(const char* key, const char** before, const char** after) const;
    // Erases the entry. Removing the entry under the cursor leaves the cursor so that Next answers
    // the entry after it.
    void Remove(const char* key);
    // Removes every entry.
    void Clear();

    std::int32_t ownsKeys;

private:
    using Map = std::map<std::string, std::int32_t, std::less<>>;
    std::int32_t Report(const char** key) const;

    Map entries;
    Map::iterator cursor;
    // The cursor already stands on the entry that Next should answer.
    bool cursorAhead = false;
};
