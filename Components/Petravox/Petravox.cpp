#include "Components/Petravox/Petravox.h"

#include "Components/Petravox/ObjectModel.h"
#include "Components/Petravox/PreparedPicture.h"
#include "Main/core/image/Yuv.h"

#include <memory>
#include <unordered_map>

namespace {

// Live models by handle: a handle that is not here is refused instead of dereferenced.
std::unordered_map<unsigned long, std::unique_ptr<CObjectModel>>& Models()
{
    static std::unordered_map<unsigned long, std::unique_ptr<CObjectModel>> models;
    return models;
}

// The picture prepared by ObjectCheck2Init, shared by all models.
std::unique_ptr<CPreparedPicture> g_check2Features;

CObjectModel* FindModel(unsigned long handle)
{
    auto found = Models().find(handle);
    return found == Models().end() ? nullptr : found->second.get();
}

// The planes of a 4:4:4 picture; false for anything the features cannot read safely (no pixels, too
// small, or planes smaller than pitch x height, as subsampled chroma is).
bool PlanesOf(const CYUV* picture, SPlanarPicture& planes)
{
    if (!picture || !picture->buffer || picture->width < kMinPictureSide || picture->height < kMinPictureSide ||
        picture->pitch < picture->width)
        return false;
    const int64_t plane = static_cast<int64_t>(picture->pitch) * picture->height;
    if (picture->ySize < plane || picture->uSize < plane)
        return false;
    planes.width = picture->width;
    planes.height = picture->height;
    planes.pitch = picture->pitch;
    planes.y = picture->buffer;
    planes.u = picture->buffer + picture->ySize;
    planes.v = picture->buffer + picture->ySize + picture->uSize;
    return true;
}

} // namespace

extern "C" {

unsigned long ObjectInit(char* path, int a, int b, eFOBJStyle style, int threshold, int load)
{
    try {
        if (!path)
            return 0;
        std::unique_ptr<CObjectModel> model = CObjectModel::Create(path, a, b, style, threshold);
        if (!model || (load && !model->Load()))
            return 0;
        const auto handle = reinterpret_cast<unsigned long>(model.get());
        Models().emplace(handle, std::move(model));
        return handle;
    } catch (...) {
        return 0;
    }
}

void ObjectTrain(unsigned long handle, CYUV* picture, int label)
{
    try {
        CObjectModel* model = FindModel(handle);
        SPlanarPicture planes;
        if (model && (label == 0 || label == 1) && PlanesOf(picture, planes))
            model->Train(planes, label);
    } catch (...) {
    }
}

int ObjectCheck(unsigned long handle, CYUV* picture, int flag)
{
    try {
        const CObjectModel* model = FindModel(handle);
        SPlanarPicture planes;
        if (!model || !PlanesOf(picture, planes))
            return 0;
        return model->Check(planes, flag) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int ObjectCheck2Init(unsigned long handle, CYUV* picture)
{
    try {
        g_check2Features.reset();
        SPlanarPicture planes;
        if (!FindModel(handle) || !PlanesOf(picture, planes))
            return 0;
        g_check2Features = std::make_unique<CPreparedPicture>(planes);
        return 1;
    } catch (...) {
        g_check2Features.reset();
        return 0;
    }
}

int ObjectCheck2(unsigned long handle, int flag)
{
    try {
        const CObjectModel* model = FindModel(handle);
        if (!model || !g_check2Features)
            return 0;
        return model->Check(*g_check2Features, flag) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void ObjectCheck2End(void)
{
    g_check2Features.reset();
}

void ObjectSave(unsigned long handle)
{
    try {
        if (const CObjectModel* model = FindModel(handle))
            model->Save();
    } catch (...) {
    }
}

void ObjectEnd(unsigned long handle)
{
    g_check2Features.reset();
    if (handle != 0)
        Models().erase(handle);
}

}
