/*
 * Decides whether a media belongs to a filter's tag or the tags below it, and keeps the named
 * filters with the current one. A media passes when no filter is current.
 */
#include "Main/library/tree/MediaFilter.h"

#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"

namespace {

constexpr int kCapacity = 1000;

} // namespace

CMediaFilter::CMediaFilter(const char* filterName, int filterField, int filterTag)
    : name(FitTagName(filterName)), field(filterField), tag(filterTag)
{
}

int CMediaFilter::Passes(const CTagTable* tags, const CMediaTable* media, int id) const
{
    if (!tags || !media)
        return 0;
    // Tested before the media's value, so a filter without field or tag passes even a media that
    // has no value.
    if (field < 0 || tag < 0)
        return 1;
    const CTagField* values = tags->GetField(field);
    if (!values)
        return 1;
    int value = media->GetValue(id, field);
    if (value < 0)
        return 0;
    return value == tag || values->IsTagUnder(value, tag) ? 1 : 0;
}

CMediaFilterList::CMediaFilterList() : m_filters(kCapacity, true)
{
}

int CMediaFilterList::Add(const char* name, int field, int tag, int index)
{
    auto* filter = new CMediaFilter(name, field, tag);
    int used = m_filters.Put(filter, index < 0 ? -1 : index);
    // The list did not take the filter, so it is still ours to free.
    if (used < 0)
        delete filter;
    return used;
}

int CMediaFilterList::Passes(const CTagTable* tags, const CMediaTable* media, int id) const
{
    const CMediaFilter* filter = GetCurrent();
    return filter ? filter->Passes(tags, media, id) : 1;
}
