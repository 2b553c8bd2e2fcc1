#pragma once

// The text tags of music files: ID3 version 2.3 and 2.4 at the start of an MP3 file, ID3 version 1
// in its last 128 bytes, and the ASF content descriptions near the start of a WMA file. Readers
// take what they understand, leave the rest, and never read beyond the stream or keep more of a
// tag in memory than the texts they take. Texts come out as UTF-8.

#include <string>

class CByteStream;

struct SMusicTags
{
    std::string title;
    std::string artist;  // at most 30 characters
    std::string album;   // at most 30 characters
    std::string year;    // at most 4 characters
    std::string genre;   // at most 30 characters
    std::string comment;
};

// ID3 version 2.3 or 2.4 (major version 3 or 4) from the stream's start: title (TIT2), artist
// (TPE1), album (TALB), year (TYER; in version 2.4, which has none, the recording time TDRC or else
// the release time TDRL), genre (TCON; a reference to the version 1 list, "(17)", as its name)
// and comment (COMM), each at most 30 characters (the year 4), in any of the four text encodings. 1 when the tag was read to its end or its padding; 0 for
// no tag, another version, a tag longer than the file or a frame longer than the tag (texts read
// before stay in `tags`).
int ReadId3v2Tag(CByteStream* stream, SMusicTags* tags);

// ID3 version 1 (and 1.1) in the last 128 bytes: title, artist, album and comment of at most 30
// characters (28 beside a track number), year of 4, trailing spaces removed, and the genre text of
// the genre number. 1 when the bytes begin with "TAG", else 0.
int ReadId3v1Tag(CByteStream* stream, SMusicTags* tags);

// The ASF content description (title, author as the artist, description as the comment) and the
// extended descriptions WM/Genre, WM/AlbumTitle and WM/Year, searched for in the first 8192 bytes.
// 1 when all three extended descriptions were found; 0 otherwise (texts found stay in `tags`).
int ReadAsfDescriptions(CByteStream* stream, SMusicTags* tags);

// The genre text of an ID3 version 1 genre number, as the format's published list spells it
// (0-147, and 148 "Unknown"); null for other numbers.
const char* Id3v1GenreName(int number);
