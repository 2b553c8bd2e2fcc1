#pragma once

// The walk over a JPEG file's segments in front of its picture data.

class CByteStream;

// The payload length of the first segment with the marker (given as its two file bytes, 0xFFED for
// APP13), or of the first APP0 or APP1 segment for a marker of 0 or less; the stream then stands
// at the first payload byte. 0 when the file does not start with FF D8, when a quantisation table
// (FF DB) or the start of scan (FF DA) comes first, at the end of the file, or at a segment length
// below 2.
int FindJpegSegment(CByteStream* stream, int marker);
