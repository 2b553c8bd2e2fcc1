/*
 * Builds and destroys scenes where CImageBase is a complete type, as deleting the owned picture
 * requires.
 */
#include "Main/library/scenes/VideoScene.h"

#include "Main/core/image/ImageBase.h"

CVideoScene::CVideoScene() = default;

CVideoScene::CVideoScene(std::int32_t startMs, std::int32_t lengthMs, std::unique_ptr<CImageBase> scenePicture)
    : start(startMs), length(lengthMs), picture(std::move(scenePicture))
{
}

CVideoScene::~CVideoScene() = default;
