/*
 * Throws the EMy exceptions here, so callers need not include MyError.h.
 */
#include "Main/media/demux/MpegErrors.h"

#include "Main/core/util/MyError.h"

void ThrowMpegFileEnd()
{
    throw EMyFileEnd();
}

void ThrowMpegFormatError()
{
    throw EMyFileFormatError();
}

void ThrowMpegInternalError()
{
    throw EMyInternalError();
}
