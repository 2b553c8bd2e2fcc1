#pragma once

// The exported functions of libpetravox.so: two-class picture models (class 1: the picture shows the
// object; class 0: it does not) over wavelet texture codes and dominant colours of picture cells.
//
// Pictures are 4:4:4 planar CYUV pictures: the library reads width, height, pitch, buffer, ySize and
// uSize, and refuses a picture whose planes are smaller than pitch x height or that is under 8 x 8.
// A model is an integer handle; 0 is no model. No function throws.
// Not re-entrant: the prepared picture of ObjectCheck2Init is one set of process globals shared by all
// models, so the caller serialises every call into the library.

class CYUV;

#if defined(PETRAVOX_BUILD)
#define PETRAVOX_API __attribute__((visibility("default")))
#else
#define PETRAVOX_API
#endif

// Picture region sampled by the wavelet codes.
enum eFOBJStyle : int {
    FOBJ_STYLE_WHOLE = 0,      // the whole picture
    FOBJ_STYLE_TOP_HALF = 1,   // the top half
    FOBJ_STYLE_TOP_FIFTHS = 2, // the top two fifths
    FOBJ_STYLE_CENTRE = 3,     // without a sixth of the width and height on each side
};

extern "C" {

// Creates a model with a x a wavelet cells and b x b colour cells (both 1 to 5), the style and the
// threshold. With load != 0 the model file at path is read; the file must have exactly the size those
// grids imply. Returns the handle, or 0 for bad arguments or a missing, short or long file.
PETRAVOX_API unsigned long ObjectInit(char* path, int a, int b, eFOBJStyle style, int threshold, int load);

// Adds the picture to class label (0 or 1). Other labels and refused pictures are ignored.
PETRAVOX_API void ObjectTrain(unsigned long handle, CYUV* picture, int label);

// Scores the picture; flag 1 adds the colour score to the wavelet score, flag 0 counts the wavelet
// score twice. Returns 1 when the score reaches the threshold, else 0 (also on bad arguments).
PETRAVOX_API int ObjectCheck(unsigned long handle, CYUV* picture, int flag);

// Prepares one picture for ObjectCheck2 against any number of models, whatever their grid sizes;
// ends any picture prepared before. Returns 1, or 0 when the handle or picture is refused.
PETRAVOX_API int ObjectCheck2Init(unsigned long handle, CYUV* picture);

// Scores the prepared picture against the model, each model on its own grids; 0 without one.
PETRAVOX_API int ObjectCheck2(unsigned long handle, int flag);

// Frees the prepared picture.
PETRAVOX_API void ObjectCheck2End(void);

// Writes the model file at the model's path (through a temporary file renamed over the old one);
// does nothing when that fails.
PETRAVOX_API void ObjectSave(unsigned long handle);

// Frees the prepared picture, then the model (when the handle is not 0).
PETRAVOX_API void ObjectEnd(unsigned long handle);

}
