#pragma once

// What a thumbnail store keeps: any object that can write itself at a stream's position and read
// itself back from there. The store never looks inside the bytes.

class CByteStream;

class IThumbnailItem
{
public:
    // Reads one stored thumbnail from the stream's current position: nonzero on success, 0 on
    // failure. May throw; the store turns an exception into 0.
    virtual int ReadThumbnail(CByteStream* stream) = 0;
    // Writes the thumbnail at the stream's current position: the number of bytes written.
    virtual int WriteThumbnail(CByteStream* stream) = 0;

protected:
    // Items are deleted through their own classes.
    ~IThumbnailItem() = default;
};
