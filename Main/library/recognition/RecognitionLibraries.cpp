/*
 * Binds two shared libraries at run time and wraps their exports in calls that answer 0 or do
 * nothing when the library or function cannot be had. Each wrapper takes the recognition lock and
 * asks for a typed pointer; the first request loads the library, and the first request for a
 * function looks up its name. Both outcomes, failures included, are kept in that library's binding
 * until a new path clears it.
 */
#include "Main/library/recognition/RecognitionLibraries.h"

#include "Components/Kallidor/Kallidor.h"
#include "Components/Petravox/Petravox.h"
#include "Main/core/io/Trace.h"
#include "Platform/base/DynamicLibrary.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

#include <array>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using SearchFaceFn = int (*)(CYUV*, RECT*, int);
using ObjectInitFn = unsigned long (*)(char*, int, int, eFOBJStyle, int, int);
using ObjectCheck2InitFn = int (*)(unsigned long, CYUV*);
using ObjectCheck2Fn = int (*)(unsigned long, int);
using ObjectCheck2EndFn = void (*)();
using ObjectEndFn = void (*)(unsigned long);

// The libraries' own headers declare the exports; the pointers must match them exactly.
static_assert(std::is_same_v<decltype(&::SearchFace), SearchFaceFn>);
static_assert(std::is_same_v<decltype(&::ObjectInit), ObjectInitFn>);
static_assert(std::is_same_v<decltype(&::ObjectCheck2Init), ObjectCheck2InitFn>);
static_assert(std::is_same_v<decltype(&::ObjectCheck2), ObjectCheck2Fn>);
static_assert(std::is_same_v<decltype(&::ObjectCheck2End), ObjectCheck2EndFn>);
static_assert(std::is_same_v<decltype(&::ObjectEnd), ObjectEndFn>);

// Functions looked up, by index into each library's name table.
const char* const kKallidorNames[] = {"SearchFace"};
// The wrappers pass literal positions in this table, from 0 for ObjectInit to 4 for ObjectEnd.
// Reordering the names alone would call an export through another one's signature.
const char* const kPetravoxNames[] = {"ObjectInit", "ObjectCheck2Init", "ObjectCheck2", "ObjectCheck2End",
                                      "ObjectEnd"};

// The binding state of one library, guarded by the recognition lock. A null module means "not
// loaded yet" while tried is false and "loading failed" once it is true; likewise a null function
// and its lookedUp flag.
struct SBinding
{
    SBinding(const char* file, const char* const* table, std::size_t count)
        : fileName(file), names(table), nameCount(count)
    {
    }

    const char* fileName;
    const char* const* names;
    std::size_t nameCount;
    std::string path; // empty: the default places
    bool tried = false;
    HMODULE module = nullptr;
    std::vector<void*> functions;
    std::vector<bool> lookedUp;
};

// The enum value is used directly as the index, so the entries must stay in the order of
// eRecognitionLibrary.
std::array<SBinding, 2>& Bindings()
{
    static std::array<SBinding, 2> bindings{
        SBinding{"libkallidor.so", kKallidorNames, std::size(kKallidorNames)},
        SBinding{"libpetravox.so", kPetravoxNames, std::size(kPetravoxNames)},
    };
    return bindings;
}

// Beside the program in the build, in lib/tavelor of an installed program, else the loader's own
// search (the program's run path names lib/tavelor too, but a sanitizer's loader stands in for it).
HMODULE LoadFromDefaultPlaces(const char* fileName, std::string& error)
{
    const std::string program = GetExecutableFolder();
    // The first file that exists decides: if it fails to load, neither the later folder nor the
    // loader's search is tried.
    for (const std::string& path : {program + "/" + fileName, program + "/../lib/tavelor/" + fileName})
        if (PathExists(path.c_str()))
            return LoadLibraryA(path.c_str(), &error);
    return LoadLibraryA(fileName, &error);
}

// The function's address, binding the library on its first use; null (traced once) when either
// cannot be had. The caller holds the recognition lock.
void* Function(eRecognitionLibrary library, std::size_t index)
{
    SBinding& binding = Bindings()[library];
    if (!binding.tried) {
        // Set before loading, so a failed load is remembered and not repeated on every call; only
        // a new path allows another attempt.
        binding.tried = true;
        binding.functions.assign(binding.nameCount, nullptr);
        binding.lookedUp.assign(binding.nameCount, false);
        std::string error;
        binding.module = binding.path.empty() ? LoadFromDefaultPlaces(binding.fileName, error)
                                              : LoadLibraryA(binding.path.c_str(), &error);
        if (!binding.module)
            TraceMessage(0, "%s could not be loaded, its calls find nothing: %s\n", binding.fileName, error.c_str());
    }
    if (!binding.module || index >= binding.nameCount)
        return nullptr;
    if (!binding.lookedUp[index]) {
        // A missing export is remembered the same way, which keeps its trace message to one per
        // binding.
        binding.lookedUp[index] = true;
        binding.functions[index] = GetProcAddress(binding.module, binding.names[index]);
        if (!binding.functions[index])
            TraceMessage(0, "%s has no function %s\n", binding.fileName, binding.names[index]);
    }
    return binding.functions[index];
}

template <class Fn>
Fn Bound(eRecognitionLibrary library, std::size_t index)
{
    // The cast checks nothing: the caller must pair Fn with the index of the same export. Null
    // stays null, so wrappers can test the result.
    return reinterpret_cast<Fn>(Function(library, index));
}

} // namespace

// Recursive because the wrappers lock it themselves: a thread already holding it, to keep several
// calls together, would deadlock on a plain mutex.
std::recursive_mutex& RecognitionLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void SetRecognitionLibraryPath(eRecognitionLibrary library, const char* path)
{
    std::lock_guard guard(RecognitionLock());
    SBinding& binding = Bindings()[library];
    // The old module stays mapped: models and state it handed out may still be referred to.
    binding.path = path ? path : "";
    // With tried cleared, the next call loads from the new path and sizes both vectors again; a
    // null or empty path returns to the default places.
    binding.tried = false;
    binding.module = nullptr;
    binding.functions.clear();
    binding.lookedUp.clear();
}

int KallidorSearchFace(CYUV* picture, RECT* rects, int max)
{
    std::lock_guard guard(RecognitionLock());
    auto searchFace = Bound<SearchFaceFn>(eLibraryKallidor, 0);
    if (!searchFace || !rects || max <= 0)
        return 0;
    int found = searchFace(picture, rects, max);
    // Callers can use the result as a count into rects: with max 10, an answer of -1 becomes 0 and
    // 12 becomes 10.
    return found < 0 ? 0 : found > max ? max : found;
}

unsigned long PetravoxObjectInit(const char* path, int a, int b, eFOBJStyle style, int threshold, int load)
{
    std::lock_guard guard(RecognitionLock());
    auto objectInit = Bound<ObjectInitFn>(eLibraryPetravox, 0);
    if (!objectInit || !path)
        return 0;
    // The export takes a writable text; it gets a copy.
    std::string copy(path);
    return objectInit(copy.data(), a, b, style, threshold, load);
}

int PetravoxObjectCheck2Init(unsigned long model, CYUV* picture)
{
    // The lock covers this one call. A caller that needs the init, check and end steps undisturbed
    // by other threads must hold RecognitionLock around them all.
    std::lock_guard guard(RecognitionLock());
    auto check2Init = Bound<ObjectCheck2InitFn>(eLibraryPetravox, 1);
    return check2Init ? check2Init(model, picture) : 0;
}

int PetravoxObjectCheck2(unsigned long model, int flag)
{
    std::lock_guard guard(RecognitionLock());
    auto check2 = Bound<ObjectCheck2Fn>(eLibraryPetravox, 2);
    // A 0 from the library and a 0 for a missing function look the same to the caller.
    return check2 ? check2(model, flag) : 0;
}

void PetravoxObjectCheck2End()
{
    std::lock_guard guard(RecognitionLock());
    if (auto check2End = Bound<ObjectCheck2EndFn>(eLibraryPetravox, 3))
        check2End();
}

void PetravoxObjectEnd(unsigned long model)
{
    // The model is passed on unchecked, including a 0 from a failed PetravoxObjectInit.
    std::lock_guard guard(RecognitionLock());
    if (auto objectEnd = Bound<ObjectEndFn>(eLibraryPetravox, 4))
        objectEnd(model);
}
