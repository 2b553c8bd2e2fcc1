#pragma once

// Every field id of the library has its name here. Ids below 256 and above 510 are user fields,
// the tag table's slots, whose values are tags. Ids 256-510 name properties of a media's file
// information (its dates, sizes, texts and IPTC record: CMediaFileInfo::GetPropertyText); of
// those, 256-270 are the tag table's built-in fields. The tree, the collections, the layouts and
// the settings store these numbers, so a number never changes its meaning.

constexpr int kFirstPropertyField = 256;
constexpr int kLastPropertyField = 510;

// The built-in fields, in the order the tag table makes them.
constexpr int kPropertyFileName = 256;
constexpr int kPropertyFolder = 257;
constexpr int kPropertyFileSize = 258;
constexpr int kPropertyCreated = 259;
constexpr int kPropertyModified = 260;
constexpr int kPropertyAudioFormat = 261;
constexpr int kPropertyStartTime = 262;
constexpr int kPropertyLength = 263;
constexpr int kPropertyDimensions = 264; // width x height; the tree groups it into picture sizes
constexpr int kPropertyOther = 265;      // shows no text
constexpr int kPropertyComment = 266;
constexpr int kPropertyTaken = 267;
constexpr int kPropertyTitle = 268;
constexpr int kPropertyKeywords = 269;
constexpr int kPropertyAge = 270; // the chosen person's age on the date taken
constexpr int kFirstBuiltInField = kPropertyFileName;
constexpr int kLastBuiltInField = kPropertyAge;

// Portrait or landscape: a property the tree groups by, not a built-in field.
constexpr int kPropertyOrientation = 271;

// The texts of the IPTC record, in its order. The file information sends 416-446 to the record,
// which holds texts for 416-433 only.
constexpr int kFirstIptcField = 416;
constexpr int kLastIptcField = 446;
constexpr int kPropertyIptcByLine = 416;
constexpr int kPropertyIptcByLineTitle = 417;
constexpr int kPropertyIptcCredit = 418;
constexpr int kPropertyIptcSource = 419;
constexpr int kPropertyIptcWriter = 420;
constexpr int kPropertyIptcCaption = 421;
constexpr int kPropertyIptcHeadline = 422;
constexpr int kPropertyIptcInstructions = 423;
constexpr int kPropertyIptcObjectName = 424;
constexpr int kPropertyIptcDateCreated = 425;
constexpr int kPropertyIptcCity = 426;
constexpr int kPropertyIptcProvince = 427;
constexpr int kPropertyIptcCountry = 428;
constexpr int kPropertyIptcTransmission = 429;
constexpr int kPropertyIptcCategory = 430;
constexpr int kPropertyIptcSupplementalCategories = 431;
constexpr int kPropertyIptcKeywords = 432;
constexpr int kPropertyIptcRights = 433;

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

// A field of the IPTC range; its text index in the IPTC record is IptcTextOf(field).
constexpr bool IsIptcField(int field)
{
    return field >= kFirstIptcField && field <= kLastIptcField;
}

constexpr int IptcTextOf(int field)
{
    return field - kFirstIptcField;
}
