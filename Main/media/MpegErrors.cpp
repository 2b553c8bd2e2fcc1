#include "Main/media/MpegErrors.h"

#include <stdexcept>

// FIXME: raise EMyFileEnd, EMyFileFormatError and EMyInternalError once the exception tree exists.
void ThrowMpegFileEnd()
{
    throw std::runtime_error("file end");
}

void ThrowMpegFormatError()
{
    throw std::runtime_error("file format error");
}

void ThrowMpegInternalError()
{
    throw std::runtime_error("internal error");
}
