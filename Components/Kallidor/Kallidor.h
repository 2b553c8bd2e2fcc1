#pragma once

// The exports of libkallidor.so, the face-search library. Plain C linkage; none raises. The library
// keeps its state in process globals and is not re-entrant: callers serialise every call.
//
// Settings come from "Kallidor.cfg" (section "MAIN") and the cascade levels from the folder "Level",
// both beside the library file, read once before the first search.

#include "Platform/base/WinTypes.h"

class CYUV;

extern "C" {

// Finds faces in a picture whose U and V planes are full size (4:4:4), or subsampled as its bpp
// says; writes at most max rectangles (x, y, x + S, y + S), largest first, and answers their count.
// 0 for a null or malformed picture, max <= 0, or when the settings' levels could not all be loaded.
int SearchFace(CYUV* picture, RECT* rects, int max);

// Builds the detector for a picture width (kept while the width stays the same) with the first
// `levels` levels of the settings; SearchFace calls it itself.
void SearchEngineInit(int width, int height, int levels);

// Frees the detector and its integral images; harmless without one.
void SearchEngineEnd(void);

// Fisher-face identification for square grey images of side x side bytes. FisherInit makes the
// model and loads the file when it exists; FisherAddImg keeps the image pointer until
// FisherUpdateBasis, which trains and writes the file; persons are 0 to 99, at most 100 images
// each, anything beyond is refused. FisherIdentify answers the person of the nearest training
// image and, when distance is not null, that person's mean distance.
void FisherInit(char* fileName, int side);
void FisherAddImg(int person, unsigned char* image);
void FisherUpdateBasis(void);
int FisherIdentify(unsigned char* image, double* distance);
void FisherEnd(void);

}
