#pragma once

// Saving a movie file from the UI thread, with the progress window: the window side of the movie
// output job.

#include "Main/movie/output/MovieOutputJob.h"

#include <string>

class CProgressWindow;

// Writes the source as an MPEG file of the preset while the UI keeps running, and answers when it
// is written: the stream goes to a temporary file in the path's folder, which replaces the file at
// the path only when the whole source was written; otherwise it is deleted and a file that was
// there stays as it was. The progress window (may be null) shows the progress and asks the cancel
// question. While it is written it is a long operation (LongOperation.h), which a stop cancels.
// Answers kMovieDone, kMovieCancelled or kMovieFailed, or -1 when the source refused to prepare
// and -2 when no file could be made in that folder (nothing was written then). When the file
// could not be made, written or put in place, `reason` (when given) gets the system's reason
// ("No space left on device"); when the job failed or the source refused, the job's own reason;
// otherwise it is emptied. UI thread.
int SaveMovieFile(CMediaSource* source, const MediaFormat& format, eMpegPreset preset, const std::string& path,
                  CProgressWindow* progress, std::string* reason = nullptr);
