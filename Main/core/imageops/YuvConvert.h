#pragma once

// Conversions between planar YUV pictures (CYUV), YUY2 surface pictures and RGB pictures. A CYUV
// is in the range its `videoRange` says (JPEG pictures full range, video frames BT.601 video
// range); YUY2 surfaces and encoder frames are always video range, as display hardware takes them.

class CImageBase;
class CYUV;

// A CYUV into a 24- or 32-bit RGB picture of at least its size, in the picture's own range (32-bit
// pixels get 0 in the fourth byte); grey pictures are expanded as grey. Answers 1, or 0 when either
// picture has no pixels, the destination is smaller or of another depth, or the format is 4:2:2.
int ConvertYuvToRgb(int level, CImageBase* destination, CYUV* source);
// A CYUV (grey, 4:2:0 or 4:4:4) into a YUY2 picture of at least its size; full-range samples are
// brought into video range, so that the YUY2 picture shows as the CYUV does. Answers 1 or 0.
int ConvertYuvToYuy2(int level, CImageBase* destination, CYUV* source);
// A 4:4:4 CYUV into a 4:2:0 CYUV of the same size: luma copied, chroma halved both ways.
int ConvertYuv444To420(CYUV* destination, CYUV* source);

// YUY2 surface picture into an RGB picture of the same size (24 or 32 bits), every column.
int ConvertYuy2ToRgb(CImageBase* source, CImageBase* destination);
// RGB picture of 24 or 32 bits into a YUY2 picture of the same size.
int ConvertRgbToYuy2(CImageBase* source, CImageBase* destination);
// An RGB frame (24 or 32 bits) into a 4:2:0 or 4:4:4 CYUV of its size for the movie encoder, in
// video range; other formats are left unchanged. Answers 1 when converted, else 0.
int ConvertFrameToYuv(CYUV* destination, CImageBase* source);
