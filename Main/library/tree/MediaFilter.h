#pragma once

// Filters on what the tree and the views show: a media passes a filter when its value in the
// filter's field is the filter's tag or a tag below it. The filter list holds the named filters the
// application makes at start-up (every media; pictures, videos, music by the media-type field) and
// which one is current. No lock: the library's thread uses them.

#include "Main/core/util/PointerArray.h"

#include <cstdint>
#include <string>

class CMediaTable;
class CTagTable;

class CMediaFilter
{
public:
    CMediaFilter(const char* name, int field, int tag);
    virtual ~CMediaFilter() = default;

    // 0 without a tag table or media table. 1 when the filter's field or tag is negative, when the
    // tag table has no such field, or when the media's value in the field is the tag or lies below
    // it in the field's tag tree; otherwise 0 (also for a media without a record).
    int Passes(const CTagTable* tags, const CMediaTable* media, int id) const;

    // At most 255 bytes.
    std::string name;
    // -1 for none.
    std::int32_t field;
    std::int32_t tag;
};

class CMediaFilterList
{
public:
    CMediaFilterList();
    virtual ~CMediaFilterList() = default;

    // A new filter at the index, or at the first free slot for -1 (a filter there is deleted):
    // the index used, or -1 when none could be.
    int Add(const char* name, int field, int tag, int index);
    // -1 (or any index without a filter) makes no filter current.
    void SetCurrent(int index) { m_current = index; }
    int GetCurrentIndex() const { return m_current; }
    // Null when there is no current filter.
    CMediaFilter* GetCurrent() const { return m_filters.At(m_current); }
    CMediaFilter* GetAt(int index) const { return m_filters.At(index); }
    int GetCount() const { return m_filters.liveCount; }
    // The current filter's answer; 1 when there is none.
    int Passes(const CTagTable* tags, const CMediaTable* media, int id) const;

private:
    CPointerArray<CMediaFilter> m_filters;
    std::int32_t m_current = -1;
};
