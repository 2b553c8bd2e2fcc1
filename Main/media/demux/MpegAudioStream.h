#pragma once

// One audio stream of a program stream, as a player offers it. The id is the stream_id of MPEG
// audio (0xC0-0xDF) or the substream id inside private stream 1 (0x80-0x87 AC-3, 0xA0-0xA7 DVD
// LPCM); the two ranges do not meet, so the id alone names the stream.
struct SMpegAudioStream
{
    int id = 0;
    int type = 0;           // 1 AC-3, 2 MPEG audio, 3 LPCM (the codes of GetAudioInfo)
    int rate = 0;           // samples per second
    int channels = 0;       // as coded, a low-frequency channel counted
    int bits = 0;           // LPCM sample depth; 0 for compressed audio
    int bitRate = 0;        // kbit/s of compressed audio; 0 for LPCM
    int layer = 0;          // MPEG audio layer (1-3); 0 otherwise
    bool decodable = false; // false for MPEG audio layer III and LPCM of more than two channels
};
