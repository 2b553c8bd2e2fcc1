#pragma once

// The music item of a ".wav", ".mp3" or ".wma" file: its length and sound format through the audio
// stream reader, its text tags (ID3 for MP3, the ASF descriptions for WMA), and a picture drawn
// from the program's music picture with the file's name on it. Music is played by the sequence's
// sound clips, so the item's media-source part answers nothing. One thread at a time.

#include "Main/library/items/MediaItem.h"
#include "Main/media/readers/MediaSource.h"

#include <cstdint>
#include <memory>
#include <string>

class CMusicItem : public CMediaItem, public CMediaSource
{
public:
    // Kind music; format code and audio type by extension: ".wav" 512 and 6, ".mp3" 513 and 4,
    // ".wma" 514 and 5, any other 65535 and 0.
    explicit CMusicItem(const char* path);
    ~CMusicItem() override;

    // The music picture "musicThumbnail.jp" of the UI folder at the size and depth with the file
    // name drawn on it; null when the picture cannot be loaded. The display is not used.
    std::unique_ptr<CImageBase> LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display) override;
    // 1 when the file plays for at least minSeconds: fills size, times, duration (range length and
    // file length), sample rate (44100 when the file says 0), channels, bits, and the tags (a
    // non-empty title or comment replaces the record's). Makes no thumbnail picture.
    int MakeThumbnail(int thumbWidth, int thumbHeight, int readIptc, int minWidth, int minHeight,
                      int minSeconds) override;

    // ---- CMediaSource: nothing to give
    std::uint32_t GetDuration() override { return m_sourceDuration; }
    // The length a player found by opening the file (ms); what GetDuration answers from then on.
    void SetSourceDuration(std::uint32_t ms) { m_sourceDuration = ms; }
    int Seek(std::uint32_t) override { return 0; }
    std::uint32_t GetFrameInterval() override { return 0; }
    int GetSampleRate() override { return 0; }
    int Open(int, const MediaFormat*, std::uint32_t, std::uint32_t, std::uint32_t*, std::uint32_t*) override
    {
        return 0;
    }
    int GetFormat(MediaFormat*) override { return 0; }
    int Prepare(int, std::uint32_t, int, int) override { return 0; }
    int GetSegmentMode() override { return 0; }
    int ReadFrame(void*, int, int*, void*, int, int*, int*, std::uint32_t*, int*, std::uint32_t*) override
    {
        return 0;
    }
    void Close() override {}
    int GetFrameSize(int*, int*) override { return 0; }
    int GetSourceKind() override { return eSourceMusic; }
    int GrabFrame(CImageBase*) override { return -1; }
    int GetAspectRatio(int*, int*) override { return 0; }

    std::string artist; // at most 30 characters
    std::string album;  // at most 30 characters
    std::string year;   // at most 4 characters
    std::string genre;  // at most 30 characters

private:
    std::uint32_t m_sourceDuration = 0;
};
