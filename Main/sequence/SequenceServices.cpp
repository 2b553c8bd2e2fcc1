#include "Main/sequence/SequenceServices.h"

#include "Main/mediafiles/DisplayPictures.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/sequence/model/clips/ClipMedia.h"

namespace {

// The shell's library services as the clips see them. The library is looked up at each question,
// so the one opened after start-up answers; without one every file counts as present (the clip
// then looks at the file itself) and no stored picture is drawn.
class CShellClipMedia final : public IClipMedia
{
public:
    int GetFileStatus(MediaId id) override
    {
        IShellLibrary* library = ShellLibrary();
        return library ? library->GetFileStatus(id) : 0;
    }

    int DrawStoredPicture(CMediaItem* item, CImageBase* target, int aspectWidth, int aspectHeight, int enlarge) override
    {
        return DrawOfflineThumbnail(item, target, aspectWidth, aspectHeight, enlarge);
    }
};

} // namespace

void InstallSequenceServices()
{
    static CShellClipMedia media;
    SetClipMedia(&media);
}
