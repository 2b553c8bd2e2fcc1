#pragma once

// The face-search library (libkallidor.so) and the scene library (libpetravox.so), bound on first
// use: the first call of one of a library's functions loads it on the calling thread and looks the
// function up. A library or function that cannot be bound is traced once and the call answers as
// the library does when it finds nothing (no faces, no model, no match); it is not tried again.
//
// Neither library is re-entrant, so every call below takes the recognition lock, one recursive
// lock for both libraries. A caller holds it itself across a sequence that must not be broken
// (preparing a picture, checking models against it, ending it).

#include "Platform/base/WinTypes.h"

#include <mutex>

class CYUV;
enum eFOBJStyle : int;

enum eRecognitionLibrary : int
{
    eLibraryKallidor = 0,
    eLibraryPetravox = 1,
};

// The lock every call into either library holds.
std::recursive_mutex& RecognitionLock();

// Where the library is loaded from; by default the program's folder, then lib/tavelor beside an
// installed program's bin, then the loader's own search.
// A new path forgets the library bound before (for tests and unusual installs); null restores the
// default. Takes the recognition lock.
void SetRecognitionLibraryPath(eRecognitionLibrary library, const char* path);

// Kallidor's SearchFace: the number of faces written to `rects` (at most max); 0 when unbound.
int KallidorSearchFace(CYUV* picture, RECT* rects, int max);

// Petravox's model functions; unbound, ObjectInit answers 0 (no model), ObjectCheck2Init and
// ObjectCheck2 answer 0, and the others do nothing.
unsigned long PetravoxObjectInit(const char* path, int a, int b, eFOBJStyle style, int threshold, int load);
int PetravoxObjectCheck2Init(unsigned long model, CYUV* picture);
int PetravoxObjectCheck2(unsigned long model, int flag);
void PetravoxObjectCheck2End();
void PetravoxObjectEnd(unsigned long model);
