#pragma once

// What the movie output job tells the encoder: the picture size, the TV system, the sampling rate
// and the preset those choose for an MPEG-1 or MPEG-2 output.

struct CMpegEncodeParams
{
    // streamKind 1 asks for MPEG-2, anything else for MPEG-1.
    CMpegEncodeParams(int streamKind, int width, int height, int tvStandard, int sampleRate);

    int width = 0;
    int height = 0;
    int preset = 0; // 0 generic MPEG-1, 1 VCD, 2 generic MPEG-2, 3 SVCD, 4 DVD
    int tvStandard = 1;
    int sampleRate = 48000;
};

struct CWaveFormat
{
    int reserved[2] = {0, 0};
    int channels = 2;
    int samplesPerSecond = 48000;
    int bitsPerSample = 16;
    int bytesPerSample = 2;
};
