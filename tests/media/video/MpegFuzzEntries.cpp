/*
 * Feeds one block of arbitrary bytes to a layer of the MPEG code: the video decoder on top of a
 * demuxer, the demuxer by itself, or the whole reader working on a file. The first two read the
 * caller's bytes in place through a small in-memory input, while the third writes them to disk
 * first. Nothing is returned and no decoded result is compared; the calls follow a fixed script
 * whose arguments vary with the round and the input. In the first two a thrown exception simply
 * ends the run.
 */
#include "MpegFuzzEntries.h"

#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/readers/MpegReader.h"
#include "Main/media/video/MpegVideoDecoder.h"
#include "Platform/base/Folders.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Borrows the caller's bytes without copying them, so they must outlive this object and the
// demuxer reading from it.
class CBytesInput : public IMpegInput
{
public:
    CBytesInput(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(static_cast<int64_t>(size))
    {
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        // A position past the end makes the difference negative, which clamps to 0 bytes; near the
        // end the read is short: size 10, position 8 and count 4 give 2. The count must not be
        // negative, since clamp needs its bounds in order.
        int64_t n = std::clamp<int64_t>(m_size - m_pos, 0, count);
        if (n > 0)
            std::memcpy(buffer, m_data + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return n;
    }
    // A negative position is refused and leaves the old one in place; one past the end is
    // accepted, and reads from there return 0.
    int64_t Seek(int64_t position) override { return position < 0 ? -1 : (m_pos = position); }
    int64_t Tell() override { return m_pos; }
    int64_t GetSize() override { return m_size; }

private:
    const uint8_t* m_data;
    int64_t m_size;
    int64_t m_pos = 0;
};

} // namespace

void RunMpegVideoInput(const uint8_t* data, size_t size)
{
    // The selector byte must exist before it is read. A single byte is enough and leaves an empty
    // stream.
    if (size < 1)
        return;
    // The first byte picks the scale and the output; the rest is the stream.
    const int shift = data[0] & 3;
    const int format = (data[0] >> 2) & 3; // 0 BGRX, 1 BGR, 2 -> planar (3), 3 -> YUY2 (4)
    // For example, a first byte of 0x0E gives shift 2 and format 3, hence code 4 with two bytes
    // per pixel in each row.
    const int formatCode = format == 2 ? 3 : format == 3 ? 4 : format;
    CBytesInput input(data + 1, size - 1);
    try {
        CMpegDemuxer demuxer(&input);
        CMpegVideoDecoder decoder(&demuxer);
        if (static_cast<int64_t>(decoder.Width()) * decoder.Height() > (1 << 20))
            return; // keep the fuzzer fast; sizes themselves are checked by the constructor
        const int w = decoder.ScaledWidth() >> shift, h = decoder.ScaledHeight() >> shift;
        const int bytesPerRow = formatCode == 3 ? w : formatCode == 4 ? 2 * w : 4 * w;
        decoder.AllocateFrameBuffers(shift, formatCode, bytesPerRow);
        std::vector<uint8_t> out(static_cast<size_t>(bytesPerRow) * h * 2 + 64);
        const int mbCount = decoder.MacroblockColumns() * decoder.MacroblockRows();
        // Four luma values per macroblock and one for each chroma plane: 22 by 18 macroblocks need
        // 1584, 396 and 396.
        std::vector<int16_t> dcY(static_cast<size_t>(4 * mbCount)), dcU(mbCount), dcV(mbCount);
        for (int i = 0; i < 64; ++i) {
            // The flag is set every seventh round and the decoding call changes every fourth, so
            // over 28 rounds each call meets both values of the flag.
            if (!decoder.NextPicture(0, (i % 7) == 3))
                break;
            switch (i % 4) {
            case 0: decoder.DecodeDisplayFrame(out.data(), true); break;
            case 1: decoder.DecodePicture(); break;
            case 2:
                if (decoder.PictureCodingType() == 1)
                    decoder.DecodeIntraPicture(dcY.data(), dcU.data(), dcV.data());
                else
                    decoder.DecodePictureTo(out.data());
                break;
            default: {
                uint8_t *y, *u, *v;
                decoder.DecodePicturePlanes(&y, &u, &v);
                break;
            }
            }
            // A failure to output has its own catch, so the remaining pictures are still decoded
            // instead of the run ending here.
            try {
                decoder.OutputFrame(out.data(), formatCode);
            } catch (...) {
            }
        }
        decoder.FlushDisplayFrame(out.data());
    } catch (...) {
        // Every failure of bad input is an exception the reader turns into its error result.
    }
}

void RunMpegDemuxerInput(const uint8_t* data, size_t size)
{
    CBytesInput input(data, size);
    try {
        CMpegDemuxer demuxer(&input);
        int type, rate, layer, bitRate, channels;
        demuxer.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels);
        // Packet mode is switched on whatever the bytes hold, as no video decoder is built here to
        // detect it.
        demuxer.EnablePacketMode();
        demuxer.SetAudioOutput(1152, 2);
        demuxer.SetSkipAudio(false);
        demuxer.SetPosition(0);
        std::vector<SMpegAudioStream> streams;
        demuxer.ListAudioStreams(&streams);
        // Holds one portion as set by SetAudioOutput above; TakePcm fills a whole portion, so the
        // two sizes must change together.
        std::vector<int16_t> pcm(1152);
        for (int i = 0; i < 256; ++i) {
            demuxer.ReadUInt32();
            // Round 64 is also a multiple of 16, so audio is decoded and taken right after the
            // switch, in the same round.
            if (i == 64) {
                // Another stream chosen while playing, and the listing asked for in between.
                demuxer.ListAudioStreams(&streams);
                if (!streams.empty())
                    demuxer.SelectAudioStream(streams.back().id);
            }
            if (i % 16 == 0) {
                demuxer.DecodeAudioAhead();
                demuxer.TakePcm(pcm.data());
                demuxer.IsAudioShort();
            }
            if (i % 50 == 25)
                demuxer.FindStartCode(0x000001B3, 0);
        }
        demuxer.Seek(static_cast<int64_t>(size / 2), true, 0);
        demuxer.Seek(0, false, 10);
        // The reader's raw searches, in both directions.
        demuxer.GetFirstTimeCode();
        // Receives a count in half frames, not whole pictures.
        int pictures = 0;
        demuxer.GetLastTimeCode(&pictures);
        demuxer.SeekTimeCode(static_cast<int64_t>(size / 3), 0x100);
        // Values with 0x08 search backward, the others forward. SearchPicture writes its answer
        // back into the argument, with the picture type from bit 16 up.
        for (int flags : {0x01, 0x07 | 0x20 | 0x10, 0x08 | 0x07, 0x08 | 0x01 | 0x20}) {
            int f = flags;
            demuxer.SearchPicture(&f);
        }
        demuxer.SetPayloadEnd(static_cast<int64_t>(size / 4));
    } catch (...) {
    }
}

void RunMpegReaderInput(const uint8_t* data, size_t size)
{
    // The reader opens files by name: the bytes go to a file of this process's own.
    const std::filesystem::path path =
        std::filesystem::path(GetTempFolder()) / ("mpeg-reader-fuzz-" + std::to_string(::getpid()) + ".mpg");
    {
        // The inner scope closes and flushes the stream before the reader opens the file. Later
        // runs in the same process reuse the name, so truncation drops the previous bytes.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The scale comes from the last byte, which stays part of the stream; empty input takes scale
    // 0 without touching the data.
    const int shift = size ? data[size - 1] & 3 : 0;
    {
        CMpegReader reader;
        if (reader.Open(path.c_str()) == 0) {
            int w = 0, h = 0;
            reader.GetFrameSize(&w, &h);
            reader.SetOutputFormat(shift, 0, 0);
            // Four bytes per pixel at the reduced size: 176x144 with shift 3 is 22 by 18 pixels,
            // 1584 bytes plus 16.
            std::vector<uint8_t> picture(static_cast<size_t>(4) * (w >> shift) * (h >> shift) + 16);
            int type, rate, layer, bitRate, channels;
            reader.GetAudioInfo(&type, &rate, &layer, &bitRate, &channels);
            reader.SetAudioOutput(1152, 2);
            std::vector<int16_t> pcm(1152);
            const int duration = reader.GetDuration();
            int decoded = 0, streams = 0;
            reader.GetAudioStreamCount(&streams);
            for (int i = 0; i < 12; ++i) {
                // Changes to the last audio stream halfway through playback, so frames are decoded
                // both before and after the switch.
                if (i == 6 && streams > 0) {
                    SMpegAudioStream stream;
                    reader.GetAudioStream(streams - 1, &stream);
                    reader.SelectAudioStream(streams - 1);
                }
                reader.DecodeFrame(&decoded, picture.data(), pcm.data(), i % 3 == 2 ? 1 : 0);
            }
            reader.StepBack();
            reader.DecodeFrame(&decoded, picture.data(), pcm.data(), 0);
            // Jumps to the middle, the end, almost the start and almost the end, so seeks go both
            // ways. A duration of 0 makes the last target -1.
            for (int ms : {duration / 2, duration, 1, duration - 1}) {
                reader.SeekAndDecode(ms, false);
                reader.DecodeFrame(&decoded, picture.data(), pcm.data(), 0);
                reader.StepBack();
                reader.DecodeFrame(&decoded, picture.data(), pcm.data(), 0);
            }
            reader.SeekAndDecode(duration / 3, true);
            reader.SeekToFrame(duration / 4);
            int ms = 0;
            reader.GetCurrentTime(&ms);
            reader.DecodeKeyFrame();
            reader.DecodeFrame(&decoded, picture.data(), pcm.data(), 2);
        }
    }
    // The reader has left its scope by now, so it is destroyed before the file is removed; with
    // the error code a failed removal does not throw.
    std::error_code error;
    std::filesystem::remove(path, error);
}
