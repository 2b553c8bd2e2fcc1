#pragma once

// The exceptions the MPEG decoder and demultiplexer raise, in one place so that they follow the
// program's exception tree.
[[noreturn]] void ThrowMpegFileEnd();
[[noreturn]] void ThrowMpegFormatError();
[[noreturn]] void ThrowMpegInternalError();
