#include "Components/Kallidor/Kallidor.h"

#include "Components/Kallidor/FaceSearch.h"
#include "Components/Kallidor/FisherModel.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/io/SystemFunctions.h"

#include <memory>
#include <string>

#define KALLIDOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
std::unique_ptr<CFaceSearch> g_faceSearch;
std::unique_ptr<CFisherModel> g_fisherModel;

// Read once, from the library's own folder, before the first search. Not at load time: a load-time
// constructor may run before the utility library's own static objects exist.
const CFaceSettings& FaceSettings()
{
    static const CFaceSettings settings = [] {
        CFaceSettings s;
        std::string folder;
        if (GetModuleFilePath(reinterpret_cast<const void*>(&FaceSettings), folder, "") && !folder.empty())
        {
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            s.Load(folder);
        }
        return s;
    }();
    return settings;
}

CFaceSearch& Engine()
{
    if (!g_faceSearch)
        g_faceSearch = std::make_unique<CFaceSearch>(FaceSettings());
    return *g_faceSearch;
}
} // namespace

KALLIDOR_EXPORT int SearchFace(CYUV* picture, RECT* rects, int max)
{
    try
    {
        if (!picture || !rects || max <= 0 || !picture->buffer)
            return 0;
        SFacePicture planes;
        planes.width = picture->width;
        planes.height = picture->height;
        planes.bpp = picture->bpp;
        planes.y = picture->buffer;
        planes.u = picture->buffer + picture->ySize;
        planes.v = picture->buffer + static_cast<int64_t>(picture->ySize) + picture->uSize;
        planes.yPitch = picture->yPitch;
        planes.uPitch = picture->uPitch;
        planes.vPitch = picture->vPitch;
        if (picture->ySize < 0 || picture->uSize < 0 || !PlanesFit(planes, picture->ySize, picture->uSize))
            return 0;
        return Engine().Search(planes, rects, max);
    }
    catch (...)
    {
        return 0;
    }
}

KALLIDOR_EXPORT void SearchEngineInit(int width, int height, int levels)
{
    try
    {
        Engine().Init(width, height, levels);
    }
    catch (...)
    {
        if (g_faceSearch)
            g_faceSearch->End();
    }
}

KALLIDOR_EXPORT void SearchEngineEnd(void)
{
    if (g_faceSearch)
        g_faceSearch->End();
}

KALLIDOR_EXPORT void FisherInit(char* fileName, int side)
{
    try
    {
        g_fisherModel = std::make_unique<CFisherModel>(fileName ? fileName : "", side);
        if (fileName && *fileName)
            g_fisherModel->Load();
    }
    catch (...)
    {
        g_fisherModel.reset();
    }
}

KALLIDOR_EXPORT void FisherAddImg(int person, unsigned char* image)
{
    try
    {
        if (g_fisherModel)
            g_fisherModel->AddImage(person, image);
    }
    catch (...)
    {
    }
}

KALLIDOR_EXPORT void FisherUpdateBasis(void)
{
    try
    {
        if (g_fisherModel && g_fisherModel->Train())
            g_fisherModel->Save();
    }
    catch (...)
    {
    }
}

KALLIDOR_EXPORT int FisherIdentify(unsigned char* image, double* distance)
{
    try
    {
        if (distance)
            *distance = 0.0;
        if (!g_fisherModel || !image)
            return 0;
        return g_fisherModel->Identify(image, distance);
    }
    catch (...)
    {
        return 0;
    }
}

KALLIDOR_EXPORT void FisherEnd(void)
{
    g_fisherModel.reset();
}
