#pragma once

// Opening a media file as the item of its type, chosen by the file's extension.

#include <memory>

class CMediaItem;

// The item for the path by its extension (the text after the last ".", case ignored), tested in
// this order: ".mpg" ".mpeg" ".vob" ".dat" MPEG video; ".avi" ".wmv" ".asf" other video; ".mov"
// ".qt" QuickTime video; ".mp3" ".wma" ".wav" music; any picture type of GetImageFileType a picture
// item. Null for any other extension, and for a type whose item cannot be made. The range (ms) is
// kept by video items as the part of the file to use; other items ignore it. The caller owns the item.
std::unique_ptr<CMediaItem> CreateMediaItem(const char* path, int rangeStart, int rangeLength);
