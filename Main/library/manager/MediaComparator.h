#pragma once

// The comparators that sort the current list of the browse views by one of seven keys: file name,
// date taken, size, creation time, modification time, the text of a field, picture dimensions.
// Each comparator stands for one media and holds its key, read once when it is made.
//
// Every key gives a strict weak order: media whose key can be read come first, in key order;
// media without a record come after them, in id order (so a scene list sorts by scene number). The
// set keeps media of equal keys in the order they were added.

#include "Main/library/items/MediaItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMediaLibrary;
class CMediaTable;

class CMediaComparator
{
public:
    // The media's record is looked up in the table (which may be null).
    CMediaComparator(const CMediaTable* table, MediaId id);
    virtual ~CMediaComparator();

    // This media comes before the other one (made by the same class).
    virtual bool Less(const CMediaComparator& other) const;

    MediaId GetMediaId() const { return m_id; }

protected:
    // The key's own order, for two media that both have it.
    virtual bool KeyLess(const CMediaComparator& other) const;
    // The media has a record.
    bool HasRecord() const { return m_hasRecord; }
    const CMediaTable* Table() const { return m_table; }

    MediaId m_id;
    const CMediaTable* m_table;
    bool m_hasRecord;
};

// Keys 1-4 and 6: one unsigned 64-bit value per media.
class CCompareByNumber : public CMediaComparator
{
public:
    CCompareByNumber(const CMediaTable* table, MediaId id, std::uint64_t key);

protected:
    bool KeyLess(const CMediaComparator& other) const override;

private:
    std::uint64_t m_key;
};

// Key 0: the file name (the path's last component), ASCII case ignored.
class CCompareByName : public CMediaComparator
{
public:
    CCompareByName(const CMediaTable* table, MediaId id);

protected:
    bool KeyLess(const CMediaComparator& other) const override;

private:
    std::string m_lowered;
};

class CCompareByDateTaken : public CCompareByNumber
{
public:
    CCompareByDateTaken(const CMediaTable* table, MediaId id);
};

class CCompareBySize : public CCompareByNumber
{
public:
    CCompareBySize(const CMediaTable* table, MediaId id);
};

class CCompareByCreated : public CCompareByNumber
{
public:
    CCompareByCreated(const CMediaTable* table, MediaId id);
};

class CCompareByModified : public CCompareByNumber
{
public:
    CCompareByModified(const CMediaTable* table, MediaId id);
};

// Key 5: the media's text in a field, ASCII case ignored; media with a text come before those
// without.
class CCompareByFieldText : public CMediaComparator
{
public:
    CCompareByFieldText(const CMediaTable* table, MediaId id, CMediaLibrary* library, int field);

protected:
    bool KeyLess(const CMediaComparator& other) const override;

private:
    std::string m_lowered;
    bool m_hasText = false;
};

// Key 6: (width, height), width first.
class CCompareByDimensions : public CCompareByNumber
{
public:
    CCompareByDimensions(const CMediaTable* table, MediaId id);
};

// The comparator of the key (CMediaLibrary::eSortKey) for the media; null for another key.
std::unique_ptr<CMediaComparator> MakeMediaComparator(int key, const CMediaTable* table, MediaId id,
                                                      CMediaLibrary* library, int field);

// Comparators in the order of Less; equal ones in the order they were added. Owns them.
class CMediaComparatorSet
{
public:
    void Insert(std::unique_ptr<CMediaComparator> comparator);
    // The elements from the first to the last.
    const std::vector<std::unique_ptr<CMediaComparator>>& Ordered();
    int GetCount() const { return static_cast<int>(m_elements.size()); }

private:
    std::vector<std::unique_ptr<CMediaComparator>> m_elements;
    bool m_ordered = true;
};
