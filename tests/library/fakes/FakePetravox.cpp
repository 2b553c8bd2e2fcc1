// A stand-in for libpetravox.so driven by the test: TAVELOR_FAKE_MODELS names the model files that
// load ("lawn,sky,..."), TAVELOR_FAKE_SCENES the models that accept every picture. Every call is
// written to a log the test reads.

#include "Components/Petravox/Petravox.h"
#include "Main/core/image/Yuv.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A handle is an index into this table plus one, which keeps 0 free for a model that did not load.
// ObjectInit and NameOf rely on there being five names.
const char* const kNames[] = {"flower", "sky", "room", "lawn", "beach"};
std::string g_log;

// The commas put around both strings make only whole entries match: "lawn,sky" becomes
// ",lawn,sky,", which holds ",sky," but not ",law,". The variable is read at each call, so a test
// can change it between calls.
bool Listed(const char* variable, const char* name)
{
    const char* list = std::getenv(variable);
    if (!list)
        return false;
    std::string padded = std::string(",") + list + ",";
    return padded.find(std::string(",") + name + ",") != std::string::npos;
}

const char* NameOf(unsigned long handle)
{
    // Handles run from 1 to 5; 0 or a larger number is logged as "none" instead of reading outside
    // the table.
    return handle >= 1 && handle <= 5 ? kNames[handle - 1] : "none";
}

} // namespace

extern "C" {

PETRAVOX_API unsigned long ObjectInit(char* path, int a, int b, eFOBJStyle style, int threshold, int load)
{
    const char* file = std::strrchr(path, '/');
    file = file ? file + 1 : path;
    // Logged before the lookup, so attempts that return 0 show up in the log too.
    g_log += std::string("init ") + file + " " + std::to_string(a) + " " + std::to_string(b) + " " +
             std::to_string(style) + " " + std::to_string(threshold) + " " + std::to_string(load) + ";";
    for (unsigned long i = 0; i < 5; ++i)
        if (std::string(file) == std::string(kNames[i]) + ".dat" && Listed("TAVELOR_FAKE_MODELS", kNames[i]))
            return i + 1;
    return 0;
}

PETRAVOX_API void ObjectTrain(unsigned long, CYUV*, int) {}
PETRAVOX_API int ObjectCheck(unsigned long, CYUV*, int) { return 0; }
PETRAVOX_API void ObjectSave(unsigned long) {}

PETRAVOX_API int ObjectCheck2Init(unsigned long handle, CYUV* picture)
{
    g_log += std::string("prepare ") + NameOf(handle) + " " + std::to_string(picture->width) + "x" +
             std::to_string(picture->height) + " format " + std::to_string(picture->format) + ";";
    return 1;
}

PETRAVOX_API int ObjectCheck2(unsigned long handle, int flag)
{
    g_log += std::string("check ") + NameOf(handle) + " " + std::to_string(flag) + ";";
    return Listed("TAVELOR_FAKE_SCENES", NameOf(handle)) ? 1 : 0;
}

PETRAVOX_API void ObjectCheck2End()
{
    g_log += "end;";
}

PETRAVOX_API void ObjectEnd(unsigned long handle)
{
    g_log += std::string("free ") + NameOf(handle) + ";";
}

__attribute__((visibility("default"))) const char* FakePetravoxLog()
{
    // The pointer leads into g_log itself, so the text must be copied before the next logged call
    // or clear changes it.
    return g_log.c_str();
}

__attribute__((visibility("default"))) void FakePetravoxClearLog()
{
    g_log.clear();
}
}
