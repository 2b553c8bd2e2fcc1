#pragma once

// The image record: a picture stored inside the media library's own files, at the current
// position of a file handle or stream. Little-endian: width u16 (0 = no picture, and the record
// ends there), height u16, bits per pixel u16, byte count u32 = height x row stride (rows padded
// to 4 bytes), then the rows top first.
//
// Writer and reader take the same pictures: RGB pictures of 16, 24 or 32 bits, 1 to 9999 pixels
// wide and high. Rows are always stored at 4-byte strides, whatever the picture's own pitch.

#include <cstdint>
#include <memory>

class CByteStream;
class CImageBase;
class CRasterImage;

// A null picture writes the null record (00 00) and answers 2. A picture outside the set above,
// or one whose pixels cannot be locked, writes nothing and answers 0. Otherwise answers the
// bytes written: 10 + the byte count, fewer when the write failed.
int WriteImageRecord(const CImageBase* picture, int handle);
int WriteImageRecordToStream(const CImageBase* picture, CByteStream* stream);

// The picture of the record (the caller owns it), or null: for the null record (2 bytes read),
// at the end of the file, for a truncated record, and for a record outside the set above. A
// refused record whose pixel bytes are all there is skipped, so the next record reads; one whose
// byte count reaches past the end leaves the position behind its header. A record of the set whose
// pixels are cut short leaves the position at the end.
std::unique_ptr<CRasterImage> ReadImageRecord(int handle);
std::unique_ptr<CRasterImage> ReadImageRecordFromStream(CByteStream* stream);
