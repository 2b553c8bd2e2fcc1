/*
 * Binds the five models to the class's handle members through one table, and tests a picture
 * against those that loaded. The constructor fills the handles, Classify reads them and the
 * destructor frees them; a handle of 0 means no model and is skipped in both places.
 */
#include "Main/library/recognition/SceneClassifier.h"

#include "Components/Petravox/Petravox.h"
#include "Main/library/recognition/RecognitionLibraries.h"
#include "Platform/base/Folders.h"

#include <mutex>

namespace {

// The constructor and the destructor both walk this table, so a new row is loaded and freed
// without further code. Classify keeps its own list, which sets the order of the tests and needs
// the model as well.
struct SModelFile
{
    unsigned long CSceneClassifier::*handle;
    const char* name;
    int a;
    int b;
    eFOBJStyle style;
    int threshold;
};

// The grids, regions and thresholds the shipped models were trained for.
const SModelFile kModels[] = {
    {&CSceneClassifier::flower, "flower.dat", 1, 2, FOBJ_STYLE_WHOLE, 70},
    {&CSceneClassifier::sky, "sky.dat", 1, 3, FOBJ_STYLE_TOP_HALF, 90},
    {&CSceneClassifier::room, "room.dat", 1, 3, FOBJ_STYLE_WHOLE, 30},
    {&CSceneClassifier::lawn, "lawn.dat", 1, 3, FOBJ_STYLE_WHOLE, 60},
    {&CSceneClassifier::beach, "beach.dat", 1, 3, FOBJ_STYLE_WHOLE, 100},
};

} // namespace

CSceneClassifier::CSceneClassifier(const char* modelFolder)
{
    const std::string folder = modelFolder ? std::string(modelFolder) : GetProgramFolder() + "/DAT";
    for (const SModelFile& model : kModels)
        this->*model.handle =
            PetravoxObjectInit((folder + "/" + model.name).c_str(), model.a, model.b, model.style, model.threshold, 1);
}

CSceneClassifier::~CSceneClassifier()
{
    for (const SModelFile& model : kModels)
        if (this->*model.handle)
            PetravoxObjectEnd(this->*model.handle);
}

int CSceneClassifier::Classify(CYUV* picture, int flags)
{
    struct STest
    {
        unsigned long handle;
        int flag;
    };
    // The order decides when several models would accept: with flags 12 (sky 4 and lawn 8) lawn is
    // tried first, and its acceptance returns 8 without asking sky.
    const STest tests[] = {{lawn, eSceneLawn}, {flower, eSceneFlower}, {beach, eSceneBeach}, {sky, eSceneSky},
                           {room, eSceneRoom}};
    // The picture is prepared through any loaded model (the features serve every model); the lawn
    // model's when it loaded.
    unsigned long preparer = 0;
    for (const STest& test : tests)
        if (!preparer)
            preparer = test.handle;
    const int sceneFlags = eSceneSky | eSceneLawn | eSceneBeach | eSceneFlower | eSceneRoom;
    if (!picture || !preparer || !(flags & sceneFlags))
        return -1;
    // Preparing, checking and ending share the library's globals: one unbroken sequence.
    std::lock_guard guard(RecognitionLock());
    int found = -1;
    if (PetravoxObjectCheck2Init(preparer, picture)) {
        for (const STest& test : tests)
            if ((flags & test.flag) && test.handle && PetravoxObjectCheck2(test.handle, 1)) {
                found = test.flag;
                break;
            }
    }
    // Runs after a failed preparation too, and before the lock is released.
    PetravoxObjectCheck2End();
    return found;
}
