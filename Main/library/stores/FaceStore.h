#pragma once

// The face store: a thumbnail store (the database folder's "Face" folder, 512 records a page) of one
// face record per analysed picture with faces, and the analysis itself. A picture is decoded small
// (fitted into 512 x 512, planar YUV), searched for faces through the face-search library, and, when
// it shows none, tested against the scene models; the results become the medium's picture category
// and face count. Both libraries are bound on first use; without them a picture shows no face and no
// scene. Analyses may run on any thread; the calls into the libraries are serialised.

#include "Main/library/stores/ThumbnailStore.h"

#include <memory>

class CImageBase;
class CSceneClassifier;

// Picture categories of the analysis.
enum ePictureCategory : int
{
    eCategoryNone = -1, // nothing matched, or not analysed
    eCategoryOneFace = 0,
    eCategoryFaces = 1,
    eCategoryRoom = 2,
    eCategorySky = 3,
    eCategoryBeach = 4,
    eCategoryLawn = 5,
    eCategoryFlower = 6,
};

class CFaceStore : public CThumbnailStore
{
public:
    // The largest analysis picture, the smallest face picture side and the box a picture is reduced
    // to for the scene models.
    static constexpr int kAnalysisSide = 512;
    static constexpr int kFacePictureSide = 80;
    static constexpr int kSceneSide = 80;
    static constexpr int kMaxFaces = 100;

    // The store in that folder (folder mode, 2^9 records a page); the scene models are loaded on the
    // first analysis.
    explicit CFaceStore(const char* folder);
    // Frees the scene models, then closes the store.
    ~CFaceStore() override;

    // Analyses a colour JPEG picture with the flags (eAnalysisFlags). Answers the number of the face
    // record stored for it, or -2 when the picture could not be loaded or no record was stored. The
    // outputs (each may be null): the analysis picture (a planar 4:4:4 picture, the caller's), the
    // file's width and height, the category (ePictureCategory) and the number of faces found (0 when
    // faces were not searched).
    int DetectFaces(int flags, const char* path, std::unique_ptr<CImageBase>* picture, int* fileWidth,
                    int* fileHeight, int* category, int* faceCount);

    // The face picture of the record's first face, or null.
    std::unique_ptr<CImageBase> GetFaceImage(int record);

    // Made on the first analysis; null until then.
    std::unique_ptr<CSceneClassifier> classifier;
};
