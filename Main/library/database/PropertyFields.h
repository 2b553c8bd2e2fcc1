#pragma once

// Field numbers 256-510 name properties of a media's file information (its dates, sizes, texts and
// IPTC record: CMediaFileInfo::GetPropertyText); the numbers outside name user fields, the tag
// table's slots, whose values are tags. Three of the properties are dates.

constexpr int kFirstPropertyField = 256;
constexpr int kLastPropertyField = 510;
constexpr int kPropertyCreated = 259;
constexpr int kPropertyModified = 260;
constexpr int kPropertyTaken = 267;

// A field whose values are tags, not a property.
constexpr bool IsUserField(int field)
{
    return field < kFirstPropertyField || field > kLastPropertyField;
}

// The date created, modified or taken.
constexpr bool IsDateField(int field)
{
    return field == kPropertyCreated || field == kPropertyModified || field == kPropertyTaken;
}
