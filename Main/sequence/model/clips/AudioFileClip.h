#pragma once

// The sound clip: one sound file of the music track, read in blocks of one frame of its own sound
// and delivered as 16-bit stereo.

#include "Main/sequence/model/clips/Clip.h"

#include <memory>
#include <string>
#include <vector>

class CAudioStreamReader;

// Why a sound file cannot be a song of the music track.
enum eMusicFault
{
    eMusicUsable = 0,
    eMusicMissing,    // no file at the path
    eMusicUnreadable, // no sound can be read from it: not a sound file, cut short or damaged
    eMusicRate,       // its sample rate is outside 8000-192000 Hz (0 included)
    eMusicLayout,     // its sound is not 1-2 channels of 8 or 16 bits
};

struct SMusicCheck
{
    eMusicFault fault = eMusicUsable;
    std::uint32_t rate = 0; // the sample rate the file gives, where it gives one
};

class CAudioFileClip : public CClip
{
public:
    explicit CAudioFileClip(const char* path);
    ~CAudioFileClip() override;

    const std::string& GetPath() const { return m_path; }

    int Seek(std::uint32_t t) override;
    std::uint32_t GetFrameInterval() override { return 0; }
    int GetSampleRate() override { return m_format.sampleRate; }
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    // Opens the file for the request's frame rate: 0 for a segment mode other than 0 and for a file
    // that does not open or whose sound is not 1-2 channels of 8 or 16 bits at 8-192 kHz (traced).
    int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) override;
    int GetSegmentMode() override { return m_openMode; }
    // The next block as 16-bit stereo into the sound buffer: -1 without reader or buffer, when the
    // read fails (the end included) or when the block does not fit the buffer.
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;
    void Close() override;
    int GetFrameSize(int* width, int* height) override;
    int GetSourceKind() override { return eSourceMusic; }
    int GrabFrame(CImageBase*) override { return -1; }
    int GetAspectRatio(int*, int*) override { return -1; }

    // Opens the file as Prepare does and answers whether its sound can be played, and why not. A
    // WAV file the decoder refuses is asked for the rate its header gives, which names the fault
    // when it is out of range. Any thread.
    static SMusicCheck CheckFile(const std::string& path);

    // The file's block: one frame of its own sound.
    int GetBlockBytes() const { return m_blockBytes; }

private:
    std::unique_ptr<CAudioStreamReader> m_reader;
    std::vector<std::uint8_t> m_conversion;
    int m_blockBytes = 0;
    std::string m_path;
    MediaFormat m_format;
    MediaFormat m_request;
    int m_openMode = 0;
};
