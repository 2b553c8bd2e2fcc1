// The open-dialog filter of the media types, apart from the walk so that the walk does not bring
// in the window layer.

#include "Main/mediafiles/MediaFiles.h"

bool AddMediaFileFilter(char* filter, std::size_t size)
{
    return BuildFileFilter("All media files", MediaExtensionList(), nullptr, filter, size);
}
