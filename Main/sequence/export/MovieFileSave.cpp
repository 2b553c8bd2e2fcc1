/*
 * Runs a movie save under a progress window that is owned here and destroyed once the save has
 * returned.
 */
#include "Main/sequence/export/MovieFileSave.h"

#include "Main/movie/ui/SaveMovieFile.h"
#include "Main/sequence/export/VideoSaveProgress.h"

#include <memory>

int SaveMovieWithProgress(HWND__* owner, CMediaSource* source, const MediaFormat& format, eMpegPreset preset,
                          const std::string& path, std::string* reason)
{
    std::unique_ptr<CVideoSaveProgress> progress;
    try {
        progress = std::make_unique<CVideoSaveProgress>(owner);
    } catch (...) {
        progress.reset();
    }
    // The window pointer is null when its constructor threw, so progress is optional.
    return SaveMovieFile(source, format, preset, path, progress.get(), reason);
}
